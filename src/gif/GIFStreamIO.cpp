// SPDX-License-Identifier: MIT
#include "gif/GIFStreamIO.h"

#include <algorithm>
#include <cstring>

#include "gif/GIFException.h"
#include "gif/GIFMessages.h"
#include "gif/GIFSubBlockReader.h"

namespace kestrune {

void ReadExact(TStream& stream, void* buffer, size_t count) {
  // ReadUpTo keeps asking until it has count bytes or the data ends, so a short count means the
  // end of the data.
  if (stream.ReadUpTo(buffer, count) != count) RaiseGifError(gif::kPrematureEndText);
}

uint64_t HeldLineBytes(size_t length) {
  // in_place is the capacity an empty string holds without a heap buffer; a longer line of 40
  // bytes adds 40 + 1 + 16 = 57.
  static const size_t in_place = std::string().capacity();
  return 2 * sizeof(std::string) + (length > in_place ? length + 1 + 16 : 0);
}

void ReadTextBlocks(TStream& stream, TStringList& lines, TFramesMemory* kept) {
  lines.clear();
  TGIFSubBlockReader blocks(stream);
  uint8_t block[TGIFSubBlockReader::kMaxBlockSize];
  while (const int length = blocks.NextWhole(block)) {
    const size_t used = std::find(block, block + length, 0) - block;
    if (kept) kept->Take(HeldLineBytes(used));
    lines.emplace_back(reinterpret_cast<const char*>(block), used);
  }
}

void WriteTextBlocks(TStream& stream, const TStringList& lines) {
  for (const std::string& line : lines) {
    // A 300-byte line becomes blocks of 255 and 45 bytes.
    for (size_t at = 0; at < line.size(); at += 255) {
      const size_t n = std::min<size_t>(255, line.size() - at);
      PutByte(stream, static_cast<uint8_t>(n));
      stream.Write(line.data() + at, n);
    }
  }
  PutByte(stream, kBlockTerminator);
}

void PutByte(TStream& stream, uint8_t byte) {
  stream.Write(&byte, 1);
}

void PutLE16(TStream& stream, uint16_t value) {
  uint8_t bytes[2];
  SetLE16(bytes, value);
  stream.Write(bytes, 2);
}

// A count of 2 needs 1 bit, 3 needs 2, 256 needs 8 and 257 needs 9.
int BitsForColors(int count) {
  if (count <= 0) return 0;
  int bits = 1;
  while ((1 << bits) < count) ++bits;
  return bits;
}

}  // namespace kestrune
