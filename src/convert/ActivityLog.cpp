// SPDX-License-Identifier: MIT
#include "convert/ActivityLog.h"

#include "platform/EscapedText.h"

namespace kestrune {

std::string LogMessage(TOutcome outcome, const std::string& file_name) {
  // Starting from "" means an outcome outside the four cases yields only the file name and ")".
  const char* text = "";
  switch (outcome) {
    case TOutcome::Turned:
      text = "変換完了 (";
      break;
    case TOutcome::Copied:
      text = "コピーのみ (";
      break;
    case TOutcome::CopyFailed:
      text = "コピーが失敗しました (";
      break;
    case TOutcome::NotHandled:
      text = "対象外ファイル (";
      break;
  }
  return text + file_name + ")";
}

std::string FormatLogLine(std::time_t when, const std::string& message) {
  std::tm local{};
  // localtime_r fills the caller's own tm instead of a shared static one.
  localtime_r(&when, &local);
  char stamp[32];
  // The 32-byte buffer holds the 19 characters of this format and its terminator.
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  // Only the message is escaped; the stamp holds no control characters.
  return std::string(stamp) + "  " + EscapeControls(message);
}

std::string MakeLogLine(const std::string& message) {
  return FormatLogLine(std::time(nullptr), message);
}

}  // namespace kestrune
