// SPDX-License-Identifier: MIT
// Log lines: local time as "yyyy-mm-dd hh:nn:ss", two spaces, then the message, its control
// characters escaped (EscapedText.h) so that a file name cannot split the line.
//   FormatLogLine(t, "Kestrune 起動") == "2007-02-03 09:05:07  Kestrune 起動"
#pragma once

#include <ctime>
#include <string>

#include "convert/JobInterfaces.h"

namespace kestrune {

// The message of an outcome: its fixed text, the input's file name, ")".
//   LogMessage(TOutcome::Turned, "a.jpg") == "変換完了 (a.jpg)"
std::string LogMessage(TOutcome outcome, const std::string& file_name);

std::string FormatLogLine(std::time_t when, const std::string& message);
// The line for the current local time.
std::string MakeLogLine(const std::string& message);

}  // namespace kestrune
