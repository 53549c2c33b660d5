// SPDX-License-Identifier: MIT
// Pixel-format conversion of TBitmap into the 32- and 24-bit true-colour forms.
#include <cstring>
#include <vector>

#include "picture/Bitmap.h"
#include "picture/BitmapRowUnpacker.h"
#include "platform/Exceptions.h"

namespace kestrune {

void TBitmap::SetPixelFormat(TPixelFormat format) {
  // Returns early only when no masks are set; a masked picture of the same format is still rebuilt
  // into plain blue-green-red pixels.
  if (format == format_ && !masks_.Any()) return;
  if (Empty() || !pixels_) {
    format_ = format;
    masks_ = {};
    color_table_.clear();
    // Only labels change when there are no pixels; a bitmap with a nonzero side is reallocated
    // white in the new form.
    if (width_ || height_) SetSize(width_, height_);
    return;
  }
  if (format == TPixelFormat::pf32bit && format_ == TPixelFormat::pfDevice) {
    format_ = format;
    return;
  }
  if (format != TPixelFormat::pf32bit && format != TPixelFormat::pf24bit)
    throw EInvalidGraphicOperation(kInvalidBitmapText);

  const TRowUnpacker unpacker(BitsPerPixel(), color_table_, masks_);
  int bits = BitsPerPixelOf(format);
  size_t row_bytes = RowBytesFor(width_, bits);
  TPixelMemory pixels = AllocatePixelMemory(row_bytes * static_cast<size_t>(height_));
  // 24-bit rows unpack into this word buffer and are split into three bytes; 32-bit rows unpack
  // straight into the output.
  std::vector<uint32_t> scratch(bits == 24 ? static_cast<size_t>(width_) : 0);
  for (int y = 0; y < height_; ++y) {
    uint8_t* out = pixels.get() + row_bytes * static_cast<size_t>(y);
    if (bits == 32) {
      unpacker.Unpack(ScanLine(y), width_, reinterpret_cast<uint32_t*>(out));
    } else {
      unpacker.Unpack(ScanLine(y), width_, scratch.data());
      for (int x = 0; x < width_; ++x) {
        out[3 * x] = static_cast<uint8_t>(scratch[x]);
        out[3 * x + 1] = static_cast<uint8_t>(scratch[x] >> 8);
        out[3 * x + 2] = static_cast<uint8_t>(scratch[x] >> 16);
      }
      // Pad bytes after the last pixel are zeroed: width 5 gives 15 data bytes in a 16-byte row,
      // so one pad byte.
      std::memset(out + 3 * width_, 0, row_bytes - 3 * static_cast<size_t>(width_));
    }
  }
  Assign(width_, height_, format, std::move(pixels));
}

}  // namespace kestrune
