// SPDX-License-Identifier: MIT
// The window program's command line: `kestrune [OPTION]... [FILE]...`.
//
//   TCommandLine command = ParseCommandLine({argv + 1, argv + argc});
//   switch (command.Action) { ... }   // run, help, version, usage error
//
// FILEs are made absolute (FullPath), as a drop delivers them, and handed to the window as
// one drop. Without a current folder a relative FILE is left as given: its drop then fails
// on it with the reason, as kestrune-cli does.
// -h/--help and -V/--version win wherever they stand before "--", even beside options
// this parser does not know: main() asks for them before Qt has taken its own options
// (-platform, -style, ...) out of the list, then parses what Qt left.
#pragma once

#include <string>
#include <vector>

namespace kestrune {

enum class TCommandAction { Run, Help, Version, UsageError };

struct TCommandLine {
  TCommandAction Action = TCommandAction::Run;
  std::vector<std::string> Files;  // absolute file-system paths, in the order given
  std::string Problem;             // what is wrong, for UsageError
};

TCommandLine ParseCommandLine(const std::vector<std::string>& args);

// The --help text and the --version line (the project's version), each ending in a newline.
std::string UsageText();
std::string VersionText();

}  // namespace kestrune
