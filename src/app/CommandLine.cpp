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

// Qt's own options (QGuiApplication's and QApplication's), which Qt takes out of the list
// once the application object is made: with one dash or two, those with a value as
// "-name value" or "-name=value".
constexpr const char* kQtOptionsWithValue[] = {
    "platform",        "platformpluginpath", "platformtheme", "plugin",
    "qwindowgeometry", "qwindowicon",        "qwindowtitle",  "session",
    "display",         "geometry",           "title",         "name",
    "style",           "stylesheet",         "qmljsdebugger"};
constexpr const char* kQtSwitches[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

// How many arguments a Qt option at `arg` takes up (itself and its value), 0 when it is none.
int QtOptionLength(const std::string& arg, bool value_follows, bool& platform) {
  std::string name = arg.substr(arg.rfind("--", 0) == 0 ? 2 : 1);
  const size_t equals = name.find('=');
  const bool inline_value = equals != std::string::npos;
  if (inline_value) name.resize(equals);
  for (const char* option : kQtOptionsWithValue) {
    if (name != option) continue;
    if (!inline_value && !value_follows) return 0;  // Qt leaves it: a usage error here too
    if (name == "platform") platform = true;
    return inline_value ? 1 : 2;
  }
  if (!inline_value)
    for (const char* option : kQtSwitches)
      if (name == option) return 1;
  return 0;
}

}  // namespace

TCommandLine ParseCommandLine(const std::vector<std::string>& args) {
  TCommandLine command;
  bool options_done = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    int qt_length = 0;
    if (options_done || arg.empty() || arg[0] != '-' || arg == "-") {
      command.Files.push_back(DroppedName(arg));
    } else if (arg == "--") {
      options_done = true;
    } else if (arg == "-h" || arg == "--help") {
      return {TCommandAction::Help, {}, {}, false};
    } else if (arg == "-V" || arg == "--version") {
      return {TCommandAction::Version, {}, {}, false};
    } else if ((qt_length = QtOptionLength(arg, i + 1 < args.size(), command.PlatformGiven))) {
      i += static_cast<size_t>(qt_length - 1);
    } else if (command.Problem.empty()) {
      command.Problem = "unknown option " + arg;
    }
  }
  if (!command.Problem.empty()) command.Action = TCommandAction::UsageError;
  return command;
}

std::string UsageErrorText(const std::string& problem) {
  return "kestrune: " + problem + "\nTry 'kestrune --help' for more information.\n";
}

std::string NoDisplayText(const TCommandLine& command, const char* display,
                          const char* wayland_display, const char* qt_platform) {
  auto set = [](const char* value) { return value && *value; };
  if (command.PlatformGiven || set(display) || set(wayland_display) || set(qt_platform)) return "";
  return "kestrune: cannot open the window: no display (DISPLAY and WAYLAND_DISPLAY are not "
         "set)\n";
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
