// SPDX-License-Identifier: MIT
// Colour lookups: for a red, green, blue triple, a palette index and the colour of that
// index. TFastColorLookup searches a palette (once per 5-bit colour cell); the others are
// fixed arithmetic (the 216-colour cube, 256 greys, black and white).
#pragma once

#include <cstdint>
#include <memory>

#include "platform/Palette.h"

namespace kestrune {

class TColorLookup {
 public:
  explicit TColorLookup(const TPalette* /*palette*/) {}
  virtual ~TColorLookup() = default;
  TColorLookup(const TColorLookup&) = delete;
  TColorLookup& operator=(const TColorLookup&) = delete;

  // Returns the index for (red, green, blue) and writes the chosen colour to the outputs.
  virtual uint8_t MapColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t& out_red,
                           uint8_t& out_green, uint8_t& out_blue) = 0;

  int32_t ColorCount = 0;  // how many indices the lookup can return; 0 means unusable
};

class TFastColorLookup : public TColorLookup {
 public:
  explicit TFastColorLookup(const TPalette* palette);
  uint8_t MapColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t& out_red, uint8_t& out_green,
                   uint8_t& out_blue) override;

  std::unique_ptr<TPaletteEntry[]> PaletteRGB;  // 256 entries
  std::unique_ptr<int16_t[]> InverseTable;      // 32768 cells, -1 when not searched yet
};

class TNetscapeColorLookup : public TColorLookup {
 public:
  explicit TNetscapeColorLookup(const TPalette* palette = nullptr);
  uint8_t MapColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t& out_red, uint8_t& out_green,
                   uint8_t& out_blue) override;
};

class TGrayScaleLookup : public TColorLookup {
 public:
  explicit TGrayScaleLookup(const TPalette* palette = nullptr);
  uint8_t MapColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t& out_red, uint8_t& out_green,
                   uint8_t& out_blue) override;
};

class TMonochromeLookup : public TColorLookup {
 public:
  explicit TMonochromeLookup(const TPalette* palette = nullptr);
  uint8_t MapColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t& out_red, uint8_t& out_green,
                   uint8_t& out_blue) override;
};

}  // namespace kestrune
