// SPDX-License-Identifier: MIT
#include "app/CommandLine.h"

#include <exception>

#include "platform/FileOps.h"

namespace kestrune {

namespace {

// The name made absolute as a drop delivers it; without a current folder it stays as given,
// and the batch, which makes every input absolute the same way, refuses it with the reason
// when its turn comes: never a file elsewhere.
std::string DroppedName(const std::string& path) {
  try {
    return FullPath(path);
  } catch (const std::exception&) {
    return path;
  }
}

}  // namespace

TCommandLine ParseCommandLine(const std::vector<std::string>& args) {
  TCommandLine command;
  bool options_done = false;
  for (const std::string& arg : args) {
    if (options_done || arg.empty() || arg[0] != '-' || arg == "-") {
      command.Files.push_back(DroppedName(arg));
    } else if (arg == "--") {
      options_done = true;
    } else if (arg == "-h" || arg == "--help") {
      return {TCommandAction::Help, {}, {}};
    } else if (arg == "-V" || arg == "--version") {
      return {TCommandAction::Version, {}, {}};
    } else if (command.Problem.empty()) {
      command.Problem = "unknown option " + arg;
    }
  }
  if (!command.Problem.empty()) command.Action = TCommandAction::UsageError;
  return command;
}

std::string UsageText() {
  return "Usage: kestrune [OPTION]... [FILE]...\n"
         "Open the Kestrune window. Portrait .bmp, .jpg, .png and .gif pictures dropped on it,\n"
         "chosen with Ctrl+O, or given as FILEs are turned a quarter turn into landscape ones;\n"
         "other pictures are copied. FILEs are handled as one drop when the window opens.\n"
         "\n"
         "  -h, --help     show this help and exit\n"
         "  -V, --version  show the version and exit\n"
         "\n"
         "Qt's own options (-platform, -style, ...) are accepted too. kestrune-cli converts\n"
         "files without a window.\n";
}

std::string VersionText() {
  return std::string("kestrune ") + KESTRUNE_VERSION + "\n";
}

}  // namespace kestrune
