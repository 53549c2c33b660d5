// Pixel-format conversion of TBitmap into the 32- and 24-bit true-colour forms.
#include <bit>
#include <cstring>
#include <vector>

#include "formats/Bitmap.h"
#include "platform/Exceptions.h"

namespace kestrune {

namespace {

// Widens an n-bit channel value to 8 bits by repeating its bits (5-bit 10110 becomes
// 10110101): 0 stays 0 and the largest value becomes 255. Wider channels keep their top bits.
uint32_t WidenChannel(uint32_t value, int bits) {
  // A zero mask has no bits, so its channel always reads as 0.
  if (bits <= 0) return 0;
  // Eight or more bits keep only the top eight: a 10-bit 1023 shifts right by 2 to 255.
  if (bits >= 8) return (value >> (bits - 8)) & 0xFF;
  uint32_t result = 0;
  // Each pass places another copy of the value lower down. For 5-bit 22 (10110): shift 3 gives
  // 10110000, shift -2 adds 101, giving 10110101 (181).
  for (int shift = 8 - bits; shift > -bits; shift -= bits)
    result |= shift >= 0 ? value << shift : value >> -shift;
  return result & 0xFF;
}

// One colour bit-field: shift is the position of the mask's lowest set bit and bits its width, so
// a mask of 0x7C00 gives shift 10 and 5 bits.
struct TChannel {
  uint32_t mask;
  int shift;
  int bits;
  explicit TChannel(uint32_t m)
      : mask(m), shift(m ? std::countr_zero(m) : 0), bits(std::popcount(m)) {}
  uint32_t Extract(uint32_t pixel) const {
    return mask ? WidenChannel((pixel & mask) >> shift, bits) : 0;
  }
};

// A source row in any supported format, unpacked to 0x00RRGGBB words.
class TRowUnpacker {
 public:
  explicit TRowUnpacker(const TBitmap& source) : source_(source), bits_(source.BitsPerPixel()) {
    // Depths up to 8 index a 256-entry table; entries past the bitmap's colour table stay 0
    // (black).
    if (bits_ <= 8) {
      lut_.assign(256, 0);
      const auto& table = source.ColorTable();
      for (size_t i = 0; i < table.size() && i < 256; ++i)
        lut_[i] = table[i].rgbRed << 16 | table[i].rgbGreen << 8 | table[i].rgbBlue;
    } else if (bits_ == 16) {
      TColorMasks m = source.Masks();
      // With no masks, 16-bit pixels are taken as 5-5-5: red in bits 10-14, green in 5-9, blue in
      // 0-4.
      if (!m.Any()) m = {0x7C00, 0x03E0, 0x001F};
      TChannel r(m.Red), g(m.Green), b(m.Blue);
      // Every possible 16-bit value is converted once, so Unpack does a single lookup per pixel.
      lut_.resize(65536);
      for (uint32_t p = 0; p < 65536; ++p)
        lut_[p] = r.Extract(p) << 16 | g.Extract(p) << 8 | b.Extract(p);
    } else if (bits_ == 32 && source.Masks().Any()) {
      channels_ = {TChannel(source.Masks().Red), TChannel(source.Masks().Green),
                   TChannel(source.Masks().Blue)};
    }
  }

  void Unpack(int row, uint32_t* out) const {
    const uint8_t* in = source_.ScanLine(row);
    int width = source_.Width();
    switch (bits_) {
      case 1:
        // The most significant bit is the leftmost pixel: x = 10 reads byte 1, bit 5.
        for (int x = 0; x < width; ++x) out[x] = lut_[(in[x >> 3] >> (7 - (x & 7))) & 1];
        break;
      case 4:
        // High nibble first: even x takes bits 4-7, odd x takes bits 0-3.
        for (int x = 0; x < width; ++x) out[x] = lut_[(in[x >> 1] >> ((x & 1) ? 0 : 4)) & 15];
        break;
      case 8:
        for (int x = 0; x < width; ++x) out[x] = lut_[in[x]];
        break;
      case 16:
        for (int x = 0; x < width; ++x) out[x] = lut_[in[2 * x] | in[2 * x + 1] << 8];
        break;
      case 24:
        for (int x = 0; x < width; ++x)
          out[x] = uint32_t{in[3 * x + 2]} << 16 | in[3 * x + 1] << 8 | in[3 * x];
        break;
      case 32:
        if (channels_.empty()) {
          for (int x = 0; x < width; ++x) {
            uint32_t p;
            std::memcpy(&p, in + 4 * x, 4);
            // The word is read in host order and its top byte is dropped.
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
      default:
        throw EInvalidGraphicOperation(kInvalidBitmapText);
    }
  }

 private:
  const TBitmap& source_;
  int bits_;
  std::vector<uint32_t> lut_;
  std::vector<TChannel> channels_;
};

}  // namespace

void TBitmap::SetPixelFormat(TPixelFormat format) {
  // A masked bitmap is converted even when the format already matches, so that its pixels lose the
  // masks.
  if (format == format_ && !masks_.Any()) return;
  // With no pixels to convert, only the format changes, and SetSize is called again when either
  // side is non-zero.
  if (Empty() || !pixels_) {
    format_ = format;
    masks_ = {};
    color_table_.clear();
    if (width_ || height_) SetSize(width_, height_);
    return;
  }
  if (format == TPixelFormat::pf32bit && format_ == TPixelFormat::pfDevice) {
    format_ = format;
    return;
  }
  if (format != TPixelFormat::pf32bit && format != TPixelFormat::pf24bit)
    throw EInvalidGraphicOperation(kInvalidBitmapText);

  // The unpacker reads this bitmap's current pixels, so it must exist before Assign replaces them.
  TRowUnpacker unpacker(*this);
  int bits = BitsPerPixelOf(format);
  size_t row_bytes = RowBytesFor(width_, bits);
  TPixelMemory pixels = AllocatePixelMemory(row_bytes * static_cast<size_t>(height_));
  // Only 24-bit needs scratch; 32-bit rows take the unpacked words directly.
  std::vector<uint32_t> scratch(bits == 24 ? static_cast<size_t>(width_) : 0);
  for (int y = 0; y < height_; ++y) {
    uint8_t* out = pixels.get() + row_bytes * static_cast<size_t>(y);
    if (bits == 32) {
      unpacker.Unpack(y, reinterpret_cast<uint32_t*>(out));
    } else {
      unpacker.Unpack(y, scratch.data());
      for (int x = 0; x < width_; ++x) {
        // 0x00RRGGBB is split low byte first, giving blue, green, red.
        out[3 * x] = static_cast<uint8_t>(scratch[x]);
        out[3 * x + 1] = static_cast<uint8_t>(scratch[x] >> 8);
        out[3 * x + 2] = static_cast<uint8_t>(scratch[x] >> 16);
      }
      // Zeroes the bytes from 3 × width up to row_bytes.
      std::memset(out + 3 * width_, 0, row_bytes - 3 * static_cast<size_t>(width_));
    }
  }
  Assign(width_, height_, format, std::move(pixels));
}

}  // namespace kestrune
