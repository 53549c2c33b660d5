// SPDX-License-Identifier: MIT
// The PNG side of the job's ".png" branch: is this a portrait PNG, and if so, the file
// opened for its reader.
//
//   if (std::unique_ptr<TFileStream> in = OpenPortraitPng("/pics/a.png")) {
//     TPngReader reader(*in);  /* decode, turn and write */
//   } else { /* copy the file byte for byte */ }
//
// The header test reads only the first 24 bytes: the 8-byte PNG signature and the IHDR
// width and height, 4-byte big-endian numbers at offsets 16 and 20. Nothing else is
// checked before the decode.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/Streams.h"

namespace kestrune {

inline constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// Reads the signature and the header's width and height from the stream's start. False
// when the stream does not start with the signature or ends before offset 24.
bool ReadPngHeaderSize(TStream& stream, uint32_t& width, uint32_t& height);

// The file opened and at its start, when it opens, carries the signature and its header
// says width < height; null otherwise (a file that cannot be opened, is no PNG, is cut short
// before its sizes, or is not portrait). With `exif_orientation`, the file's EXIF
// orientation is read as well (1 to 8, see ReadPngExifOrientation) and the test looks at the
// picture as it is shown: orientations 5 to 8 show it on its side, so its sizes swap.
std::unique_ptr<TFileStream> OpenPortraitPng(const std::string& path,
                                             int* exif_orientation = nullptr);

}  // namespace kestrune
