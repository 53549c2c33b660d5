// SPDX-License-Identifier: MIT
// How a folder compares file names: byte for byte (most Linux file systems), or with letter
// case folded (FAT and exFAT, a handheld's memory card; casefolded ext4 and f2fs folders),
// where "IMG_PSP.jpg" and "img_PSP.JPG" name one file.
//
//   TNameCase rule = LearnNameCase("/media/card/PICTURE", true);
//   NameKey("/media/card/PICTURE/IMG_PSP.jpg", rule);   // "/media/card/PICTURE/IMG_PSP.JPG"
//
// The rule is learned from the folder's own answers, not from its file system's type:
//   1. a folder marked casefolded (FS_IOC_GETFLAGS) folds;
//   2. a name listed in the folder is looked up under its other letter case: when that
//      spelling is not listed but is found, the folder folds; when it is not found, it does
//      not. A folder that is empty, or not made yet, is judged the same way by the nearest
//      folder above it on the same file system;
//   3. with no such name, and only when `may_write`, a hidden temporary file is made in the
//      folder (TemporaryNames.h), looked up under its upper-case spelling, and removed.
// With no answer the folder is taken to compare exactly.
//
// A folder that folds ASCII letters is taken to fold every letter that has a case: FAT and
// exFAT are read that way by Windows and by the handheld, even where Linux's vfat driver
// compares letters beyond ASCII exactly, so two such names are one there.
#pragma once

#include <string>
#include <string_view>

namespace kestrune {

enum class TNameCase { Exact, Folded };

TNameCase LearnNameCase(const std::string& folder, bool may_write);

// `text` (UTF-8) with every letter in upper case, by Unicode's simple case mapping; bytes that
// are not UTF-8 are kept as they are.
std::string FoldCase(std::string_view text);

// The key under which `path` (absolute, its folder resolved) names a file in a folder that
// compares names by `rule`: two paths name one file when their keys are equal. Exact: the
// path itself. Folded: the names below the file system's root folded (FoldCase), the path of
// that root (whose names another file system compares) kept as it is.
std::string NameKey(const std::string& path, TNameCase rule);

}  // namespace kestrune
