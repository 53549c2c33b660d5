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
// this parser does not know. Qt's own options (-platform, -style, ...) are passed over with
// their values: main() parses the whole list before Qt is started, so that help, version and
// a usage error need no display, then parses what Qt left.
#pragma once

#include <string>
#include <vector>

namespace kestrune {

enum class TCommandAction { Run, Help, Version, UsageError };

struct TCommandLine {
  TCommandAction Action = TCommandAction::Run;
  std::vector<std::string> Files;  // absolute file-system paths, in the order given
  std::string Problem;             // what is wrong, for UsageError
  bool PlatformGiven = false;      // Qt's -platform option names the display platform
};

TCommandLine ParseCommandLine(const std::vector<std::string>& args);

// The two lines of a usage error: "kestrune: PROBLEM", then where to find the help.
std::string UsageErrorText(const std::string& problem);
// The error line when the window has no display to open on (none of the environment's
// DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM set, no -platform option); empty otherwise.
std::string NoDisplayText(const TCommandLine& command, const char* display,
                          const char* wayland_display, const char* qt_platform);

// The --help text and the --version line (the project's version), each ending in a newline.
std::string UsageText();
std::string VersionText();

}  // namespace kestrune
