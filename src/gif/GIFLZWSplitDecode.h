// SPDX-License-Identifier: MIT
// Decoding a large non-interlaced frame on two cores. A clear code empties the LZW table,
// so the codes after one decode on their own once the place of their first pixel is known.
// A quick pass over the codes (their widths and string lengths, no pixels) finds a clear
// code past the middle of the frame and the pixel it falls on; a second thread decodes the
// codes before it while this one decodes those after it, reading on from the stream.
//
//   TGIFSubBlockReader blocks(stream);          // after the minimum code size byte
//   if (!DecodeInTwoParts(blocks, stream, min_code_size, raster, pixels, fill, warn))
//     ...decode as usual: nothing was read or written
//
// Only frames whose first part is plain data are split: the codes before the chosen clear
// all present and inside the table, no end code among them, their strings ending inside
// the frame. The outcome is exactly TLZWDecoder::Decode's: the pixels, the warnings and
// their order, a "Circular decoder table entry" error, where the stream is left.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gif/GIFLZWDecoder.h"
#include "gif/GIFSubBlockReader.h"
#include "platform/Streams.h"

namespace kestrune {

// Frames from this many pixels up are worth a second thread.
constexpr size_t kSplitDecodePixels = size_t{1} << 20;

// `blocks` reads `stream` from the first sub-block on; `raster` holds `count` pixels of
// `fill`. Returns false, with the stream where it was and `raster` untouched, when the frame
// is too small or its data are not split; the caller then decodes it as usual.
bool DecodeInTwoParts(TGIFSubBlockReader& blocks, TStream& stream, int min_code_size,
                      uint8_t* raster, size_t count, uint8_t fill, const TLZWDecoder::TWarn& warn);

}  // namespace kestrune
