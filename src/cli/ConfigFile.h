// SPDX-License-Identifier: MIT
// kestrune-cli's configuration file: options a user gives every run, one long option a line,
// read before the command line, which overrides it.
//
//   $XDG_CONFIG_HOME/kestrune/kestrune-cli.conf (~/.config/kestrune/... when it is unset):
//     # my handheld
//     auto-orient
//     quality 90
//     out-dir /media/psp/PICTURE
//
// A line is an option's long name without its dashes (with them is taken too), then white
// space and its value when it takes one; blank lines and lines starting with "#" are skipped.
// Each line becomes the command-line word "--NAME" or "--NAME=VALUE" (the value as written,
// spaces inside it kept), for the option parser to take as it takes the command line's.
#pragma once

#include <string>
#include <vector>

namespace kestrune {

struct TConfigWord {
  std::string Word;  // "--quality=90"
  int Line = 0;      // its line in the file, from 1
};

// Where the file is looked for: $XDG_CONFIG_HOME when it is an absolute path, else
// $HOME/.config; "" when neither says.
std::string ConfigFilePath();

// The words of the file at `path`. False when there is no such file (nothing to read). A file
// that exists but is refused sets `error` (the system's reason or what is wrong) and returns
// true with no words: anything but a regular file (a symbolic link is judged by what it leads
// to: a FIFO, a device such as /dev/null, a folder), a file larger than 64 KiB (whatever size it
// claims, no more than one byte past that is read), one that cannot be read, or one holding a
// byte 0.
bool ReadConfigWords(const std::string& path, std::vector<TConfigWord>& words, std::string& error);

}  // namespace kestrune
