// SPDX-License-Identifier: MIT
// The chunks of a PNG file that say how its colours and pixels are to be understood, kept
// from a read so that the written file means the same: gAMA, cHRM, sRGB, iCCP and pHYs; and
// an eXIf chunk a writer is given (a read leaves it empty).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <png.h>

namespace kestrune {

struct TPngColourChunks {
  bool HasGamma = false;  // gAMA
  png_fixed_point Gamma = 0;

  bool HasChromaticities = false;  // cHRM: white point, red, green, blue (x, y each)
  png_fixed_point Chromaticities[8] = {};

  bool HasSrgb = false;  // sRGB rendering intent
  int SrgbIntent = 0;

  bool HasIccProfile = false;  // iCCP
  std::string IccName;
  std::vector<uint8_t> IccProfile;

  bool HasPhysical = false;  // pHYs: pixels per unit along x and y
  uint32_t PixelsPerUnitX = 0;
  uint32_t PixelsPerUnitY = 0;
  int PhysicalUnit = 0;

  std::vector<uint8_t> Exif;  // eXIf: EXIF (TIFF) data, written when not empty

  // After a quarter turn the picture's x axis is the old y axis.
  void SwapPhysicalAxes() { std::swap(PixelsPerUnitX, PixelsPerUnitY); }
};

}  // namespace kestrune
