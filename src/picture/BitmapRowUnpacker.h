// SPDX-License-Identifier: MIT
// Rows of any bitmap depth unpacked into 0x00RRGGBB words: the one conversion behind
// TBitmap::SetPixelFormat and the BMP reader's 32-bit bands.
//
//   TRowUnpacker unpacker(8, colour_table, {});
//   unpacker.Unpack(row_bytes, width, words);   // each index becomes its colour
//
// Palette indices (1, 4, 8 bits) become their colours (indices past the table black);
// 16-bit pixels are widened by bit replication through their masks (5-5-5 without masks);
// 24-bit pixels are taken as blue, green, red; 32-bit pixels go through their masks, or,
// without masks, keep blue, green and red. The fourth byte of every result is 0.
#pragma once

#include <cstdint>
#include <vector>

#include "picture/Bitmap.h"

namespace kestrune {

class TRowUnpacker {
 public:
  // Raises EInvalidGraphicOperation for a depth other than 1, 4, 8, 16, 24 or 32.
  TRowUnpacker(int bits_per_pixel, const std::vector<TRGBQuad>& color_table, TColorMasks masks);
  void Unpack(const uint8_t* in, int width, uint32_t* out) const;

 private:
  struct TChannel {
    uint32_t mask = 0;
    int shift = 0;
    int bits = 0;
    explicit TChannel(uint32_t m = 0);
    uint32_t Extract(uint32_t pixel) const;
  };
  int bits_;
  std::vector<uint32_t> lut_;
  std::vector<TChannel> channels_;
};

}  // namespace kestrune
