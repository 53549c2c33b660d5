// SPDX-License-Identifier: MIT
// The codec-wide values and the settings of a TGIFImage with their defaults. A new image
// copies these defaults; nothing in the conversion job changes them.
#pragma once

#include <cstdint>

namespace kestrune {

// A platform colour value: red + green * 256 + blue * 65536.
using TColor = uint32_t;
inline constexpr TColor kColorNone = 0x1FFFFFFF;

inline constexpr TColor RGBToColor(uint8_t red, uint8_t green, uint8_t blue) {
  return TColor{red} | TColor{green} << 8 | TColor{blue} << 16;
}

// PaintOptions bits. Bits 0-3 concern painting on a window only.
enum TGIFPaintOption : uint16_t {
  poAnimate = 1 << 0,
  poAnimateLoop = 1 << 1,
  poTransparent = 1 << 2,
  poVisible = 1 << 3,
  // Frames are rendered dithered onto the 216-colour cube, which is also the image's palette.
  RenderDither = 1 << 9,
  // RenderDither applies only when ScreenIsPaletted() is true.
  RenderDitherAuto = 1 << 10,
};

// DitherKind values: which ditherer colour reduction uses.
enum TGIFDitherKind : uint8_t {
  DitherNone = 0,
  DitherFloydSteinberg = 1,
  DitherStucki = 2,
  DitherSierra = 3,
  DitherJarvis = 4,
  DitherStevensonArce = 5,
  DitherBurkes = 6,
};

inline constexpr uint16_t kDefaultPaintOptions = 0x060F;  // bits 0-3, 9 and 10
inline constexpr uint8_t kDefaultReductionMethod = 6;
inline constexpr int32_t kDefaultReductionBitCount = 8;
inline constexpr uint8_t kDefaultDitherKind = DitherNone;
inline constexpr uint8_t kDefaultEncoderKind = 0;
inline constexpr uint8_t kDefaultAnimationPriority = 3;  // the platform's normal priority
inline constexpr int32_t kDefaultAnimationSpeed = 100;   // percent
inline constexpr TColor kDefaultPaintBackground = kColorNone;

// When true, each frame's CachedBitmap is rendered as soon as the frame has been read.
inline constexpr bool DecodeBitmapOnLoad = false;

}  // namespace kestrune
