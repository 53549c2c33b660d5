// SPDX-License-Identifier: MIT
// Decoding a large non-interlaced frame on two cores. A clear code empties the LZW table,
// so the codes after one decode on their own once the place of their first pixel is known.
// The frame's data are read into memory; this thread decodes from the first pixel on while
// a second one walks the codes (their widths and string lengths, no pixels) to a clear code
// well past the middle of the frame, then decodes the codes after it.
//
//   if (DecodeInTwoParts(stream, min_code_size, raster, pixels, fill, warn) ==
//       TPartsDecoded::kNone)
//     ...decode as usual: nothing was read or written
//
// When the codes before any such clear code are not plain data (one of them missing or
// outside the table, an end code), this thread decodes the whole frame alone. Either way
// the outcome is exactly TLZWDecoder::Decode's: the pixels, the warnings and their order,
// a "Circular decoder table entry" error, where the stream is left.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gif/GIFLZWDecoder.h"
#include "platform/Streams.h"

namespace kestrune {

// Frames from this many pixels up are worth a second thread.
constexpr size_t kSplitDecodePixels = size_t{1} << 20;

enum class TPartsDecoded {
  kNone,  // declined: nothing was read or written
  kOne,   // this thread decoded the whole frame
  kTwo,   // split between two threads
};

// `stream` is at the first sub-block (after the minimum code size); `raster` holds `count`
// pixels of `fill`. Declines, with the stream where it was and `raster` untouched, frames
// too small to be worth a second thread and data longer than plain data can be; the caller
// then decodes the frame as usual.
TPartsDecoded DecodeInTwoParts(TStream& stream, int min_code_size, uint8_t* raster, size_t count,
                               uint8_t fill, const TLZWDecoder::TWarn& warn);

}  // namespace kestrune
