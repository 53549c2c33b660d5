// SPDX-License-Identifier: MIT
#include "gif/GIFEncoder.h"

namespace kestrune {

namespace {
// The four passes of an interlaced GIF frame (GIF89a, appendix E).
constexpr int kPassStart[4] = {0, 4, 2, 1};
// Pass p starts at row kPassStart[p] and steps by kPassStep[p]: rows 0, 8, 16…, then 4, 12…, then
// 2, 6…, then the odd rows.
constexpr int kPassStep[4] = {8, 8, 4, 2};
}  // namespace

void TGIFEncoder::Encode(TStream& output, int color_bits, int width, int height, bool interlaced,
                         const uint8_t* raster, int color_limit) {
  color_limit_ = color_limit;
  width_ = width;
  height_ = height;
  interlaced_ = interlaced;
  raster_ = raster;
  // At least 2: for colour bits 1 the clear code is 4, the end code 5, the first free code 6, and
  // codes start 3 bits wide.
  code_size_ = static_cast<uint8_t>(color_bits < 2 ? 2 : color_bits);
  output.Write(&code_size_, 1);

  initial_code_bits_ = code_size_ + 1;
  code_bits_ = initial_code_bits_;
  max_code_ = MaxCodeForBits(code_bits_);
  clear_code_ = static_cast<int16_t>(1 << code_size_);
  end_code_ = static_cast<int16_t>(clear_code_ + 1);
  first_free_code_ = static_cast<int16_t>(clear_code_ + 2);
  bit_bucket_ = 0;
  bit_count_ = 0;
  clear_pending_ = false;

  cursor_ = raster_;
  // Interlaced frames count one row at a time so that NextRow can move the cursor; sequential
  // frames count the whole raster at once.
  pixels_left_ = interlaced_ ? width_ : int64_t{width_} * height_;
  row_ = 0;
  pass_ = 0;

  TGIFWriter writer(output);
  writer_ = &writer;
  try {
    // An absent raster or a zero width or height still writes the end code and the terminator.
    if (raster_ && height_ > 0 && width_ > 0) EncodePixels();
    EmitCode(end_code_);
    writer.Finish();
  } catch (...) {
    writer_ = nullptr;
    throw;  // the writer's destructor flushes the partial sub-block
  }
  writer_ = nullptr;
  const uint8_t terminator = 0;
  output.Write(&terminator, 1);
}

void TGIFEncoder::SendClear() {
  clear_pending_ = true;
  EmitCode(clear_code_);
}

bool TGIFEncoder::NextRow() {
  if (!interlaced_) return false;
  pixels_left_ = width_;
  row_ += kPassStep[pass_];
  // Passes whose start row is past the bottom are skipped: with height 3 the rows go 0, 2, 1, and
  // then NextRow returns false.
  while (row_ >= height_ && pass_ < 3) {
    ++pass_;
    row_ = kPassStart[pass_];
  }
  if (row_ >= height_) return false;
  cursor_ = raster_ + static_cast<size_t>(row_) * static_cast<size_t>(width_);
  return true;
}

void TGIFEncoder::FlushBits() {
  // A partial last byte goes out with its high bits zero; bit_count_ can end negative, hence the
  // reset after the loop.
  while (bit_count_ > 0) {
    writer_->PutByte(static_cast<uint8_t>(bit_bucket_));
    bit_bucket_ >>= 8;
    bit_count_ -= 8;
  }
  bit_count_ = 0;
  bit_bucket_ = 0;
}

}  // namespace kestrune
