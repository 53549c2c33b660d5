// SPDX-License-Identifier: MIT
#include "formats/png/PngExif.h"

#include <cstring>
#include <vector>

#include <png.h>

#include "formats/metadata/Exif.h"

namespace kestrune {

int ReadPngExifOrientation(TStream& stream) {
  const int64_t size = stream.Size();
  int64_t at = stream.Position() + 8;  // past the signature
  uint8_t head[8];
  while (at + 12 <= size) {
    stream.SetPosition(at);
    if (stream.ReadUpTo(head, 8) != 8) return 1;
    const uint32_t length = png_get_uint_32(head);
    if (std::memcmp(head + 4, "IDAT", 4) == 0 || std::memcmp(head + 4, "IEND", 4) == 0) return 1;
    // A chunk is its length, type, data and CRC; one that runs past the end ends the walk.
    const int64_t next = at + 12 + int64_t{length};
    if (next > size) return 1;
    if (std::memcmp(head + 4, "eXIf", 4) == 0) {
      if (length > kMaxPngExifBytes) return 1;
      std::vector<uint8_t> data(length);
      if (stream.ReadUpTo(data.data(), length) != length) return 1;
      static constexpr uint8_t kExifHeader[6] = {'E', 'x', 'i', 'f', 0, 0};
      if (data.size() >= 6 && std::memcmp(data.data(), kExifHeader, 6) == 0)
        data.erase(data.begin(), data.begin() + 6);
      return TExif(std::move(data)).Orientation();
    }
    at = next;
  }
  return 1;
}

}  // namespace kestrune
