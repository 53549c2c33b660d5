// SPDX-License-Identifier: MIT
// Where Kestrune keeps a user's settings: the "kestrune" folder of the XDG configuration
// home, $XDG_CONFIG_HOME when it is an absolute path, else $HOME/.config.
//
//   UserConfigPath("kestrune-cli.conf");   // "/home/ann/.config/kestrune/kestrune-cli.conf"
#pragma once

#include <string>

namespace kestrune {

// The file `name` in Kestrune's configuration folder; "" when neither variable says where.
std::string UserConfigPath(const std::string& name);

}  // namespace kestrune
