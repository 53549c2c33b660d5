// SPDX-License-Identifier: MIT
// A PNG's eXIf chunk, read for its Orientation tag (and its dates, for --keep-date): the chunks
// before the image data are walked by their lengths (never past the end of the stream), and an eXIf
// chunk of at most kMaxPngExifBytes is read and parsed as EXIF (TIFF) data.
//
//   stream.SetPosition(0);
//   int orientation = ReadPngExifOrientation(stream);  // 1..8; 1 when there is none
#pragma once

#include <cstdint>
#include <vector>

#include "platform/Streams.h"

namespace kestrune {

// EXIF blocks this large are not read; a camera's is a few tens of kilobytes.
inline constexpr uint32_t kMaxPngExifBytes = 1u << 20;

// The EXIF Orientation (1 to 8) of the PNG whose signature starts at the stream's current
// position: 1 when the file has no eXIf chunk before its first IDAT, when that chunk is
// larger than kMaxPngExifBytes or cut short, or when its value is not one of the eight. A
// chunk that starts with the "Exif\0\0" header some writers put there is read after it.
// Leaves the stream at an unspecified position.
int ReadPngExifOrientation(TStream& stream);
// The EXIF (TIFF) data of that chunk, read as ReadPngExifOrientation reads it; empty when
// there is none.
std::vector<uint8_t> ReadPngExif(TStream& stream);

}  // namespace kestrune
