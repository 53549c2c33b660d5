// SPDX-License-Identifier: MIT
#include "formats/png/PngPortrait.h"

#include <cstring>
#include <utility>

#include <png.h>

#include "formats/png/PngExif.h"
#include "platform/Exceptions.h"

namespace kestrune {

bool ReadPngHeaderSize(TStream& stream, uint32_t& width, uint32_t& height) {
  uint8_t header[24];
  if (stream.ReadUpTo(header, 8) != 8 || std::memcmp(header, kPngSignature, 8) != 0) return false;
  if (stream.ReadUpTo(header + 8, 16) != 16) return false;
  width = png_get_uint_32(header + 16);
  height = png_get_uint_32(header + 20);
  return true;
}

std::unique_ptr<TFileStream> OpenPortraitPng(const std::string& path, int* exif_orientation) {
  // A file that cannot be opened (missing, unreadable, a folder) is no PNG to this test.
  std::unique_ptr<TFileStream> stream;
  try {
    stream = std::make_unique<TFileStream>(path);
  } catch (const EFOpenError&) {
    return nullptr;
  }
  uint32_t width = 0, height = 0;
  if (!ReadPngHeaderSize(*stream, width, height)) return nullptr;
  if (exif_orientation) {
    stream->SetPosition(0);
    *exif_orientation = ReadPngExifOrientation(*stream);
    if (*exif_orientation >= 5) std::swap(width, height);
  }
  if (width >= height) return nullptr;
  stream->SetPosition(0);
  return stream;
}

}  // namespace kestrune
