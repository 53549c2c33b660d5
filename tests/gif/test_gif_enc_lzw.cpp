// SPDX-License-Identifier: MIT
// The LZW encoder and its sub-block writer: golden bytes where the output is fixed to the bit,
// code widths and clears read back the way a standard decoder reads them, the errors.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "GifEncTestSupport.h"

namespace kestrune::test {
namespace {

// Code size byte, sub-blocks and terminator of the smallest frames, by colour bits: the
// clear code, the pixel 0 and the end code at code size + 1 bits.
TEST(GifEncLzw, OnePixelFramesAreByteExact) {
  struct Case {
    int color_bits, color_limit;
    Bytes expected;
  };
  const Case cases[] = {
      // Code size 2 also for 0 and 1 colour bits: codes 4, 0, 5 at 3 bits.
      {0, 1, {0x02, 0x02, 0x44, 0x01, 0x00}},
      {1, 2, {0x02, 0x02, 0x44, 0x01, 0x00}},
      // Codes 16, 0, 17 at 5 bits.
      {4, 16, {0x04, 0x02, 0x10, 0x44, 0x00}},
      // Codes 256, 0, 257 at 9 bits: 27 bits in 4 bytes.
      {8, 256, {0x08, 0x04, 0x00, 0x01, 0x04, 0x04, 0x00}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.color_bits);
    EXPECT_EQ(EncodeWith<TLZWEncoder>(c.color_bits, 1, 1, {0}, c.color_limit), c.expected);
  }
}

TEST(GifEncLzw, EmptyRasterWritesOnlyTheEndCode) {
  // No raster, or a zero dimension: the end code 257 alone at 9 bits.
  const Bytes expected = {0x08, 0x02, 0x01, 0x01, 0x00};
  EXPECT_EQ(EncodeWith<TLZWEncoder>(8, 0, 0, {}, 256), expected);
  EXPECT_EQ(EncodeWith<TLZWEncoder>(8, 4, 0, {1, 2, 3, 4}, 256), expected);
}

// Random pixels miss the table often, so the table fills: the width grows after the code
// emitted while the next free code is 512 (the 255th code after a clear), and once codes up
// to 4094 are assigned the next miss is followed by a clear at 12 bits, after which codes
// are 9 bits wide again.
TEST(GifEncLzw, WidthGrowsAt512AndClearsAfter4094) {
  const Bytes raster = RandomRaster(200, 200, 256, 7);
  const ImageDataParts parts = SplitImageData(EncodeWith<TLZWEncoder>(8, 200, 200, raster, 256));
  ASSERT_TRUE(parts.terminated);
  const std::vector<CodeAt> codes = ListCodes(8, parts.data);
  ASSERT_GT(codes.size(), 4000u);
  EXPECT_EQ(codes.front().code, 256);
  EXPECT_EQ(codes.back().code, 257);
  EXPECT_EQ(codes[255].width, 9);   // emitted while the next free code is 512
  EXPECT_EQ(codes[256].width, 10);  // the first 10-bit code
  // 3838 codes between the first two clears (next free code 258 to 4095).
  EXPECT_EQ(codes[3838].width, 12);
  EXPECT_NE(codes[3838].code, 256);
  EXPECT_EQ(codes[3839].code, 256);
  EXPECT_EQ(codes[3839].width, 12);
  EXPECT_EQ(codes[3840].width, 9);
  for (size_t i = 1; i < 3839; ++i) ASSERT_NE(codes[i].code, 256) << i;
}

// The encoder step by step in its plainest form, with a map for the string table: codes,
// widths and clears as the encoder must produce them, for comparison with the tuned one.
Bytes PlainLzw(int color_bits, int width, int height, const Bytes& raster, bool interlaced) {
  const int code_size = color_bits < 2 ? 2 : color_bits;
  const int clear = 1 << code_size;
  std::vector<int> rows;
  if (!interlaced) {
    for (int y = 0; y < height; ++y) rows.push_back(y);
  } else {
    for (auto [start, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}})
      for (int y = start; y < height; y += step) rows.push_back(y);
  }
  CodePacker packer;
  int bits = code_size + 1, next = clear + 2;
  std::map<int, int> table;
  auto emit = [&](int code) {
    packer.Put(code, bits);
    if (next > (1 << bits) - 1 && bits < 12) ++bits;
  };
  packer.Put(clear, bits);
  int prefix = -1;
  for (int y : rows) {
    for (int x = 0; x < width; ++x) {
      const int c = raster[static_cast<size_t>(y) * width + x];
      if (prefix < 0) {
        prefix = c;
        continue;
      }
      const auto found = table.find(prefix << 8 | c);
      if (found != table.end()) {
        prefix = found->second;
        continue;
      }
      emit(prefix);
      if (next < 4095) {
        table[prefix << 8 | c] = next++;
      } else {
        packer.Put(clear, bits);
        bits = code_size + 1;
        next = clear + 2;
        table.clear();
      }
      prefix = c;
    }
  }
  if (prefix >= 0) emit(prefix);
  packer.Put(clear + 1, bits);
  return ImageData(code_size, packer.Finish());
}

TEST(GifEncLzw, MatchesThePlainProcedure) {
  uint32_t seed = 1;
  for (auto [w, h] : {std::pair{1, 1}, {5, 3}, {97, 41}, {300, 300}})
    for (int bits : {0, 1, 2, 5, 8})
      for (bool interlaced : {false, true})
        for (bool photo : {false, true}) {
          SCOPED_TRACE(testing::Message() << w << "x" << h << " bits " << bits << " interlaced "
                                          << interlaced << " photo " << photo);
          const int colors = 1 << bits;
          const Bytes raster =
              photo ? PhotoRaster(w, h, colors, seed++) : RandomRaster(w, h, colors, seed++);
          ASSERT_EQ(EncodeWith<TLZWEncoder>(bits, w, h, raster, colors, interlaced),
                    PlainLzw(bits, w, h, raster, interlaced));
        }
}

// Every sub-block but the last holds 255 bytes; the last is never empty; nothing follows the
// terminator. Some of the sizes tried end exactly on a full block.
TEST(GifEncLzw, SubBlocksAreFullUpToTheLast) {
  const Bytes raster = RandomRaster(1, 1200, 256, 11);
  bool saw_exact_multiple = false;
  for (int height = 1; height <= 1200; height += 1) {
    const Bytes prefix(raster.begin(), raster.begin() + height);
    const Bytes out = EncodeWith<TLZWEncoder>(8, 1, height, prefix, 256);
    const ImageDataParts parts = SplitImageData(out);
    ASSERT_TRUE(parts.terminated) << height;
    ASSERT_FALSE(parts.block_lengths.empty());
    for (size_t i = 0; i + 1 < parts.block_lengths.size(); ++i)
      ASSERT_EQ(parts.block_lengths[i], 255) << height;
    if (parts.data.size() % 255 == 0) {
      saw_exact_multiple = true;
      EXPECT_EQ(parts.block_lengths.back(), 255);
    }
  }
  EXPECT_TRUE(saw_exact_multiple);
}

TEST(GifEncLzw, PixelAtTheColourLimitRaisesAndLeavesNoTerminator) {
  // The first pixel: the code size byte, then the clear code's flushed partial block.
  TMemoryStream first;
  TLZWEncoder a;
  const Bytes bad_first = {200, 1, 2};
  try {
    a.Encode(first, 8, 3, 1, false, bad_first.data(), 200);
    FAIL() << "no exception";
  } catch (const GIFException& e) {
    EXPECT_STREQ(e.what(), gif::kColorNotInTableText);
  }
  EXPECT_EQ(first.Bytes(), (Bytes{0x08, 0x01, 0x00}));

  // A later pixel: the codes before it stay, in whole sub-blocks, and no terminator.
  Bytes raster = RandomRaster(100, 100, 200, 3);
  raster[9000] = 200;
  TMemoryStream later;
  TLZWEncoder b;
  EXPECT_THROW(b.Encode(later, 8, 100, 100, false, raster.data(), 200), GIFException);
  const ImageDataParts parts = SplitImageData(later.Bytes());
  EXPECT_FALSE(parts.terminated);
  EXPECT_GT(parts.data.size(), 255u);
  EXPECT_EQ(1 + parts.block_lengths.size() + parts.data.size(), later.Bytes().size());

  // The string table memory the failed encoder leaves to the next one on this thread holds
  // nothing of the strings it stored.
  raster[9000] = 7;
  EXPECT_EQ(EncodeWith<TLZWEncoder>(8, 100, 100, raster, 200),
            PlainLzw(8, 100, 100, raster, false));
}

TEST(GifEncLzw, ShortWriteRaisesTheStreamWriteError) {
  const Bytes raster = RandomRaster(64, 64, 256, 5);
  for (size_t room : {size_t{1}, size_t{100}, size_t{257}, size_t{600}}) {
    SCOPED_TRACE(room);
    ShortWriteStream stream(room);
    TLZWEncoder encoder;
    try {
      encoder.Encode(stream, 8, 64, 64, false, raster.data(), 256);
      FAIL() << "no exception";
    } catch (const EWriteError& e) {
      EXPECT_STREQ(e.what(), kWriteErrorText);
    }
  }
}

TEST(GifEncLzw, SubBlockWriterRefusesStreamOperations) {
  TMemoryStream out;
  TGIFWriter writer(out);
  char byte = 0;
  for (auto operation : {+[](TGIFWriter&w, char*b) { w.Read(b, 1); },
                         +[](TGIFWriter&w, char*) { w.Seek(0, TSeekOrigin::soBeginning); }}) {
    try {
      operation(writer, &byte);
      FAIL() << "no exception";
    } catch (const GIFException&) {
      FAIL() << "must be the base Exception, not GIFException";
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), gif::kInvalidStreamOperationText);
    }
  }
  // Writing goes into sub-blocks.
  EXPECT_EQ(writer.Write("abc", 3), 3u);
  writer.Finish();
  EXPECT_EQ(out.Bytes(), (Bytes{3, 'a', 'b', 'c'}));
}

}  // namespace
}  // namespace kestrune::test
