// SPDX-License-Identifier: MIT
// Decoding a large non-interlaced frame on two cores. A clear code empties the LZW table,
// so the codes after one decode on their own; only the pixel they start on depends on the
// codes before. The frame's data are read into memory, and a clear code is guessed in their
// middle (bits with its value, followed by a few hundred codes that read as plain data). A
// second thread decodes from there into a buffer of its own while this one decodes from the
// first pixel; when this one meets the guessed clear code, the pixel it has reached is where
// the second part goes, and it is copied there.
//
//   if (DecodeInTwoParts(stream, min_code_size, raster, pixels, fill, warn) ==
//       TPartsDecoded::kNone)
//     ...decode as usual: nothing was read or written
//
// Where the guess is not a code of the data, or the second part reads past the frame's
// pixels or fails, this thread decodes the rest alone. Either way the outcome is exactly
// TLZWDecoder::Decode's: the pixels, the warnings and their order, a "Circular decoder table
// entry" error, where the stream is left.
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
