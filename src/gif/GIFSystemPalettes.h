// SPDX-License-Identifier: MIT
// The fixed palettes colour reduction chooses from: the 20 static system colours, the
// halftone palette, and the grey palettes. Each call returns a new palette the caller owns.
//
//   TPaletteHandle greys = CreateFourGreyPalette();  // 0, 128, 192, 255
#pragma once

#include "platform/Palette.h"

namespace kestrune {

// Flag of palette entries that must not be merged with an equal entry elsewhere.
inline constexpr uint8_t kPaletteNoCollapse = 4;

// The 20 static colours of a paletted display: 10 dark ones, then 10 bright ones.
TPaletteHandle CreateSystemPalette20();
// The 256-colour halftone palette of a paletted display: the 10 + 10 system colours around
// a 6 x 6 x 6 colour cube (0, 51, ..., 255 per channel) and a ramp of dark greys.
TPaletteHandle CreateScreenHalftonePalette();
// 4 greys 0, 128, 192, 255.
TPaletteHandle CreateFourGreyPalette();
// Black (index 0), white (index 1).
TPaletteHandle CreateBlackWhitePalette();
// 256 greys, entry i = (i, i, i).
TPaletteHandle CreateGreyRampPalette();

}  // namespace kestrune
