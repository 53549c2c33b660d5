// SPDX-License-Identifier: MIT
// The image data of a PNG file (its zlib stream, cut into IDAT chunks), made from rows in
// the file's layout: filtered, then deflated in independent pieces of about a mebibyte that
// several threads compress at once and that are joined in order, as pigz does (the calling
// thread and the helpers the thread budget has free; the bytes are the same whatever their
// number). Every piece
// but the last ends on a byte boundary (a sync flush); string matching starts each piece
// with the 32 KiB before it as its dictionary, so little is lost at the joins; the stream's
// checksum is combined from the pieces'. A picture of one piece is compressed on the
// calling thread alone.
//
//   TPngRows rows{width, height, row_bytes, bytes_per_pixel, [&](int y, uint8_t* out) {...}};
//   WriteImageData(rows, compression, stream);    // IDAT chunks; EWriteError when refused
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "platform/Streams.h"

namespace kestrune {

// How the image data is compressed: zlib level and strategy, and the row filters allowed
// (a PNG_FILTER_* mask: none, one, or several for the adaptive choice).
struct TPngCompression {
  int Level;
  int Strategy;
  int Filters;
};

struct TPngRows {
  int Height = 0;
  size_t RowBytes = 0;    // of a row in the file's layout, without its filter byte
  int BytesPerPixel = 1;  // what the filters step by (1 below 8 bits a pixel)
  // Writes row y (0 <= y < Height) in the file's layout; called from several threads at
  // once, so it must only read shared data.
  std::function<void(int y, uint8_t* out)> Pack;
};

// The zlib stream of the rows, handed to `out` in order in pieces of any size. `threads`
// caps the threads used, the calling one included (0: no cap but the thread budget's).
void DeflateImageData(const TPngRows& rows, const TPngCompression& compression,
                      const std::function<void(const uint8_t*, size_t)>& out, int threads = 0);

// The same as IDAT chunks of at most 256 KiB of data each, written to `stream`.
void WriteImageData(const TPngRows& rows, const TPngCompression& compression, TStream& stream,
                    int threads = 0);

}  // namespace kestrune
