// SPDX-License-Identifier: MIT
// The inputs of a batch: what a front end's arguments (kestrune-cli's FILEs, a drop's paths)
// stand for, folders expanded into the pictures under them.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace kestrune {

// What a front end's arguments stand for, in their order:
//
//   TExpandOptions how;
//   how.Recursive = true;   // a folder stands for the pictures under it
//   how.OutDir = "out";     // outputs into out/<folder's name>/..., mirroring the tree
//   TBatchInputs inputs = ExpandArguments({"photos", "x.jpg"}, how);
//
// A file argument is itself. A folder argument (or a link to one) without Recursive is kept
// as it is and marked a folder (the job logs it as not handled). With Recursive it is
// replaced by the files under it whose extension is one the job handles (any letter case),
// in byte order of their names, each folder's files and folders together, a folder entered
// where its name comes (depth first). Links to files are taken; links to folders are not
// followed, so a tree with a link loop ends. A file found so whose name already carries the
// output mark ("PSP_" in front with NameIndex 0, "_PSP" before the extension otherwise) is
// an earlier run's output: it is skipped and counted; every other file found is counted by
// its extension (NotRead), so that nothing is left out without a word. With OutDir, each found
// file's output folder is OutDir, then the folder argument's own name, then the folders below it,
// as `cp -r photos out` makes out/photos/...; a folder argument "." (or "/") is OutDir itself. A
// found file is named as its folder argument was given, joined with "/" to the names below.
//
// The layout changes where found files' outputs go under OutDir (it means nothing without):
// Mirror as above; Albums, one folder directly under OutDir for each folder that holds
// pictures, named by the folder argument's name and the folders below it joined with spaces
// ("DCIM/100APPLE" -> OutDir/"DCIM 100APPLE"; the argument's own files go to OutDir/"DCIM",
// and those of "." to OutDir), the same in every run; Flat, OutDir itself for every file. Two
// folders of one run whose album names meet ("a b/c" and "a/b c") each get " ~" and six hex
// digits of their path's hash after the name, so that no album mixes two folders.
enum class TLayout { Mirror, Albums, Flat };

struct TExpandOptions {
  bool Recursive = false;
  bool OtherFormats = false;  // the extensions --other-formats reads are pictures too
  std::string OutDir;         // "" : outputs beside their inputs
  int NameIndex = 1;          // 0: "PSP_" in front, otherwise "_PSP" before the extension
  TLayout Layout = TLayout::Mirror;
};

struct TBatchInputs {
  std::vector<std::string> Files;
  std::vector<std::string> OutFolders;  // per file: its mirrored output folder, or ""
  std::vector<bool> IsFolder;           // per file: a folder argument kept as it is
  // Folders under a folder argument that could not be read, with the system's reason.
  std::vector<std::pair<std::string, std::string>> Unreadable;
  size_t SkippedOutputs = 0;  // found files already named as outputs
  // The other files found (not pictures the job reads with these options), counted by
  // extension as written ("" for none), most first, then in byte order of the extensions;
  // Option is the long name of the option that would read them, or null.
  struct TNotRead {
    std::string Extension;
    size_t Count = 0;
    const char* Option = nullptr;
  };
  std::vector<TNotRead> NotRead;
};

TBatchInputs ExpandArguments(const std::vector<std::string>& arguments,
                             const TExpandOptions& options);

}  // namespace kestrune
