// SPDX-License-Identifier: MIT
// Splitting a dropped path and naming its output.
//
//   "/photos/IMG.BMP", suffix  -> folder "/photos", name "IMG_PSP.BMP", ext ".bmp"
//   "/photos/IMG.BMP", prefix  -> "PSP_IMG.BMP"
//
// The separator is "/". The folder is everything before the last separator, and includes
// that separator when it is the first byte or another one directly precedes it (a file in
// the root: folder "/"). The output path is always folder + "/" + output name, so a file in
// the root gets "//name". An empty folder text would make "/name"; the job refuses it.
#pragma once

#include <string>

namespace kestrune {

struct TPathParts {
  std::string FileName;   // after the last separator (the whole path without one)
  std::string Extension;  // from the last dot of the file name, dot included; may be empty
  std::string Folder;     // before the last separator; empty without one
};

TPathParts SplitPath(const std::string& path);

// Lower-cases ASCII A-Z only; every other byte stays.
std::string LowerAscii(std::string text);

// Index 0: "PSP_" + file name. Otherwise: the file name less its last four bytes, "_PSP",
// then the extension as written in the path.
std::string OutputName(const TPathParts& parts, int add_psp_index);

std::string JoinOutputPath(const std::string& folder, const std::string& name);

}  // namespace kestrune
