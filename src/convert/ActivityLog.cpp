// SPDX-License-Identifier: MIT
#include "convert/ActivityLog.h"

#include "platform/EscapedText.h"

namespace kestrune {

std::string FormatLogLine(std::time_t when, const std::string& message) {
  std::tm local{};
  localtime_r(&when, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  return std::string(stamp) + "  " + EscapeControls(message);
}

std::string MakeLogLine(const std::string& message) {
  return FormatLogLine(std::time(nullptr), message);
}

}  // namespace kestrune
