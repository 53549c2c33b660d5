// SPDX-License-Identifier: MIT
// The one display fact the codecs use: whether the screen shows 8 bits per pixel or fewer.
// The window sets it once at start from the screen's depth; kestrune-cli leaves the default
// (a true-colour display). Tests may set it. The JPEG decoder then gives 8-bit pictures and
// the GIF codec renders with a palette.
#pragma once

namespace kestrune {

bool ScreenIsPaletted();
void SetScreenIsPaletted(bool paletted);

}  // namespace kestrune
