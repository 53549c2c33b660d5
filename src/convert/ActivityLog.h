// SPDX-License-Identifier: MIT
// Log lines: local time as "yyyy-mm-dd hh:nn:ss", two spaces, then the message, its control
// characters escaped (EscapedText.h) so that a file name cannot split the line.
//   FormatLogLine(t, "Kestrune 起動") == "2007-02-03 09:05:07  Kestrune 起動"
#pragma once

#include <ctime>
#include <string>

namespace kestrune {

std::string FormatLogLine(std::time_t when, const std::string& message);
// The line for the current local time.
std::string MakeLogLine(const std::string& message);

}  // namespace kestrune
