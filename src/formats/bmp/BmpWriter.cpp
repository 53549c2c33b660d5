// SPDX-License-Identifier: MIT
#include "formats/bmp/BmpWriter.h"

#include <cstring>
#include <vector>

#include "platform/FileCreateStream.h"

namespace kestrune {

namespace {

// Stores the value low byte first, as BMP headers are little-endian: 0x1234 is written as 34 12.
void Put16(uint8_t* at, uint16_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
}

// Byte i takes bits 8i to 8i+7, so 54 is written as 36 00 00 00.
void Put32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

// A bitmap that reports 0 bits per pixel is written as 32-bit. Colour table entries are counted
// only for depths of 8 or less.
void WriteBmp(const TBitmap& bitmap, TStream& stream) {
  const int bits = bitmap.BitsPerPixel() ? bitmap.BitsPerPixel() : 32;
  const size_t row_bytes = RowBytesFor(bitmap.Width(), bits);
  const size_t image_size = row_bytes * static_cast<size_t>(bitmap.Height());
  const bool indexed = bits <= 8;
  const size_t colors = indexed ? bitmap.ColorTable().size() : 0;
  const size_t table_bytes = 4 * colors;

  // The rest of the array starts zeroed, so the reserved words, compression (none), resolutions
  // and important-colour count are all 0.
  uint8_t header[54] = {'B', 'M'};
  // For an 8-bit picture with 256 colours, the file size is 54 + 1024 + image bytes, and the
  // pixels begin at offset 1078.
  Put32(header + 2, static_cast<uint32_t>(54 + table_bytes + image_size));
  Put32(header + 10, static_cast<uint32_t>(54 + table_bytes));
  Put32(header + 14, 40);
  Put32(header + 18, static_cast<uint32_t>(bitmap.Width()));
  // A positive height marks the rows as stored bottom-up.
  Put32(header + 22, static_cast<uint32_t>(bitmap.Height()));
  Put16(header + 26, 1);
  Put16(header + 28, static_cast<uint16_t>(bits));
  Put32(header + 34, static_cast<uint32_t>(image_size));
  Put32(header + 46, static_cast<uint32_t>(colors));
  stream.WriteBuffer(header, sizeof header);

  if (colors) {
    // The vector starts zeroed, so each entry's fourth byte is 0.
    std::vector<uint8_t> table(table_bytes);
    for (size_t i = 0; i < colors; ++i) {
      const TRGBQuad& q = bitmap.ColorTable()[i];
      table[4 * i] = q.rgbBlue;
      table[4 * i + 1] = q.rgbGreen;
      table[4 * i + 2] = q.rgbRed;
    }
    stream.WriteBuffer(table.data(), table.size());
  }
  // Rows are stored top row first in memory and bottom row first in the file.
  for (int y = bitmap.Height() - 1; y >= 0; --y) stream.WriteBuffer(bitmap.ScanLine(y), row_bytes);
}

void SaveBmpFile(const TBitmap& bitmap, const std::string& path) {
  TFileCreateStream stream(path);
  WriteBmp(bitmap, stream);
  // Reached only when WriteBmp returns; an exception from it skips the commit.
  stream.Commit();
}

}  // namespace kestrune
