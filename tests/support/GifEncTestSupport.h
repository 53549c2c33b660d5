// SPDX-License-Identifier: MIT
// Helpers of the GIF encoder and writer suites: running an encoder into memory, taking image
// data apart (sub-blocks, then codes as a standard decoder reads them), test rasters, and a
// stream that accepts only part of a write.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "GifTestSupport.h"
#include "gif/GIFImage.h"
#include "gif/GIFLZWEncoder.h"
#include "gif/GIFRLEEncoder.h"

namespace kestrune::test {

// The encoder's whole output: code size byte, sub-blocks, terminator.
template <typename Encoder>
Bytes EncodeWith(int color_bits, int width, int height, const Bytes& raster, int color_limit,
                 bool interlaced = false) {
  TMemoryStream stream;
  Encoder encoder;
  encoder.Encode(stream, color_bits, width, height, interlaced,
                 raster.empty() ? nullptr : raster.data(), color_limit);
  return stream.Bytes();
}

// Image data taken apart: the code size byte, the sub-block lengths in order, the data
// joined, and whether a terminator closed it right at the end of the bytes.
struct ImageDataParts {
  int code_size = -1;
  std::vector<int> block_lengths;
  Bytes data;
  bool terminated = false;
};

inline ImageDataParts SplitImageData(const Bytes& bytes, size_t at = 0) {
  ImageDataParts parts;
  if (at >= bytes.size()) return parts;
  parts.code_size = bytes[at++];
  while (at < bytes.size()) {
    const int n = bytes[at++];
    if (n == 0) {
      parts.terminated = at == bytes.size();
      break;
    }
    parts.block_lengths.push_back(n);
    parts.data.insert(parts.data.end(), bytes.begin() + static_cast<long>(at),
                      bytes.begin() + static_cast<long>(std::min(bytes.size(), at + n)));
    at += n;
  }
  return parts;
}

struct CodeAt {
  int code;
  int width;
};

// The codes as a standard GIF decoder reads them: width code size + 1 after a clear, every
// code after the first adds a string, and the width grows when the next string number
// reaches 2^width (at most 12 bits). Stops after the end code or when the bits run out.
inline std::vector<CodeAt> ListCodes(int code_size, const Bytes& data) {
  std::vector<CodeAt> codes;
  const int clear = 1 << code_size;
  int width = code_size + 1;
  int next = clear + 2;
  bool first = true;
  size_t bit = 0;
  while (bit + static_cast<size_t>(width) <= data.size() * 8) {
    int code = 0;
    for (int i = 0; i < width; ++i, ++bit) code |= ((data[bit / 8] >> (bit % 8)) & 1) << i;
    codes.push_back({code, width});
    if (code == clear) {
      width = code_size + 1;
      next = clear + 2;
      first = true;
      continue;
    }
    if (code == clear + 1) break;
    if (!first && next < 4096) {
      ++next;
      if (next == (1 << width) && width < 12) ++width;
    }
    first = false;
  }
  return codes;
}

// Uniform random indexes below `colors`.
inline Bytes RandomRaster(int width, int height, int colors, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes raster(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (uint8_t& p : raster) p = static_cast<uint8_t>(rng() % static_cast<uint32_t>(colors));
  return raster;
}

// A photo-like picture on the 6 x 6 x 6 colour cube: smooth gradients, a few shapes and a
// little noise, so that runs and repeated strings of every length occur. Indexes are
// folded below `colors` for smaller tables.
inline Bytes PhotoRaster(int width, int height, int colors, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes raster(static_cast<size_t>(width) * static_cast<size_t>(height));
  const double cx = width * 0.6, cy = height * 0.4, r2 = (width * height) / 9.0 + 1;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      int red = 255 * x / (width > 1 ? width - 1 : 1);
      int green = 255 * y / (height > 1 ? height - 1 : 1);
      int blue = ((x - cx) * (x - cx) + (y - cy) * (y - cy) < r2) ? 230 : 40;
      const int noise = static_cast<int>(rng() % 21) - 10;
      auto level = [noise](int v) { return std::clamp((v + noise + 25) / 51, 0, 5); };
      int index = level(red) * 36 + level(green) * 6 + level(blue);
      raster[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(index % colors);
    }
  }
  return raster;
}

// Accepts at most `room` more bytes in all, then writes short.
class ShortWriteStream : public TMemoryStream {
 public:
  explicit ShortWriteStream(size_t room) : room_(room) {}
  size_t Write(const void* buffer, size_t count) override {
    const size_t n = std::min(count, room_);
    room_ -= n;
    return TMemoryStream::Write(buffer, n);
  }

 private:
  size_t room_;
};

}  // namespace kestrune::test
