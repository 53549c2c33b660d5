// SPDX-License-Identifier: MIT
// How a file says what its RGB values mean: an ICC profile, or a coded description (HEIF's
// and AVIF's nclx: colour primaries and transfer characteristics as numbered in ITU-T H.273).
// A description with neither says nothing: the values are taken as sRGB.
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

struct TColourDescription {
  std::vector<uint8_t> Icc;
  std::optional<TNclx> Nclx;
  bool Empty() const { return Icc.empty() && !Nclx; }
};

}  // namespace kestrune
