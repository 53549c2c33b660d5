// SPDX-License-Identifier: MIT
#include "PngTestSupport.h"

#include <zlib.h>

#include <cstring>
#include <sstream>

#include "TestSupport.h"
#include "formats/png/PngReader.h"

namespace kestrune::test::png {

// Supplies helpers for the PNG suites: ImageMagick decodes files into RGBA bytes, bitmaps are
// turned into the same RGBA form, and the two can be turned a quarter and compared pixel by pixel.
// Also builds chunks and header-only files by hand. Reduce16 rounds to the nearest value: 128
// gives 0, 129 gives 1, and 65535 gives 255.
uint8_t Reduce16(unsigned v) {
  return static_cast<uint8_t>((v * 255 + 32767) / 65535);
}

// ImageMagick's reading of each file (one process for all), at 16 bits a sample and then
// reduced to 8. The colour space is declared sRGB so that ImageMagick hands over the stored
// samples instead of converting a file with gAMA 1.0 from linear light.
std::vector<TRgba> DecodeWithImageMagick(const std::vector<std::string>& paths) {
  TempDir scratch;
  std::string command = ImageMagick();
  // "[0]" asks for only the first image of each file.
  for (const std::string& path : paths) command += " " + ShellQuote(path + "[0]");
  // +adjoin writes each image to its own file, numbered from 0 by %d. The info: output prints one
  // "width height" line per image, in the same order.
  command += " -set colorspace sRGB -depth 16 -endian MSB +adjoin -write rgba:" +
             ShellQuote(scratch / "%d.rgba") + " -format '%w %h\\n' info:";
  std::string sizes;
  std::vector<TRgba> pictures(paths.size());
  // If the command fails, every picture stays 0 x 0.
  if (test::RunCommand(command, &sizes) != 0) return pictures;
  std::istringstream lines(sizes);
  for (size_t i = 0; i < paths.size(); ++i) {
    TRgba& picture = pictures[i];
    // Stops at the first missing size line, and the remaining pictures stay 0 x 0.
    if (!(lines >> picture.Width >> picture.Height)) break;
    const std::vector<uint8_t> wide = test::ReadFileBytes(scratch / (std::to_string(i) + ".rgba"));
    // Each big-endian 16-bit sample is reduced to one byte.
    for (size_t j = 0; j + 1 < wide.size(); j += 2)
      picture.Bytes.push_back(Reduce16(wide[j] << 8 | wide[j + 1]));
  }
  return pictures;
}

TRgba FromBitmap(const TBitmap& bitmap) {
  TRgba picture{bitmap.Width(), bitmap.Height(), {}};
  for (int y = 0; y < bitmap.Height(); ++y) {
    const uint8_t* p = bitmap.ScanLine(y);
    // Assumes 4 bytes a pixel and reorders blue, green, red, alpha to red, green, blue, alpha.
    for (int x = 0; x < bitmap.Width(); ++x, p += 4)
      picture.Bytes.insert(picture.Bytes.end(), {p[2], p[1], p[0], p[3]});
  }
  return picture;
}

TRgba Turned(const TRgba& in, bool clockwise) {
  TRgba out{in.Height, in.Width, std::vector<uint8_t>(in.Bytes.size())};
  for (int r = 0; r < in.Height; ++r)
    for (int c = 0; c < in.Width; ++c) {
      // The same mapping as a quarter turn of row r and column c, moving whole 4-byte pixels.
      const int x = clockwise ? in.Height - 1 - r : r, y = clockwise ? c : in.Width - 1 - c;
      std::memcpy(&out.Bytes[4 * (static_cast<size_t>(y) * out.Width + x)],
                  &in.Bytes[4 * (static_cast<size_t>(r) * in.Width + c)], 4);
    }
  return out;
}

std::string FirstDifference(const TRgba& a, const TRgba& b) {
  if (a.Width != b.Width || a.Height != b.Height)
    return "size " + std::to_string(a.Width) + "x" + std::to_string(a.Height) + " vs " +
           std::to_string(b.Width) + "x" + std::to_string(b.Height);
  if (a.Bytes.size() != b.Bytes.size()) return "byte count differs";
  // Byte index i is pixel i / 4. With width 10, i 93 is pixel 3,2, channel 1.
  for (size_t i = 0; i < a.Bytes.size(); ++i)
    if (a.Bytes[i] != b.Bytes[i])
      return "pixel " + std::to_string(i / 4 % a.Width) + "," + std::to_string(i / 4 / a.Width) +
             " channel " + std::to_string(i % 4) + ": " + std::to_string(a.Bytes[i]) + " vs " +
             std::to_string(b.Bytes[i]);
  return "";
}

void ReadFile(const std::string& path, TBitmap& bitmap, TPngColourChunks* chunks) {
  TFileStream in(path);
  ReadPng(in, bitmap, chunks);
}

std::vector<uint8_t> Chunk(const char* type, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> out;
  auto put32 = [&](uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
  };
  put32(static_cast<uint32_t>(data.size()));
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  // The CRC covers type and data, which is why the 4-byte length at the start is skipped.
  put32(static_cast<uint32_t>(crc32(0, out.data() + 4, static_cast<uInt>(data.size() + 4))));
  return out;
}

std::vector<uint8_t> HeaderOnlyPng(uint32_t width, uint32_t height) {
  std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  std::vector<uint8_t> ihdr;
  for (uint32_t v : {width, height})
    for (int shift = 24; shift >= 0; shift -= 8) ihdr.push_back(static_cast<uint8_t>(v >> shift));
  // Bit depth 8, colour type 2 (RGB), compression, filter and interlace all 0.
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
  const std::vector<uint8_t> chunk = Chunk("IHDR", ihdr);
  file.insert(file.end(), chunk.begin(), chunk.end());
  return file;
}

void Fill(TBitmap& bitmap, int width, int height, const std::vector<uint32_t>& bgra) {
  bitmap.Allocate32(width, height);
  for (int y = 0; y < height; ++y)
    std::memcpy(bitmap.ScanLine(y), &bgra[static_cast<size_t>(y) * width], 4 * width);
}

std::string BaseName(const std::string& path) {
  // With no '/', npos + 1 wraps to 0 and the whole string is returned.
  return path.substr(path.find_last_of('/') + 1);
}

}  // namespace kestrune::test::png
