// SPDX-License-Identifier: MIT
#include "formats/png/PngChunkWalk.h"

#include <algorithm>

#include <png.h>

namespace kestrune {

void WalkPngChunks(TStream& stream, const std::function<bool(const TPngChunkHead&)>& visit) {
  const int64_t end = stream.Size();
  // The first header is read 8 bytes past the starting position, and the loop ends once fewer than
  // 8 header bytes remain.
  for (int64_t at = stream.Position() + 8; at + 8 <= end;) {  // past the signature
    uint8_t head[8];
    // The position is set again on every step, because `visit` may have moved it.
    stream.SetPosition(at);
    if (stream.ReadUpTo(head, sizeof head) != sizeof head) return;
    TPngChunkHead chunk;
    chunk.At = at;
    chunk.Length = png_get_uint_32(head);
    std::memcpy(chunk.Type, head + 4, 4);
    // A chunk is its length, type, data and CRC.
    const int64_t next = at + 12 + int64_t{chunk.Length};
    chunk.Whole = next <= end;
    chunk.DataPresent =
        static_cast<uint32_t>(std::min<int64_t>(chunk.Length, end - chunk.DataAt()));
    // A chunk that is cut short is still visited, and then the walk ends.
    if (!visit(chunk) || !chunk.Whole) return;
    at = next;
  }
}

}  // namespace kestrune
