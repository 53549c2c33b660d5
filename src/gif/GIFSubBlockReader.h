// SPDX-License-Identifier: MIT
// TGIFSubBlockReader: the reading twin of TGIFWriter. It walks a run of data sub-blocks (a
// length byte 1 to 255 and that many bytes, ended by a length byte of 0, the block
// terminator) and hands out their bytes, one sub-block at a time. It knows nothing of what
// the bytes mean: the LZW decoder, text and application extensions read through it.
//
//   TGIFSubBlockReader blocks(stream);
//   uint8_t data[TGIFSubBlockReader::kMaxBlockSize];
//   while (int n = blocks.NextWhole(data)) use(data, n);   // 0: terminator or end of data
//
// Reads follow the stream contract of Streams.h: a sub-block arriving in pieces is
// collected whole; only the end of the data cuts one short.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/Streams.h"

namespace kestrune {

class TGIFSubBlockReader {
 public:
  static constexpr int kMaxBlockSize = 255;

  explicit TGIFSubBlockReader(TStream& stream) : stream_(stream) {}

  // Reads the next sub-block into `data` (room for kMaxBlockSize bytes) and returns its
  // announced length: 1 to 255 for data, 0 at the block terminator, -1 when the data ended
  // where a length byte was due. `received` gets the bytes that arrived, fewer than the
  // length only when the data end inside the sub-block.
  int Next(uint8_t* data, size_t& received);
  // The same for readers that need whole sub-blocks: returns the length, or 0 at the
  // terminator or the end of the data; a sub-block cut short raises GIFException
  // "Premature end of data".
  int NextWhole(uint8_t* data);
  // Skips the sub-blocks not read yet, up to and including the terminator (or to the end of
  // the data). Nothing when the terminator or the end has been reached already.
  void SkipRest();
  // The terminator has been read, or the data ended.
  bool Finished() const { return finished_; }

  // The data bytes present in the run of sub-blocks that starts at the stream's position (up
  // to the terminator or the end of the data), without reading them: lengths are read and
  // the data seeked over. The stream is left where it was.
  static uint64_t CountDataBytes(TStream& stream);

 private:
  TStream& stream_;
  bool finished_ = false;
};

}  // namespace kestrune
