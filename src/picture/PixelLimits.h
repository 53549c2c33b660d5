// SPDX-License-Identifier: MIT
// The one checkpoint for picture sizes. Every reader asks it before a large allocation, so
// that no file, however hostile, makes Kestrune allocate or work without bound:
//
//   - the cap: no picture over kMaxBitmapPixels pixels (PixelCountAllowed, CheckPixelCount);
//   - the data test: a header may promise only as much picture as its own data can hold
//     (DataCanHold), so a few bytes cannot claim a hundred million pixels;
//   - working memory: what a decoder needs beside the picture stays within 1.5 times the
//     picture's 32-bit size (WorkingMemoryAllowed);
//   - pictures of one file together (a GIF's frames) stay under kMaxAllFramesBytes
//     (TFramesMemory), and share one slack beyond what their data hold (TDataAllowance);
//   - what a reader keeps of a file beside its pictures (a GIF's frames, extensions and
//     comments as objects) stays under kMaxKeptBlockBytes (a TFramesMemory of that cap).
//
// All size arithmetic here is overflow-safe: products saturate instead of wrapping, so a
// header of 2^31 x 2^31 is refused, never taken for a small picture.
//
//   CheckPixelCount(width, height);                          // EOutOfMemory over the cap
//   if (!DataCanHold(uint64_t(width) * height, bytes_left, 128)) throw ...;  // reader's error
//
// Past the cap, and past either budget, the error is EOutOfMemory "メモリが不足しています";
// a picture the data cannot hold is refused with the reader's own error (not valid).
#pragma once

#include <cstdint>

namespace kestrune {

// 2^27 pixels: 512 MiB at 32 bits per pixel, room for a 100-megapixel photo.
inline constexpr int64_t kMaxBitmapPixels = int64_t{1} << 27;
// All pictures of one file together (a GIF's frame rasters): 1 GiB.
inline constexpr uint64_t kMaxAllFramesBytes = uint64_t{1} << 30;
// What one file's blocks may cost together as the reader keeps them, beside their pictures:
// the objects, their bookkeeping and their bytes (a GIF's frames, extensions and comments).
// Tiny blocks cost many times their size in the file, so a 10 MB file of them could
// otherwise hold hundreds of mebibytes for a small picture.
inline constexpr uint64_t kMaxKeptBlockBytes = uint64_t{64} << 20;
// What any data may claim beyond its own measure: a megapixel, so that small pictures with
// damaged or cleverly packed data are never refused by the data test.
inline constexpr uint64_t kSlackPixels = uint64_t{1} << 20;
// Working memory a decoder may use whatever the picture's size.
inline constexpr uint64_t kSlackWorkingBytes = uint64_t{64} << 20;

// a x b, or UINT64_MAX when the product does not fit in 64 bits.
uint64_t SaturatingProduct(uint64_t a, uint64_t b);

// True when a width x height picture stays within kMaxBitmapPixels (both non-negative).
bool PixelCountAllowed(int64_t width, int64_t height);

// Raises EOutOfMemory when the picture would exceed the cap (or a size is negative).
void CheckPixelCount(int64_t width, int64_t height);

// The data test. True when `units` (pixels, blocks, bytes: the reader's measure) could come
// from `data_bytes` bytes of which each stands for at most `units_per_byte` units, or when
// `units` is within `slack_units` whatever the data.
bool DataCanHold(uint64_t units, uint64_t data_bytes, uint64_t units_per_byte,
                 uint64_t slack_units = kSlackPixels);

// True when `bytes` of decoder working memory (beside the decoded picture) stays within
// 1.5 times the width x height picture at 32 bits per pixel, plus kSlackWorkingBytes: with
// the picture and its turned copy, at most 2.5 times the picture's size.
bool WorkingMemoryAllowed(uint64_t bytes, int64_t width, int64_t height);

// The data test for the pictures of one file together: the slack is given once for the whole
// file, not once per picture, so that many pictures without data cannot each claim it.
class TDataAllowance {
 public:
  explicit TDataAllowance(uint64_t slack_units = kSlackPixels)
      : slack_(slack_units), left_(slack_units) {}
  // True when `units` could come from `data_bytes` bytes at `units_per_byte` units a byte,
  // with what the data do not cover taken from the slack left; false, taking nothing, when
  // the slack left is too small.
  bool Take(uint64_t units, uint64_t data_bytes, uint64_t units_per_byte);
  uint64_t Left() const { return left_; }
  void Reset() { left_ = slack_; }

 private:
  uint64_t slack_;
  uint64_t left_;
};

// Raises EOutOfMemory "メモリが不足しています".
[[noreturn]] void RaiseOutOfMemory();

// A running total of the memory the pictures of one file (or, with kMaxKeptBlockBytes, its
// other kept parts) hold together: Take raises EOutOfMemory (and takes nothing) when the
// total would pass the cap.
class TFramesMemory {
 public:
  explicit TFramesMemory(uint64_t cap = kMaxAllFramesBytes) : cap_(cap) {}
  void Take(uint64_t bytes);
  void Give(uint64_t bytes) { used_ = bytes < used_ ? used_ - bytes : 0; }
  uint64_t Used() const { return used_; }

 private:
  uint64_t cap_;
  uint64_t used_ = 0;
};

}  // namespace kestrune
