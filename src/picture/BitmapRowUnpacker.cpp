// SPDX-License-Identifier: MIT
#include "picture/BitmapRowUnpacker.h"

#include <bit>
#include <cstring>

#include "platform/Exceptions.h"

namespace kestrune {

namespace {

// Widens an n-bit channel value to 8 bits by repeating its bits (5-bit 10110 becomes
// 10110101): 0 stays 0 and the largest value becomes 255. Wider channels keep their top bits.
uint32_t WidenChannel(uint32_t value, int bits) {
  if (bits <= 0) return 0;
  // Eight or more bits keep the top eight: a 10-bit 1023 shifts right by 2 to 255.
  if (bits >= 8) return (value >> (bits - 8)) & 0xFF;
  uint32_t result = 0;
  // Copies of the value go left, then right, until 8 bits are filled: 5-bit 22 (10110) gives 22<<3
  // | 22>>2 = 176 | 5 = 181.
  for (int shift = 8 - bits; shift > -bits; shift -= bits)
    result |= shift >= 0 ? value << shift : value >> -shift;
  return result & 0xFF;
}

}  // namespace

TRowUnpacker::TChannel::TChannel(uint32_t m)
    : mask(m), shift(m ? std::countr_zero(m) : 0), bits(std::popcount(m)) {}

uint32_t TRowUnpacker::TChannel::Extract(uint32_t pixel) const {
  return mask ? WidenChannel((pixel & mask) >> shift, bits) : 0;
}

TRowUnpacker::TRowUnpacker(int bits_per_pixel, const std::vector<TRGBQuad>& table,
                           TColorMasks masks)
    : bits_(bits_per_pixel) {
  // Indexed depths map through a 256-entry table of 0x00RRGGBB words; indices past the colour
  // table read black.
  if (bits_ <= 8) {
    lut_.assign(256, 0);
    for (size_t i = 0; i < table.size() && i < 256; ++i)
      lut_[i] = table[i].rgbRed << 16 | table[i].rgbGreen << 8 | table[i].rgbBlue;
  } else if (bits_ == 16) {
    // Without masks, 16-bit pixels are read as 5-5-5; every possible pixel is resolved once into a
    // 65536-entry table.
    if (!masks.Any()) masks = {0x7C00, 0x03E0, 0x001F};
    TChannel r(masks.Red), g(masks.Green), b(masks.Blue);
    lut_.resize(65536);
    for (uint32_t p = 0; p < 65536; ++p)
      lut_[p] = r.Extract(p) << 16 | g.Extract(p) << 8 | b.Extract(p);
  } else if (bits_ == 32 && masks.Any()) {
    channels_ = {TChannel(masks.Red), TChannel(masks.Green), TChannel(masks.Blue)};
  }
  // Checked last: depth 0 also passes the indexed branch above, and only this check rejects it.
  if (bits_ != 1 && bits_ != 4 && bits_ != 8 && bits_ != 16 && bits_ != 24 && bits_ != 32)
    throw EInvalidGraphicOperation(kInvalidBitmapText);
}

void TRowUnpacker::Unpack(const uint8_t* in, int width, uint32_t* out) const {
  switch (bits_) {
    case 1:
      // The leftmost pixel sits in each byte's high bit: x = 9 reads byte 1, bit 6.
      for (int x = 0; x < width; ++x) out[x] = lut_[(in[x >> 3] >> (7 - (x & 7))) & 1];
      break;
    case 4:
      // Even x takes the high nibble, odd x the low one.
      for (int x = 0; x < width; ++x) out[x] = lut_[(in[x >> 1] >> ((x & 1) ? 0 : 4)) & 15];
      break;
    case 8:
      for (int x = 0; x < width; ++x) out[x] = lut_[in[x]];
      break;
    case 16:
      // Each 16-bit pixel is stored low byte first.
      for (int x = 0; x < width; ++x) out[x] = lut_[in[2 * x] | in[2 * x + 1] << 8];
      break;
    case 24:
      for (int x = 0; x < width; ++x)
        out[x] = uint32_t{in[3 * x + 2]} << 16 | in[3 * x + 1] << 8 | in[3 * x];
      break;
    default:  // 32
      if (channels_.empty()) {
        for (int x = 0; x < width; ++x) {
          uint32_t p;
          std::memcpy(&p, in + 4 * x, 4);
          // The fourth byte is cleared, so converted pixels carry 0 there.
          out[x] = p & 0x00FFFFFF;
        }
      } else {
        for (int x = 0; x < width; ++x) {
          uint32_t p;
          std::memcpy(&p, in + 4 * x, 4);
          out[x] = channels_[0].Extract(p) << 16 | channels_[1].Extract(p) << 8 |
                   channels_[2].Extract(p);
        }
      }
      break;
  }
}

}  // namespace kestrune
