// SPDX-License-Identifier: MIT
// The LZW decoder of GIF image data: variable-length codes packed least significant bit
// first, 12 bits at most. It knows only codes: a TGIFSubBlockReader hands it the bytes of
// the data sub-blocks that follow the minimum code size, and it writes pixel values into a
// raster it is given. Nothing of frames, colour tables or other blocks.
//
//   TGIFSubBlockReader blocks(stream);          // after the minimum code size byte
//   TLZWDecoder decoder(blocks, min_code_size, [&](const char* text) { warn(text); });
//   decoder.Decode(raster, width, height, interlaced, fill);  // raster all `fill`
//
// Short, long or damaged data never fail: decoding ends early and the pixels not reached
// keep the caller's fill value. Only a circular code table raises
// GIFException "Circular decoder table entry". Afterwards the sub-blocks have been read up
// to and including the block terminator (or to the end of the data).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "gif/GIFSubBlockReader.h"

namespace kestrune {

class TLZWDecoder {
 public:
  static constexpr int kMaxCodes = 4096;
  // Largest minimum code size the 4096-entry tables can decode.
  static constexpr int kMaxMinCodeSize = 11;
  // The most pixels a byte of image data can stand for. A code of w bits names a table entry
  // below 2^w, whose string is at most 2^w pixels long, so the densest codes are the 12-bit
  // ones: 4096 pixels for every 1.5 bytes (2730.7, rounded up).
  static constexpr uint64_t kMaxPixelsPerByte = 2731;

  using TWarn = std::function<void(const char* message)>;

  // `min_code_size` must be at most kMaxMinCodeSize.
  TLZWDecoder(TGIFSubBlockReader& blocks, int min_code_size, TWarn warn);

  // Decodes width x height pixels into `raster` (rows of `width` bytes, top to bottom),
  // placing rows in the four-pass order of the GIF standard when `interlaced`. Every pixel of
  // `raster` must hold `fill`; those the data do not reach still hold it afterwards.
  void Decode(uint8_t* raster, int width, int height, bool interlaced, uint8_t fill);

 private:
  int FetchCode(int width);
  int ExpandCode() { return ExpandFetched(FetchCode(code_width_)); }
  int ExpandFetched(int code);
  void DecodeLinear(uint8_t* out, size_t count, uint8_t fill);
  void DecodeRows(uint8_t* raster, int width, int height);
  void FinishData();
  void ResetTable();
  bool Refill(int width);
  void Warn(const char* message) {
    if (warn_) warn_(message);
  }

  TGIFSubBlockReader& blocks_;
  TWarn warn_;
  int clear_code_;
  int end_code_;
  int min_code_size_;
  int code_width_ = 0;
  int next_free_code_ = 0;
  int width_limit_ = 0;
  int first_suffix_ = 0;
  int previous_code_ = 0;
  int bit_pos_ = 0;
  int bit_end_ = 0;
  int buffer_fill_ = 2;
  int stack_top_ = 0;
  bool terminator_seen_ = false;
  bool clear_pending_ = true;
  bool end_seen_ = false;
  uint16_t prefix_[kMaxCodes];
  // Only the low 8 bits of a table value ever reach the raster, so the tables and the
  // stack hold bytes.
  uint8_t suffix_[kMaxCodes];
  uint8_t stack_[2 * kMaxCodes];
  // Non-interlaced frames fill the raster in order, so every string a code stands for is
  // also a run of pixels already written: where that run starts and how long it is, for the
  // codes whose table chain is known to spell exactly that run (length 0 for the others,
  // which are expanded through the table). A pixel code's run is the last pixel it wrote
  // (none before its first). The extra last slot takes writes meant for no code.
  struct TRun {
    uint32_t start;
    uint32_t length;  // 0: not known
  };
  TRun runs_[kMaxCodes + 1] = {};
  // Two carried bytes, one sub-block of up to 255 bytes, and slack for 4-byte loads.
  uint8_t bit_buffer_[2 + 255 + 7] = {};
};

}  // namespace kestrune
