// SPDX-License-Identifier: MIT
// How a file says what its RGB values mean: an ICC profile, a coded description (HEIF's
// and AVIF's nclx: colour primaries and transfer characteristics as numbered in ITU-T H.273),
// PNG's chromaticities with a gamma (cHRM and gAMA), or sRGB outright (PNG's sRGB chunk). A
// description with none of them says nothing: the values are taken as sRGB.
//
//   TColourDescription colours;
//   colours.Icc = profile;                              // the profile's bytes
//   colours.Nclx = TNclx{12, 13};                       // Display P3 primaries, sRGB curve
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace kestrune {

// Colour primaries and transfer characteristics, H.273's code points (1: BT.709 primaries,
// 12: Display P3, 9: BT.2020; transfer 13: the sRGB curve, 1 and 6: BT.709's, 2: unspecified).
struct TNclx {
  int Primaries = 2;
  int Transfer = 2;
};

// The CIE x, y of the white point and of the three primaries, and the gamma a file's values
// were encoded with (PNG's gAMA: 0.45455 for a 2.2 display).
struct TChromaticities {
  double White[2] = {};
  double Red[2] = {};
  double Green[2] = {};
  double Blue[2] = {};
  double Gamma = 0;
};

struct TColourDescription {
  std::vector<uint8_t> Icc;
  std::optional<TNclx> Nclx;
  std::optional<TChromaticities> Chromaticities;
  bool Srgb = false;
  bool Empty() const { return Icc.empty() && !Nclx && !Chromaticities && !Srgb; }
};

}  // namespace kestrune
