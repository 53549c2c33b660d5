// SPDX-License-Identifier: MIT
// kestrune-cli's words, read through the table of options (convert/Options.h): the
// configuration file's, then the command line's, which override them.
//
//   TArguments arguments;
//   ParseWords(arguments, config_words, {"/home/u/.config/kestrune/kestrune-cli.conf", lines});
//   ParseWords(arguments, {"--fit", "psp", "a.jpg"}, {});
//   FinishArguments(arguments);   // the options checked together; at least one FILE
//
// A long option is "--NAME", "--NAME VALUE" or "--NAME=VALUE"; a short one "-X"; -j also
// takes "-jN", "-j N", and alone stands for one job per processor. After "--" every word is a
// FILE. In a configuration file each line is one word "--NAME" or "--NAME=VALUE", and only the
// options marked for it may stand there. When a command-line option excludes one the file
// set, the file's is dropped: the command line overrides it. A preset (--device) sets its
// parts as if they stood in its place; a later option changes a part, and drops a part it
// cannot be used with (--device psp --lossless: no fit). A usage error is raised as
// TUsageError, its text what follows "kestrune-cli: " ("FILE:LINE: " first for a line of the
// configuration file).
#pragma once

#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "convert/Options.h"

namespace kestrune {

struct TUsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct TArguments {
  TOptionValues Values;
  std::vector<std::string> Files;
  // Where each option was last set: "" on the command line, "FILE:LINE: " in a file.
  std::map<const TOptionRow*, std::string> Where;
  // The options whose value a preset (--device) set and no later word changed.
  std::set<const TOptionRow*> ByPreset;
};

// Where words come from: the command line (File empty), or a configuration file, whose words
// each carry their line.
struct TWordSource {
  std::string File;
  std::vector<int> Lines;
  std::string Where(size_t index) const {
    return File.empty() ? "" : File + ":" + std::to_string(Lines.at(index)) + ": ";
  }
};

void ParseWords(TArguments& arguments, const std::vector<std::string>& words,
                const TWordSource& source);
// Checks the options together (Validate) and that a FILE was given.
void FinishArguments(TArguments& arguments);

}  // namespace kestrune
