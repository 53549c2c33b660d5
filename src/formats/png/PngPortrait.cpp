// SPDX-License-Identifier: MIT
#include "formats/png/PngPortrait.h"

#include <cstring>

#include <png.h>

#include "formats/png/PngExif.h"

namespace kestrune {

bool ReadPngHeaderSize(TStream& stream, uint32_t& width, uint32_t& height) {
  uint8_t header[24];
  // A stream shorter than 8 bytes or with another signature is refused before more is read.
  if (stream.ReadUpTo(header, 8) != 8 || std::memcmp(header, kPngSignature, 8) != 0) return false;
  if (stream.ReadUpTo(header + 8, 16) != 16) return false;
  // png_get_uint_32 reads the 4 bytes big-endian.
  width = png_get_uint_32(header + 16);
  height = png_get_uint_32(header + 20);
  return true;
}

bool ReadPngAsShown(TStream& stream, bool auto_orient, TShownPicture& shown) {
  // Both the header read and the EXIF read move the stream, so the start is kept to put it back.
  const int64_t start = stream.Position();
  uint32_t width = 0, height = 0;
  const bool read = ReadPngHeaderSize(stream, width, height);
  int exif_orientation = 1;
  if (read && auto_orient) {
    // The orientation is read from the signature, not from byte 24, where the header read left the
    // stream.
    stream.SetPosition(start);
    exif_orientation = ReadPngExifOrientation(stream);
  }
  stream.SetPosition(start);
  // On a refused header, `shown` is left as the caller gave it.
  if (read) shown = AsShown(width, height, exif_orientation);
  return read;
}

bool ProbePng(TStream& stream, TPictureProbe& probe, bool orientation_needed) {
  const int64_t start = stream.Position();
  uint32_t width = 0, height = 0;
  const bool read = ReadPngHeaderSize(stream, width, height);
  if (read) {
    // The probe is filled before the orientation is read, so a swallowed error keeps the
    // orientation given here.
    probe = TPictureProbe{width, height, 1, true};
    stream.SetPosition(start);
    try {
      probe.Orientation = ReadPngExifOrientation(stream);
    } catch (...) {
      // Otherwise the error is dropped and the file still counts as a PNG with its header's size.
      if (orientation_needed) throw;
    }
  }
  stream.SetPosition(start);
  return read;
}

}  // namespace kestrune
