// SPDX-License-Identifier: MIT
// Round trips: rasters of many sizes and colour-bit counts, random and photo-like,
// sequential and interlaced, saved with each encoder, decode with giflib to exactly the
// raster, and Kestrune's own reader reads the same file back to the same pixels.
#include <gtest/gtest.h>

#include "GifEncTestSupport.h"
#include "GiflibOracle.h"
#include "TestSupport.h"

namespace kestrune::test {
namespace {

struct Trip {
  int width, height, color_bits;
  bool interlaced;
  uint8_t encoder;  // EncoderKind: 0 LZW, 1 run-length
  bool photo;
};

std::string Name(const Trip& t) {
  return std::to_string(t.width) + "x" + std::to_string(t.height) + " bits " +
         std::to_string(t.color_bits) + (t.interlaced ? " interlaced" : "") +
         (t.encoder == 1 ? " run-length" : " LZW") + (t.photo ? " photo" : " random");
}

// Interlaced frames keep their flag only without a local table, so those use a global
// table; the others a local table that is not always a power of two.
void RoundTrip(const Trip& t, uint32_t seed) {
  SCOPED_TRACE(Name(t));
  const int colors =
      t.color_bits == 0 ? 1
      : t.interlaced    ? 1 << t.color_bits
                     : (1 << t.color_bits) - static_cast<int>(seed % 2) * ((1 << t.color_bits) / 4);
  const Bytes raster = t.photo ? PhotoRaster(t.width, t.height, colors, seed)
                               : RandomRaster(t.width, t.height, colors, seed);
  TGIFImage image;
  image.EncoderKind = t.encoder;
  auto* frame = new TGIFSubImage(&image);
  image.Frames->Append(std::unique_ptr<TGIFItem>(frame));
  frame->SetFrameBounds(0, 0, t.width, t.height);
  std::copy(raster.begin(), raster.end(), frame->Raster.get());
  TGIFColorMap& table =
      t.interlaced ? static_cast<TGIFColorMap&>(*image.ScreenHeader->GlobalMap) : *frame->LocalMap;
  if (t.color_bits > 0)
    for (int i = 0; i < colors; ++i) table.AppendColor(RGBToColor(i, 255 - i, i / 2));
  if (t.interlaced) frame->FrameDescriptor.FrameFlags = 0x40;
  TMemoryStream stream;
  image.SaveToStream(stream);

  const GiflibResult decoded = GiflibDecode(stream.Bytes());
  ASSERT_TRUE(decoded.ok) << decoded.error;
  ASSERT_EQ(decoded.frames.size(), 1u);
  EXPECT_EQ(decoded.frames[0].interlaced, t.interlaced);
  EXPECT_TRUE(decoded.frames[0].pixels == raster) << "giflib decodes other pixels";

  TGIFImage reread;
  stream.SetPosition(0);
  reread.LoadFromStream(stream);
  ASSERT_EQ(reread.FrameCount(), 1);
  const TGIFSubImage* back = reread.Frame(0);
  ASSERT_EQ(back->RasterSize, t.width * t.height);
  EXPECT_TRUE(Bytes(back->Raster.get(), back->Raster.get() + back->RasterSize) == raster)
      << "Kestrune's reader decodes other pixels";
}

TEST(GifWriterRoundTrip, SmallAndMediumSizesEveryColourBitCount) {
  const std::pair<int, int> sizes[] = {{1, 1}, {1, 7},   {7, 1},   {2, 3},
                                       {3, 4}, {17, 13}, {255, 3}, {64, 129}};
  uint32_t seed = 1;
  for (auto [w, h] : sizes)
    for (int bits = 0; bits <= 8; ++bits)
      for (bool interlaced : {false, true})
        for (uint8_t encoder : {0, 1})
          for (bool photo : {false, true})
            RoundTrip({w, h, bits, interlaced, encoder, photo}, seed++);
}

TEST(GifWriterRoundTrip, LargerFrames) {
  uint32_t seed = 100;
  for (int bits : {1, 4, 8})
    for (bool interlaced : {false, true})
      for (uint8_t encoder : {0, 1})
        for (bool photo : {false, true})
          RoundTrip({640, 480, bits, interlaced, encoder, photo}, seed++);
}

// The size of a phone photo turned: one photo-like frame per encoder.
TEST(GifWriterRoundTrip, PhonePhotoSize) {
  RoundTrip({3024, 4032, 8, false, 0, true}, 7);
  RoundTrip({4032, 3024, 8, true, 1, false}, 8);
}

// ImageMagick, a second independent decoder, reads a file shaped like the conversion job's
// output (one frame, a 256-entry local table) to the same colours, with either encoder.
TEST(GifWriterRoundTrip, ImageMagickReadsTheSameColours) {
  if (ImageMagick().empty()) GTEST_SKIP() << "convert-im6.q16 not installed";
  TempDir dir;
  for (uint8_t encoder : {0, 1}) {
    SCOPED_TRACE(encoder);
    const int width = 53, height = 37;
    const Bytes raster = PhotoRaster(width, height, 216, 3);
    TGIFImage image;
    image.EncoderKind = encoder;
    auto* frame = new TGIFSubImage(&image);
    image.Frames->Append(std::unique_ptr<TGIFItem>(frame));
    frame->SetFrameBounds(0, 0, width, height);
    std::copy(raster.begin(), raster.end(), frame->Raster.get());
    for (int i = 0; i < 256; ++i)
      frame->LocalMap->AppendColor(RGBToColor(i, static_cast<uint8_t>(i * 7), 255 - i));
    image.SaveToFile(dir / "in.gif");
    ASSERT_EQ(RunCommand(ImageMagick() + " " + ShellQuote(dir / "in.gif") +
                         " rgb:" + ShellQuote(dir / "out.rgb")),
              0);
    const Bytes rgb = ReadFileBytes(dir / "out.rgb");
    ASSERT_EQ(rgb.size(), raster.size() * 3);
    Bytes expected;
    for (uint8_t p : raster)
      expected.insert(expected.end(),
                      {p, static_cast<uint8_t>(p * 7), static_cast<uint8_t>(255 - p)});
    EXPECT_TRUE(rgb == expected);
  }
}

// An interlaced frame is coded in the row order of the four passes; read back as if it were
// sequential, the rows come out in that order.
TEST(GifWriterRoundTrip, InterlacedRowOrder) {
  struct Case {
    int height;
    std::vector<int> order;
  };
  const Case cases[] = {{1, {0}},
                        {2, {0, 1}},
                        {3, {0, 2, 1}},
                        {4, {0, 2, 1, 3}},
                        {10, {0, 8, 4, 2, 6, 1, 3, 5, 7, 9}},
                        {17, {0, 8, 16, 4, 12, 2, 6, 10, 14, 1, 3, 5, 7, 9, 11, 13, 15}}};
  for (const Case& c : cases) {
    for (bool run_length : {false, true}) {
      SCOPED_TRACE(std::to_string(c.height) + (run_length ? " run-length" : " LZW"));
      Bytes raster;
      for (int y = 0; y < c.height; ++y) raster.insert(raster.end(), 3, static_cast<uint8_t>(y));
      const Bytes data = run_length ? EncodeWith<TRLEEncoder>(5, 3, c.height, raster, 32, true)
                                    : EncodeWith<TLZWEncoder>(5, 3, c.height, raster, 32, true);
      const Bytes file =
          Cat({{'G', 'I', 'F', '8', '7', 'a', 3, 0, static_cast<uint8_t>(c.height), 0, 0x00, 0, 0},
               Descriptor(0, 0, 3, c.height),
               data,
               {0x3B}});
      const GiflibResult decoded = GiflibDecode(file);
      ASSERT_TRUE(decoded.ok) << decoded.error;
      std::vector<int> order;
      for (int y = 0; y < c.height; ++y) order.push_back(decoded.frames[0].pixels[y * 3]);
      EXPECT_EQ(order, c.order);
    }
  }
}

}  // namespace
}  // namespace kestrune::test
