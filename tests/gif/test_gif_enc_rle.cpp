// SPDX-License-Identifier: MIT
// The run-length encoder: golden bytes, the codes it chooses and when it clears, read back
// the way a standard decoder reads them, and long runs decoded by giflib.
#include <gtest/gtest.h>

#include "GifEncTestSupport.h"
#include "GiflibOracle.h"

namespace kestrune::test {
namespace {

std::vector<int> CodeValues(const std::vector<CodeAt>& codes) {
  std::vector<int> values;
  for (const CodeAt& c : codes) values.push_back(c.code);
  return values;
}

// A frame of image data wrapped as a whole GIF without tables, for giflib.
Bytes WrapFrame(int width, int height, const Bytes& image_data) {
  return Cat({{'G', 'I', 'F', '8', '7', 'a'},
              {static_cast<uint8_t>(width), static_cast<uint8_t>(width >> 8),
               static_cast<uint8_t>(height), static_cast<uint8_t>(height >> 8), 0x00, 0, 0},
              Descriptor(0, 0, width, height),
              image_data,
              {0x3B}});
}

TEST(GifEncRle, GoldenBytes) {
  // 1 x 1: clear, the pixel, end, as the LZW encoder writes it.
  EXPECT_EQ(EncodeWith<TRLEEncoder>(8, 1, 1, {0}, 256),
            (Bytes{0x08, 0x04, 0x00, 0x01, 0x04, 0x04, 0x00}));
  // Ten pixels of 0: clear, then runs of 1 + 2 + 3 + 4 (codes 0, 258, 259, 260), end.
  const Bytes out = EncodeWith<TRLEEncoder>(8, 10, 1, Bytes(10, 0), 256);
  EXPECT_EQ(out, (Bytes{0x08, 0x07, 0x00, 0x01, 0x08, 0x1C, 0x48, 0x30, 0x20, 0x00}));
  EXPECT_EQ(CodeValues(ListCodes(8, SplitImageData(out).data)),
            (std::vector<int>{256, 0, 258, 259, 260, 257}));
}

// Alternating pixels never use run codes; plain coding clears after every 254 codes, so the
// width never leaves 9 bits.
TEST(GifEncRle, AlternatingPixelsClearEvery254Codes) {
  Bytes raster(1000);
  for (size_t i = 0; i < raster.size(); ++i) raster[i] = static_cast<uint8_t>(i % 2 ? 7 : 3);
  const std::vector<CodeAt> codes =
      ListCodes(8, SplitImageData(EncodeWith<TRLEEncoder>(8, 1000, 1, raster, 256)).data);
  ASSERT_EQ(codes.size(), 1000u + 4 + 1);  // 1000 pixels, a clear per 254 and the first, end
  for (size_t i = 0; i < codes.size(); ++i) {
    EXPECT_EQ(codes[i].width, 9) << i;
    if (i % 255 == 0) {
      EXPECT_EQ(codes[i].code, 256) << i;
    }
  }
}

// With code size 2 the width grows from 3 to 4 bits after the third code since a clear, and
// plain coding clears after 9 codes.
TEST(GifEncRle, CodeSizeTwoWidensAfterThreeCodesAndClearsAfterNine) {
  Bytes raster(20);
  for (size_t i = 0; i < raster.size(); ++i) raster[i] = static_cast<uint8_t>(i % 2);
  const std::vector<CodeAt> codes =
      ListCodes(2, SplitImageData(EncodeWith<TRLEEncoder>(2, 20, 1, raster, 4)).data);
  ASSERT_GE(codes.size(), 12u);
  EXPECT_EQ(codes[0].code, 4);
  EXPECT_EQ(codes[3].width, 3);
  EXPECT_EQ(codes[4].width, 4);
  EXPECT_EQ(codes[10].code, 4);  // the clear after 9 codes
  EXPECT_EQ(codes[11].width, 3);
}

// A run longer than one table can describe is split by clears, with run lengths starting at
// one pixel again after each; runs of other values in between reuse or rebuild run codes.
TEST(GifEncRle, LongRunsDecodeExactly) {
  struct Case {
    const char* name;
    int color_bits;
    Bytes raster;
  };
  Bytes mixed;
  for (int run : {100000, 3, 1, 40, 40, 41, 7000, 2, 5000}) {
    const uint8_t value = static_cast<uint8_t>(mixed.size() % 3);
    mixed.insert(mixed.end(), static_cast<size_t>(run), value);
  }
  mixed.resize(113000, 1);
  const Case cases[] = {{"100000 of one value", 8, Bytes(100000, 5)},
                        {"code size 2", 2, Bytes(100000, 3)},
                        {"runs of different lengths", 8, mixed}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int width = 1000, height = static_cast<int>(c.raster.size()) / width;
    const Bytes data =
        EncodeWith<TRLEEncoder>(c.color_bits, width, height, c.raster, 1 << c.color_bits);
    const std::vector<CodeAt> codes =
        ListCodes(c.color_bits < 2 ? 2 : c.color_bits, SplitImageData(data).data);
    int clears = 0;
    for (const CodeAt& code : codes) clears += code.code == (1 << c.color_bits);
    EXPECT_GT(clears, 1);
    const GiflibResult decoded = GiflibDecode(WrapFrame(width, height, data));
    ASSERT_TRUE(decoded.ok) << decoded.error;
    EXPECT_TRUE(decoded.frames[0].pixels == c.raster);
  }
}

TEST(GifEncRle, RunCodeCostAndIntSqrt) {
  const std::pair<int, int> roots[] = {{0, 0},  {1, 1},    {2, 1},     {3, 1},
                                       {4, 2},  {8, 2},    {15, 3},    {16, 4},
                                       {99, 9}, {100, 10}, {4095, 63}, {8362005, 2891}};
  for (auto [x, r] : roots) EXPECT_EQ(TRLEEncoder::IntSqrt(x), r) << x;
  // Runs 1 + 2 + ... + m cover m (m + 1) / 2 pixels with m codes; a whole table of `limit`
  // codes covers limit (limit + 1) / 2.
  struct Case {
    int count, limit, cost;
  };
  for (const Case& c :
       {Case{1, 3837, 1}, Case{10, 3837, 4}, Case{11, 3837, 5}, Case{3837 * 3838 / 2, 3837, 3837},
        Case{3837 * 3838 / 2 + 1, 3837, 3838}, Case{100000, 9, 2222 * 9 + 4}})
    EXPECT_EQ(TRLEEncoder::RunCodeCost(c.count, c.limit), c.cost) << c.count << " " << c.limit;
}

}  // namespace
}  // namespace kestrune::test
