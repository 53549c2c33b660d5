// SPDX-License-Identifier: MIT
// Text that may carry file names, made safe to show on one line: control characters are
// written as escapes, so that a name can neither split a log line nor forge one, nor steer
// a terminal.
//
//   EscapeControls("a\nb.bmp") == "a\\nb.bmp"          // shown as a\nb.bmp
//
// Escaped: the C0 controls and DEL (\n, \r, \t, otherwise \xHH), the C1 controls U+0080 to
// U+009F and the line and paragraph separators U+2028 and U+2029 (\uHHHH). Every other byte,
// a backslash or invalid UTF-8 included, stays as it is.
#pragma once

#include <string>
#include <string_view>

namespace kestrune {

std::string EscapeControls(std::string_view text);

}  // namespace kestrune
