// SPDX-License-Identifier: MIT
// The LZW decoder alone, on code streams built bit by bit in the tests and read through a
// sub-block reader: no image, frame or colour table takes part.
#include <random>
#include <string>

#include "GifTestSupport.h"
#include "TestSupport.h"
#include "gif/GIFLZWDecoder.h"
#include "gif/GIFSubBlockReader.h"

namespace kestrune {
namespace {

using test::Bytes;
using test::Cat;
using test::CodePacker;
using test::ImageData;

// Pixels the data do not reach keep this value.
constexpr uint8_t kFill = 3;

struct Decoded {
  Bytes raster;
  std::vector<std::string> warnings;
  int64_t position = 0;  // stream position afterwards
  int64_t size = 0;
};

// Decodes `data` (the minimum code size byte, then sub-blocks) into a width x height raster
// filled with kFill, reading the stream `piece` bytes at a time (0: whole reads).
Decoded Decode(const Bytes& data, int width, int height, bool interlaced = false,
               size_t piece = 0) {
  test::PieceStream stream(data, piece);
  Decoded out;
  out.raster.assign(static_cast<size_t>(width) * static_cast<size_t>(height), kFill);
  const uint8_t min_code_size = stream.ReadByte();
  TGIFSubBlockReader blocks(stream);
  auto decoder = std::make_unique<TLZWDecoder>(
      blocks, min_code_size, [&](const char* message) { out.warnings.emplace_back(message); });
  decoder->Decode(out.raster.data(), width, height, interlaced, kFill);
  out.position = stream.Position();
  out.size = stream.Size();
  return out;
}

// The cases of the suite run with every piece size.
class GifLzw : public ::testing::TestWithParam<size_t> {
 protected:
  Decoded Run(const Bytes& data, int width, int height, bool interlaced = false) {
    return Decode(data, width, height, interlaced, GetParam());
  }
};

INSTANTIATE_TEST_SUITE_P(Pieces, GifLzw, ::testing::ValuesIn(test::kPieceSizes));

// Min code size 2: clear 4, end 5, first free entry 6, 3-bit codes until entry 7 is defined.
TEST_P(GifLzw, SmallStreamsDecode) {
  struct Case {
    const char* name;
    Bytes data;
    int width;
    Bytes expected;
  };
  const Case cases[] = {
      {"clear 0 1 2 (3 bits), 3 end (4 bits)",
       ImageData(2,
                 CodePacker().Put(4, 3).Put(0, 3).Put(1, 3).Put(2, 3).Put(3, 4).Put(5, 4).Finish()),
       4,
       {0, 1, 2, 3}},
      {"no leading clear code",
       ImageData(2, CodePacker().Put(0, 3).Put(1, 3).Put(2, 3).Put(3, 4).Put(5, 4).Finish()),
       4,
       {0, 1, 2, 3}},
      {"code equal to the next free entry: previous string plus its first pixel",
       ImageData(2, CodePacker().Put(4, 3).Put(1, 3).Put(6, 3).Put(5, 3).Finish()),
       3,
       {1, 1, 1}},
      {"clear then end: the end code's low 8 bits",
       ImageData(8, CodePacker().Put(256, 9).Put(257, 9).Put(257, 9).Finish()),
       1,
       {1}},
  };
  for (const Case& c : cases) {
    Decoded d = Run(c.data, c.width, 1);
    EXPECT_EQ(d.raster, c.expected) << c.name;
    EXPECT_TRUE(d.warnings.empty()) << c.name;
    EXPECT_EQ(d.position, d.size) << c.name;
  }
  // The first case stops just after the block terminator.
  Bytes data = Cat({cases[0].data, {0x3B}});
  EXPECT_EQ(Run(data, 4, 1).position, static_cast<int64_t>(data.size()) - 1);
}

// A full table keeps 12-bit codes and adds nothing until a clear code, which brings the
// width back to 3 bits.
TEST_P(GifLzw, FullTableStaysAtTwelveBitsUntilClear) {
  CodePacker p;
  Bytes expected;
  int next_free = 6, width = 3;
  p.Put(4, 3);
  p.Put(1, 3);  // first code after a clear defines nothing
  expected.push_back(1);
  for (int i = 0; i < 4200; ++i) {
    const int literal = i % 4;
    p.Put(literal, width);
    expected.push_back(static_cast<uint8_t>(literal));
    if (next_free < 4096) {
      ++next_free;
      if (next_free >= (1 << width) && width < 12) ++width;
    }
  }
  ASSERT_EQ(width, 12);
  p.Put(4, 12).Put(2, 3).Put(3, 3).Put(5, 3);  // clear at 12 bits, then 3-bit codes again
  expected.push_back(2);
  expected.push_back(3);
  Decoded d = Run(ImageData(2, p.Finish()), static_cast<int>(expected.size()), 1);
  EXPECT_EQ(d.raster, expected);
  EXPECT_TRUE(d.warnings.empty());
  EXPECT_EQ(d.position, d.size);
}

TEST_P(GifLzw, InterlacedRowsInFourPasses) {
  const std::pair<int, Bytes> cases[] = {
      {10, {0, 8, 4, 2, 6, 1, 3, 5, 7, 9}},
      {3, {0, 2, 1}},
      {2, {0, 1}},
      {1, {0}},
  };
  for (const auto& [height, order] : cases) {
    Bytes pixels;
    for (int i = 0; i < height; ++i) pixels.push_back(static_cast<uint8_t>(i + 1));
    Decoded d = Run(test::LiteralData(4, pixels), 1, height, true);
    Bytes expected(static_cast<size_t>(height));
    for (int k = 0; k < height; ++k) expected[order[k]] = pixels[static_cast<size_t>(k)];
    EXPECT_EQ(d.raster, expected) << height;
  }
}

TEST_P(GifLzw, ShortAndDamagedData) {
  struct Case {
    const char* name;
    Bytes data;
    Bytes expected;
    std::vector<std::string> warnings;
  };
  const Bytes two_codes = CodePacker().Put(4, 3).Put(0, 3).Finish();  // clear, 0
  const Case cases[] = {
      {"stream ends after a sub-block: no message, the rest not reached",
       ImageData(2, two_codes, false),
       {0, kFill, kFill, kFill},
       {}},
      // The terminator arrives early: the last code is completed with bits from beyond the
      // data (here 0), then every further request under-runs: once in the pixel loop and
      // once for the closing request.
      {"terminator before the frame is complete",
       ImageData(2, two_codes),
       {0, 0, kFill, kFill},
       {gif::kBitBufferUnderrunText, gif::kBitBufferUnderrunText}},
      {"sub-block longer than the stream",
       Cat({{2, 5}, two_codes}),
       {0, kFill, kFill, kFill},
       {gif::kPrematureEndText}},
  };
  for (const Case& c : cases) {
    Decoded d = Run(c.data, 4, 1);
    EXPECT_EQ(d.raster, c.expected) << c.name;
    EXPECT_EQ(d.warnings, c.warnings) << c.name;
    EXPECT_EQ(d.position, d.size) << c.name;
  }
}

TEST_P(GifLzw, CircularTableRaises) {
  // clear, 0, 7 (defines 6 = 0+0), 1 (defines 7 with prefix 7), 7 at 4 bits.
  Bytes data = ImageData(
      2, CodePacker().Put(4, 3).Put(0, 3).Put(7, 3).Put(1, 3).Put(7, 4).Put(5, 4).Finish());
  try {
    Run(data, 8, 1);
    FAIL();
  } catch (const GIFException& e) {
    EXPECT_STREQ(e.what(), gif::kCircularTableText);
  }
}

// Whatever the data hold beyond the frame, the decoder leaves the stream after the block
// terminator, so the next block is read where it starts.
TEST_P(GifLzw, StopsAfterTheTerminator) {
  const Bytes tail = {0x3B};
  const std::pair<const char*, Bytes> cases[] = {
      {"end code before the frame is complete",
       ImageData(2, CodePacker().Put(4, 3).Put(1, 3).Put(5, 3).Put(2, 3).Finish())},
      {"more codes than pixels, over several sub-blocks",
       [] {
         CodePacker p;
         p.Put(4, 3);
         for (int i = 0; i < 1200; ++i) p.Put(4, 3).Put(1, 3);
         Bytes data = p.Finish();
         return ImageData(2, data);
       }()},
      {"sub-blocks of one byte",
       [] {
         Bytes codes = CodePacker().Put(0, 3).Put(1, 3).Put(2, 3).Put(3, 4).Put(5, 4).Finish();
         Bytes b = {2};
         for (uint8_t byte : codes) b.insert(b.end(), {1, byte});
         b.push_back(0);
         return b;
       }()},
  };
  for (const auto& [name, data] : cases) {
    Decoded d = Run(Cat({data, tail}), 4, 1);
    EXPECT_EQ(d.position, d.size - 1) << name;
    EXPECT_TRUE(d.warnings.empty()) << name;
  }
  // One-byte sub-blocks still decode whole codes.
  EXPECT_EQ(Run(cases[2].second, 4, 1).raster, (Bytes{0, 1, 2, 3}));
}

// Generated code streams: mostly codes of the table (and the next free entry), with clear
// codes, codes beyond the table and early end codes mixed in as `odd_per_mille` asks, at the
// widths a decoder expects. Codes beyond the table make the decoder's widths drift from the
// generator's; the data stay valid input all the same.
Bytes GeneratedCodes(int min_code_size, int count, int odd_per_mille, uint32_t seed) {
  std::mt19937 random(seed);
  const int clear = 1 << min_code_size;
  CodePacker p;
  int width = min_code_size + 1, next_free = clear + 2, limit = 2 * clear;
  bool first = true;
  p.Put(clear, width);
  for (int i = 0; i < count; ++i) {
    int code;
    const int odd = static_cast<int>(random() % 1000) < odd_per_mille ? random() % 4 : -1;
    if (odd == 0) {
      code = clear;
    } else if (odd == 1) {
      code = std::min<int>((1 << width) - 1, next_free + 1 + static_cast<int>(random() % 8));
    } else if (odd == 2 && i > count / 2) {
      code = clear + 1;
    } else if (first || random() % 3 == 0) {
      code = static_cast<int>(random() % static_cast<uint32_t>(clear));
    } else {
      code = clear + 2 + static_cast<int>(random() % static_cast<uint32_t>(next_free - clear - 1));
      if (code == next_free && next_free >= 4096) code = clear - 1;
    }
    p.Put(code, width);
    if (code == clear) {
      width = min_code_size + 1, next_free = clear + 2, limit = 2 * clear;
      first = true;
      continue;
    }
    if (!first && next_free < 4096 && ++next_free >= limit && limit < 4096) {
      limit *= 2;
      ++width;
    }
    first = false;
  }
  p.Put(clear + 1, width);
  return p.Finish();
}

// A frame one row high decodes the same whether or not it is interlaced, and the two take
// different paths through the decoder: the pixels, messages, stream position and errors must
// agree on clean, odd and cut-off data.
TEST(GifLzw, InterlacedSingleRowAgreesWithPlainDecoding) {
  struct Case {
    int min_code_size;
    int codes;
    int odd_per_mille;
    int width;
    size_t cut;  // bytes of data kept (0: all)
  };
  const Case cases[] = {
      {8, 20000, 0, 60000, 0},   {8, 20000, 0, 30000, 0},  {2, 20000, 0, 100000, 0},
      {8, 20000, 5, 60000, 0},   {2, 20000, 20, 60000, 0}, {4, 20000, 200, 60000, 0},
      {8, 20000, 0, 60000, 999}, {11, 8000, 5, 60000, 0},  {3, 5000, 3, 200000, 2000},
  };
  for (const Case& c : cases) {
    for (uint32_t seed = 1; seed <= 6; ++seed) {
      Bytes data = ImageData(c.min_code_size,
                             GeneratedCodes(c.min_code_size, c.codes, c.odd_per_mille, seed));
      if (c.cut > 0 && c.cut < data.size()) data.resize(c.cut);
      const std::string name = "min " + std::to_string(c.min_code_size) + " odd " +
                               std::to_string(c.odd_per_mille) + " cut " + std::to_string(c.cut) +
                               " seed " + std::to_string(seed);
      // Each seed reads in pieces of another size.
      const size_t piece = test::kPieceSizes[seed % std::size(test::kPieceSizes)];
      std::string plain_error, interlaced_error;
      Decoded plain, interlaced;
      try {
        plain = Decode(data, c.width, 1, false, piece);
      } catch (const GIFException& e) {
        plain_error = e.what();
      }
      try {
        interlaced = Decode(data, c.width, 1, true, piece);
      } catch (const GIFException& e) {
        interlaced_error = e.what();
      }
      EXPECT_EQ(plain_error, interlaced_error) << name;
      EXPECT_TRUE(plain.raster == interlaced.raster) << name;
      EXPECT_EQ(plain.warnings, interlaced.warnings) << name;
      EXPECT_EQ(plain.position, interlaced.position) << name;
    }
  }
}

}  // namespace
}  // namespace kestrune
