// SPDX-License-Identifier: MIT
#include "platform/UserConfig.h"

#include <cstdlib>

namespace kestrune {

std::string UserConfigPath(const std::string& name) {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is ignored in favour of HOME. For example, "/c" with "a.conf" gives
  // "/c/kestrune/a.conf".
  if (config && config[0] == '/') return std::string(config) + "/kestrune/" + name;
  const char* home = std::getenv("HOME");
  if (home && home[0] != '\0') return std::string(home) + "/.config/kestrune/" + name;
  return "";
}

}  // namespace kestrune
