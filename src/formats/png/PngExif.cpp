// SPDX-License-Identifier: MIT
#include "formats/png/PngExif.h"

#include <cstring>
#include <vector>

#include "formats/metadata/Exif.h"
#include "formats/png/PngChunkWalk.h"

namespace kestrune {

std::vector<uint8_t> ReadPngExif(TStream& stream) {
  std::vector<uint8_t> exif;
  // The walk starts at the stream's current position, which must be the signature.
  WalkPngChunks(stream, [&](const TPngChunkHead& chunk) {
    // Only the chunks before the image data count, and only whole ones.
    if (chunk.Is("IDAT") || chunk.Is("IEND") || !chunk.Whole) return false;
    if (!chunk.Is("eXIf")) return true;
    // An oversized chunk ends the search and leaves `exif` empty.
    if (chunk.Length > kMaxPngExifBytes) return false;
    std::vector<uint8_t> data(chunk.Length);
    stream.SetPosition(chunk.DataAt());
    // A short read ends the search and also leaves `exif` empty.
    if (stream.ReadUpTo(data.data(), chunk.Length) != chunk.Length) return false;
    static constexpr uint8_t kExifHeader[6] = {'E', 'x', 'i', 'f', 0, 0};
    if (data.size() >= 6 && std::memcmp(data.data(), kExifHeader, 6) == 0)
      data.erase(data.begin(), data.begin() + 6);
    exif = std::move(data);
    // Only the first eXIf chunk counts; finding it ends the walk.
    return false;
  });
  return exif;
}

int ReadPngExifOrientation(TStream& stream) {
  // An empty vector stands for a file with no usable eXIf chunk before its image data.
  return TExif(ReadPngExif(stream)).Orientation();
}

}  // namespace kestrune
