// SPDX-License-Identifier: MIT
// TGIFEncoder: what the two GIF image-data encoders share. Encode writes the LZW minimum code
// size byte, the codes packed least significant bit first into data sub-blocks of at most
// 255 bytes (TGIFWriter), and the block terminator. The subclasses decide which codes:
// TLZWEncoder (GIFLZWEncoder.h) compresses, TRLEEncoder (GIFRLEEncoder.h) codes runs.
//
//   TLZWEncoder encoder;
//   encoder.Encode(stream, color_bits, width, height, interlaced, raster, color_limit);
//
// The raster is width x height colour indexes, rows top to bottom; it is read once, in
// interlaced row order when asked. A pixel not below color_limit raises GIFException
// "Color not in color table"; what was written up to then stays, without the terminator.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "gif/GIFWriter.h"
#include "platform/Streams.h"

namespace kestrune {

class TGIFEncoder {
 public:
  using TWarningSink = std::function<void(const void* sender, int severity, const std::string&)>;

  TGIFEncoder() = default;
  virtual ~TGIFEncoder() = default;
  TGIFEncoder(const TGIFEncoder&) = delete;
  TGIFEncoder& operator=(const TGIFEncoder&) = delete;

  void Encode(TStream& output, int color_bits, int width, int height, bool interlaced,
              const uint8_t* raster, int color_limit);

  // Handed on by the frame; the encoders themselves have nothing to warn about.
  TWarningSink WarningSink;

  static int16_t MaxCodeForBits(int bits) { return static_cast<int16_t>((1 << bits) - 1); }

 protected:
  // Packs one code at the current width.
  virtual void EmitCode(int code) { PackCode(code); }
  // Marks a clear as pending and emits the clear code.
  virtual void SendClear();
  virtual void EncodePixels() = 0;

  // Counts off the pixel just read; false when the raster is exhausted. In interlaced order
  // it moves the cursor to the start of the next row.
  bool NextPixel() {
    if (--pixels_left_ > 0) return true;
    return NextRow();
  }
  // Moves the cursor to the next row in interlaced order and sets pixels left to a row;
  // false when there is none (and always when the frame is sequential).
  bool NextRow();

  void PackCode(int code) {
    bit_bucket_ |= static_cast<uint32_t>(code) << bit_count_;
    bit_count_ += code_bits_;
    while (bit_count_ >= 8) {
      writer_->PutByte(static_cast<uint8_t>(bit_bucket_));
      bit_bucket_ >>= 8;
      bit_count_ -= 8;
    }
    if (code == end_code_) FlushBits();
  }

  int color_limit_ = 0;
  uint8_t code_size_ = 0;
  int width_ = 0;
  int height_ = 0;
  bool interlaced_ = false;
  const uint8_t* raster_ = nullptr;
  TGIFWriter* writer_ = nullptr;
  uint32_t bit_bucket_ = 0;  // pending bits, least significant first; only bit_count_ valid
  int bit_count_ = 0;
  bool clear_pending_ = false;
  int code_bits_ = 0;
  int initial_code_bits_ = 0;
  int16_t max_code_ = 0;
  int16_t clear_code_ = 0;
  int16_t end_code_ = 0;
  int16_t first_free_code_ = 0;
  const uint8_t* cursor_ = nullptr;
  int64_t pixels_left_ = 0;
  int32_t row_ = 0;
  int32_t pass_ = 0;

 private:
  void FlushBits();
};

}  // namespace kestrune
