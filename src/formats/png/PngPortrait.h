// SPDX-License-Identifier: MIT
// The PNG side of the job's ".png" branch: the picture's size as it is shown, before it is
// decoded.
//
//   TFileStream in("/pics/a.png");
//   TShownPicture shown;
//   if (ReadPngAsShown(in, auto_orient, shown) && shown.Portrait()) {
//     TPngReader reader(in);  /* decode, turn and write */
//   } else { /* copy the file byte for byte */ }
//
// The header test reads only the first 24 bytes: the 8-byte PNG signature and the IHDR
// width and height, 4-byte big-endian numbers at offsets 16 and 20. Nothing else is
// checked before the decode but, when asked, the EXIF orientation.
#pragma once

#include <cstdint>

#include "picture/ShownPicture.h"
#include "platform/Streams.h"

namespace kestrune {

inline constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// Reads the signature and the header's width and height from the stream's start. False
// when the stream does not start with the signature or ends before offset 24.
bool ReadPngHeaderSize(TStream& stream, uint32_t& width, uint32_t& height);

// The picture whose signature starts at the stream's current position, as it is shown: its
// header's width and height, and with `auto_orient` its EXIF orientation (1 to 8, see
// ReadPngExifOrientation) applied, so that orientations 5 to 8 swap the sizes. False when the
// stream does not start with the signature or ends before its sizes. The stream is put back
// where it was.
bool ReadPngAsShown(TStream& stream, bool auto_orient, TShownPicture& shown);

// The probe of a PNG file: its header's size and its eXIf orientation (ReadPngExifOrientation),
// read from the stream's position, which is put back. False when the stream does not start
// with the signature or ends before its sizes: such a file is not taken for a PNG. An error
// reading the orientation is raised when `orientation_needed`, and otherwise leaves it 1.
bool ProbePng(TStream& stream, TPictureProbe& probe, bool orientation_needed);

}  // namespace kestrune
