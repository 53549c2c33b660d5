// Byte-level helpers every GIF block reader uses, and BitsForColors.
//
//   ReadExact(stream, buffer, n)   n bytes or GIFException "Premature end of data"
//   ReadOneByte(stream, &byte)     false when the stream had no byte left
//   ReadTextBlocks(stream, lines)  data sub-blocks up to the terminator, one line each,
//                                  cut at the first zero byte
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Streams.h"

namespace kestrune {

using TStringList = std::vector<std::string>;

void ReadExact(TStream& stream, void* buffer, size_t count);
bool ReadOneByte(TStream& stream, uint8_t* byte);
void ReadTextBlocks(TStream& stream, TStringList& lines);
// Skips data sub-blocks up to and including the terminator (or the end of the stream).
void SkipDataBlocks(TStream& stream);

// 0 for 0, else the smallest b >= 1 with 2^b >= n.
int BitsForColors(int count);

// Little-endian field access for the records held byte for byte as stored.
inline uint16_t GetLE16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}
inline void SetLE16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace kestrune
