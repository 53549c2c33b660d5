// The whole job for one file:
//
//   ConvertFile("/pics/IMG.BMP", settings, log);   // logs "変換完了 (IMG.BMP)" etc.
//
// Reads the settings, names the output, dispatches on the lower-cased extension (".bmp",
// ".jpg", ".png", ".gif"; anything else is logged as not handled), turns portrait pictures
// and copies the others without ever replacing an existing file. Exactly one log line on
// normal return; errors leave as exceptions with no log line. For the four handled types an
// input that cannot be opened raises EFOpenError, and an empty output folder raises
// EFCreateError for the output name (it never means the root); nothing is written then.
#pragma once

#include <string>

#include "convert/JobInterfaces.h"

namespace kestrune {

// Log texts; each is followed by the input's file name and ")".
inline constexpr const char* kLogTurned = "変換完了 (";
inline constexpr const char* kLogCopied = "コピーのみ (";
inline constexpr const char* kLogCopyFailed = "コピーが失敗しました (";
inline constexpr const char* kLogNotHandled = "対象外ファイル (";

void ConvertFile(const std::string& path, IJobSettings& settings, IJobLog& log);

}  // namespace kestrune
