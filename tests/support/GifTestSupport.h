// SPDX-License-Identifier: MIT
// Helpers of the GIF suites: a warning recorder, and a builder for tiny GIF byte streams.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "PieceStream.h"
#include "gif/GIFImage.h"

namespace kestrune::test {

// Installs itself as the image's warning handler and keeps the messages in order.
struct WarningRecorder {
  std::vector<std::string> messages;
  explicit WarningRecorder(TGIFImage& image) {
    image.WarningHandler = [this](const void*, int severity, const std::string& text) {
      EXPECT_EQ(severity, 1);
      messages.push_back(text);
    };
  }
};

using Bytes = std::vector<uint8_t>;

inline Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// "GIF89a" and a Logical Screen Descriptor of width x height with a global table of
// 2 << size_code entries (none when size_code < 0), entry i = (i, i, i) scaled by 85.
inline Bytes Header(int width, int height, int size_code = 0) {
  Bytes b = {'G',
             'I',
             'F',
             '8',
             '9',
             'a',
             static_cast<uint8_t>(width),
             static_cast<uint8_t>(width >> 8),
             static_cast<uint8_t>(height),
             static_cast<uint8_t>(height >> 8),
             static_cast<uint8_t>(size_code >= 0 ? 0x80 | size_code : 0),
             0,
             0};
  if (size_code >= 0)
    for (int i = 0; i < (2 << size_code); ++i)
      for (int c = 0; c < 3; ++c) b.push_back(static_cast<uint8_t>(i * 85));
  return b;
}

// The table size code (bits 2-0 of the flags) of a table with `count` colours.
inline int BitsForColorsCode(int count) {
  int code = 0;
  while ((2 << code) < count) ++code;
  return code;
}

// An Image Descriptor: 0x2C, left, top, width, height (16-bit little-endian), flags.
inline Bytes Descriptor(int left, int top, int width, int height, uint8_t flags = 0) {
  auto le = [](int v) { return Bytes{static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}; };
  return Cat({{0x2C}, le(left), le(top), le(width), le(height), {flags}});
}

// LZW codes packed least significant bit first, each with its own width.
struct CodePacker {
  Bytes bytes;
  uint32_t acc = 0;
  int bits = 0;
  CodePacker& Put(int code, int width) {
    acc |= static_cast<uint32_t>(code) << bits;
    bits += width;
    while (bits >= 8) {
      bytes.push_back(static_cast<uint8_t>(acc));
      acc >>= 8;
      bits -= 8;
    }
    return *this;
  }
  Bytes Finish() {
    if (bits > 0) bytes.push_back(static_cast<uint8_t>(acc));
    bits = 0;
    acc = 0;
    return bytes;
  }
};

// Image data: the minimum code size, the data cut into sub-blocks of at most 255 bytes,
// and the block terminator (left off when `terminate` is false).
inline Bytes ImageData(int min_code_size, const Bytes& data, bool terminate = true) {
  Bytes b = {static_cast<uint8_t>(min_code_size)};
  for (size_t i = 0; i < data.size(); i += 255) {
    size_t n = std::min<size_t>(255, data.size() - i);
    b.push_back(static_cast<uint8_t>(n));
    b.insert(b.end(), data.begin() + static_cast<long>(i), data.begin() + static_cast<long>(i + n));
  }
  if (terminate) b.push_back(0);
  return b;
}

// Uncompressed LZW of a few pixels at minimum code size 2..8: a clear code before every
// pixel keeps the width at min_code_size + 1, then the end code.
inline Bytes LiteralData(int min_code_size, const Bytes& pixels) {
  CodePacker p;
  int clear = 1 << min_code_size;
  for (uint8_t px : pixels) p.Put(clear, min_code_size + 1).Put(px, min_code_size + 1);
  p.Put(clear + 1, min_code_size + 1);
  return ImageData(min_code_size, p.Finish());
}

}  // namespace kestrune::test
