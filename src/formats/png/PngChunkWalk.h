// SPDX-License-Identifier: MIT
// The chunk list of a PNG file, walked by the chunks' lengths without reading their data:
// each chunk's header (length and type) is read and the walk seeks past its data and CRC.
//
//   WalkPngChunks(stream, [&](const TPngChunkHead& chunk) {
//     if (chunk.Is("IDAT")) image_data += chunk.DataPresent;
//     return !chunk.Is("IEND");   // false ends the walk
//   });
//
// Any bytes are safe: the walk never reads past the end of the stream, a length that runs
// past it is reported as such (DataPresent says what is there) and ends the walk, and every
// step moves at least the 12 bytes of a chunk's frame, so a walk costs at most one header
// read for every 12 bytes of the file.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>

#include "platform/Streams.h"

namespace kestrune {

struct TPngChunkHead {
  int64_t At = 0;       // where the chunk starts in the stream (its length field)
  uint32_t Length = 0;  // the data's length, as the chunk says
  char Type[4] = {};
  // Bytes of the data the stream holds: Length, or fewer when the stream ends first.
  uint32_t DataPresent = 0;
  // The data and its CRC lie within the stream.
  bool Whole = false;

  bool Is(const char (&type)[5]) const { return std::memcmp(Type, type, 4) == 0; }
  int64_t DataAt() const { return At + 8; }
};

// Calls `visit` for each chunk from the stream's current position, which must be the
// signature (the signature itself is not checked), in file order, until `visit` returns
// false, a chunk runs past the end of the stream (after visiting it), or fewer than a
// chunk header's 8 bytes remain. The stream's position afterwards is unspecified, also while
// `visit` runs: a visitor may read the chunk's data from DataAt().
void WalkPngChunks(TStream& stream, const std::function<bool(const TPngChunkHead&)>& visit);

}  // namespace kestrune
