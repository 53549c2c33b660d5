// SPDX-License-Identifier: MIT
// A large frame decoded in two parts on two threads must come out exactly as one decoder
// makes it: the pixels, the warnings in their order, the error, where the stream is left.
// The data are real encoder output (a clear code every few thousand codes), whole, cut and
// damaged, and made-up codes that end right after a clear code ending a sub-block.
#include <string>

#include "GifEncTestSupport.h"
#include "GifTestSupport.h"
#include "PieceStream.h"
#include "TestSupport.h"
#include "gif/GIFException.h"
#include "gif/GIFLZWSplitDecode.h"

namespace kestrune {
namespace {

using test::Bytes;
using test::Cat;

constexpr uint8_t kFill = 3;
constexpr int kWidth = 1024;
constexpr int kHeight = 1100;  // past the size that is split
constexpr size_t kPixels = size_t{kWidth} * kHeight;

struct Decoded {
  Bytes raster;
  std::vector<std::string> warnings;
  std::string error;
  int64_t position = 0;
  TPartsDecoded parts = TPartsDecoded::kNone;
};

// Decodes image data (code size byte, sub-blocks) with one decoder, or first trying the
// two-part decoding as a frame does.
Decoded Decode(const Bytes& data, bool two_parts, size_t piece) {
  test::PieceStream stream(data, piece);
  Decoded out;
  out.raster.assign(kPixels, kFill);
  const int min_code_size = stream.ReadByte();
  auto warn = [&](const char* message) { out.warnings.emplace_back(message); };
  try {
    if (two_parts) {
      out.parts = DecodeInTwoParts(stream, min_code_size, out.raster.data(), kPixels, kFill, warn);
      // Declined: nothing read, nothing written.
      if (out.parts == TPartsDecoded::kNone) {
        EXPECT_EQ(stream.Position(), 1);
      }
    }
    if (out.parts == TPartsDecoded::kNone) {
      TGIFSubBlockReader blocks(stream);
      auto decoder = std::make_unique<TLZWDecoder>(blocks, min_code_size, warn);
      decoder->Decode(out.raster.data(), kWidth, kHeight, false, kFill);
    }
  } catch (const GIFException& e) {
    out.error = e.what();
  }
  out.position = stream.Position();
  return out;
}

TEST(GifSplitDecode, AgreesWithOneDecoder) {
  struct Picture {
    const char* name;
    int color_bits;
    Bytes raster;
  };
  const Picture pictures[] = {
      {"random, 256 colours", 8, test::RandomRaster(kWidth, kHeight, 256, 1)},
      {"random, 4 colours", 2, test::RandomRaster(kWidth, kHeight, 4, 2)},
      {"photo-like, 216 colours", 8, test::PhotoRaster(kWidth, kHeight, 216, 3)},
  };
  for (const Picture& picture : pictures) {
    const Bytes whole = test::EncodeWith<TLZWEncoder>(picture.color_bits, kWidth, kHeight,
                                                      picture.raster, 1 << picture.color_bits);
    auto cut = [&](double kept) {
      return Bytes(whole.begin(), whole.begin() + static_cast<long>(kept * whole.size()));
    };
    // The codes of more rows than the frame has: one decoder reads one code past the
    // frame's pixels and skips the rest.
    const Bytes longer = test::EncodeWith<TLZWEncoder>(
        picture.color_bits, kWidth, kHeight + 64,
        Cat({picture.raster, Bytes(picture.raster.begin(), picture.raster.begin() + 64 * kWidth)}),
        1 << picture.color_bits);
    auto damaged = [&](double at) {
      Bytes bytes = whole;
      for (size_t i = 0; i < 40; ++i) bytes[static_cast<size_t>(at * bytes.size()) + i] ^= 0x5a;
      return bytes;
    };
    struct Case {
      const char* name;
      Bytes data;
      bool splits;  // must be decoded in two parts (else either way)
      size_t piece;
    };
    const Case cases[] = {
        {"whole", whole, true, 0},
        {"whole, read in pieces of 13 bytes", whole, true, 13},
        {"cut in the second part", cut(0.8), true, 0},
        {"codes past the frame's pixels", longer, false, 0},
        {"cut in the first part", cut(0.3), false, 0},
        {"damaged in the second part", damaged(0.8), false, 0},
        {"damaged in the first part", damaged(0.2), false, 0},
    };
    for (const Case& c : cases) {
      const std::string name = std::string(picture.name) + ": " + c.name;
      const Decoded one = Decode(c.data, false, c.piece);
      const Decoded two = Decode(c.data, true, c.piece);
      // (An error hides how the frame was decoded.)
      if (c.splits && two.error.empty()) {
        EXPECT_EQ(two.parts, TPartsDecoded::kTwo) << name;
      }
      EXPECT_TRUE(one.raster == two.raster) << name;
      EXPECT_EQ(one.warnings, two.warnings) << name;
      EXPECT_EQ(one.error, two.error) << name;
      EXPECT_EQ(one.position, two.position) << name;
    }
    // The whole picture comes back.
    EXPECT_TRUE(Decode(whole, true, 0).raster == picture.raster) << picture.name;
  }
}

// Codes of ever longer runs of pixel 0 (each code the entry it makes), then a clear code
// past two thirds of the frame that ends on a byte boundary, which is the end of the last
// sub-block: the terminator follows. One decoder reads the terminator before that clear
// code; a second part starting after it would read it afterwards.
TEST(GifSplitDecode, DataEndingRightAfterAClearCode) {
  test::CodePacker codes;
  codes.Put(256, 9).Put(0, 9);
  int width = 9, next_free = 258;
  size_t pixels = 1, bits = 18;
  for (size_t length = 2; pixels < kPixels * 2 / 3 || (bits + width) % 8 != 0; ++length) {
    codes.Put(next_free, width);
    bits += static_cast<size_t>(width);
    pixels += length;
    if (++next_free == 1 << width) ++width;
  }
  codes.Put(256, width);
  const Bytes data = test::ImageData(8, codes.Finish());
  const Decoded one = Decode(data, false, 0);
  const Decoded two = Decode(data, true, 0);
  EXPECT_TRUE(one.raster == two.raster);
  EXPECT_EQ(one.warnings, two.warnings);
  EXPECT_EQ(one.position, two.position);
}

// Frames below the size worth a second thread and data longer than plain data can be are
// declined; data with no clear code to guess in the middle are decoded by one thread alone.
TEST(GifSplitDecode, WhatIsNotSplit) {
  const Bytes raster = test::RandomRaster(kWidth, kHeight, 256, 4);
  const Bytes data = test::EncodeWith<TLZWEncoder>(8, kWidth, kHeight, raster, 256);
  test::PieceStream stream(data, 0);
  stream.ReadByte();
  Bytes out(kSplitDecodePixels - 1, kFill);
  EXPECT_EQ(DecodeInTwoParts(stream, 8, out.data(), out.size(), kFill, nullptr),
            TPartsDecoded::kNone);
  EXPECT_EQ(stream.Position(), 1);

  // Sub-blocks of zeros after the end code, up to two bytes a pixel: more than a picture
  // takes.
  Bytes padded(data.begin(), data.end() - 1);
  while (padded.size() < 2 * kPixels) {
    padded.push_back(255);
    padded.resize(padded.size() + 255, 0);
  }
  padded.push_back(0);
  const Decoded one_padded = Decode(padded, false, 0);
  const Decoded two_padded = Decode(padded, true, 0);
  EXPECT_EQ(two_padded.parts, TPartsDecoded::kNone);
  EXPECT_TRUE(one_padded.raster == raster);
  EXPECT_EQ(one_padded.position, two_padded.position);

  // One clear code at the start, then pixel codes at nine bits and a full table of them.
  test::CodePacker codes;
  codes.Put(256, 9);
  int width = 9, next_free = 258;
  for (size_t i = 0; i < kPixels; ++i) {
    codes.Put(static_cast<int>(i % 256), width);
    if (i > 0 && next_free < 4096 && ++next_free == 1 << width && width < 12) ++width;
  }
  const Bytes no_clear = test::ImageData(8, codes.Put(257, width).Finish());
  const Decoded one = Decode(no_clear, false, 0);
  const Decoded two = Decode(no_clear, true, 0);
  EXPECT_NE(two.parts, TPartsDecoded::kTwo);
  EXPECT_TRUE(one.raster == two.raster);
  EXPECT_TRUE(one.warnings.empty());

  // Every clear code is followed by one code too few to be taken for the middle of plain
  // data, then an end code: no guess holds, and one decoder stops at the first end code.
  test::CodePacker decoys;
  for (int part = 0; part < 1800; ++part) {
    decoys.Put(256, 9);
    int decoy_width = 9, decoy_free = 258;
    for (int i = 0; i < 511; ++i) {
      decoys.Put(i % 256, decoy_width);
      if (i > 0 && ++decoy_free == 1 << decoy_width) ++decoy_width;
    }
    decoys.Put(257, decoy_width);
  }
  const Bytes decoy_data = test::ImageData(8, decoys.Finish());
  const Decoded one_decoys = Decode(decoy_data, false, 0);
  const Decoded two_decoys = Decode(decoy_data, true, 0);
  EXPECT_EQ(two_decoys.parts, TPartsDecoded::kOne);
  EXPECT_TRUE(one_decoys.raster == two_decoys.raster);
  EXPECT_EQ(one_decoys.position, two_decoys.position);
}

}  // namespace
}  // namespace kestrune
