#include "gif/GIFStreamIO.h"

#include <cstring>

#include "gif/GIFException.h"
#include "gif/GIFMessages.h"

namespace kestrune {

void RaiseGifError(const std::string& message) {
  throw GIFException(message);
}

void ReadExact(TStream& stream, void* buffer, size_t count) {
  if (stream.Read(buffer, count) != count) RaiseGifError(gif::kPrematureEndText);
}

bool ReadOneByte(TStream& stream, uint8_t* byte) {
  return stream.Read(byte, 1) == 1;
}

void ReadTextBlocks(TStream& stream, TStringList& lines) {
  lines.clear();
  uint8_t length = 0;
  uint8_t block[255];
  while (ReadOneByte(stream, &length) && length != 0) {
    ReadExact(stream, block, length);
    const void* zero = std::memchr(block, 0, length);
    size_t used = zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - block) : length;
    lines.emplace_back(reinterpret_cast<const char*>(block), used);
  }
}

void SkipDataBlocks(TStream& stream) {
  uint8_t length = 0;
  while (ReadOneByte(stream, &length) && length != 0) stream.Seek(length, TSeekOrigin::soCurrent);
}

int BitsForColors(int count) {
  if (count <= 0) return 0;
  int bits = 1;
  while ((1 << bits) < count) ++bits;
  return bits;
}

}  // namespace kestrune
