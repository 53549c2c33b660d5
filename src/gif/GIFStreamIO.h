// SPDX-License-Identifier: MIT
// Byte-level helpers both sides of the codec use, and BitsForColors.
//
//   ReadExact(stream, buffer, n)    n bytes or GIFException "Premature end of data"
//   ReadOneByte(stream, &byte)      false when the data ended
//   ReadTextBlocks(stream, lines)   data sub-blocks up to the terminator, one line each,
//                                   cut at the first zero byte (each line charged to an
//                                   optional budget before it is held)
//   WriteTextBlocks(stream, lines)  the lines as data sub-blocks, then the terminator
//
// Reads follow the stream contract of Streams.h: they ask until they have what they need,
// so a stream that hands out a few bytes at a time reads like any other; only the end of
// the data is a short read, and a read error passes as EReadError.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "picture/PixelLimits.h"
#include "platform/Streams.h"

namespace kestrune {

using TStringList = std::vector<std::string>;

inline constexpr uint8_t kExtensionIntroducer = 0x21;
inline constexpr uint8_t kImageSeparator = 0x2C;
inline constexpr uint8_t kTrailerByte = 0x3B;
inline constexpr uint8_t kBlockTerminator = 0;

void ReadExact(TStream& stream, void* buffer, size_t count);
inline bool ReadOneByte(TStream& stream, uint8_t* byte) {
  return stream.ReadUpTo(byte, 1) == 1;
}
void ReadTextBlocks(TStream& stream, TStringList& lines, TFramesMemory* kept = nullptr);
// What a line of `length` bytes costs held in a TStringList: its string and, for the
// list's growth, a second one, and a heap buffer with its bookkeeping for a line too long
// for the string itself.
uint64_t HeldLineBytes(size_t length);
// The lines cut into sub-blocks of at most 255 bytes, then the block terminator. An empty
// line writes nothing; lines get no separator. Plain (unchecked) writes.
void WriteTextBlocks(TStream& stream, const TStringList& lines);
// One byte and a 16-bit little-endian value through the plain (unchecked) write.
void PutByte(TStream& stream, uint8_t byte);
void PutLE16(TStream& stream, uint16_t value);
// Moves back over the byte just read.
inline void StepBack(TStream& stream) {
  stream.Seek(-1, TSeekOrigin::soCurrent);
}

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
