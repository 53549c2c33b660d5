// SPDX-License-Identifier: MIT
// Shrinking pictures: flat colours stay exact, every channel gets the same filter, bands and
// bottom-up rows give the whole picture's result, alpha leaves no fringe, fine detail is
// filtered out instead of aliasing, and extreme reductions stay cheap and sound.
#include <cmath>
#include <cstring>
#include <functional>

#include "TestSupport.h"
#include "picture/Resample.h"
#include "platform/Exceptions.h"

namespace kestrune {
namespace {

using TPixelOf = std::function<uint32_t(int x, int y)>;  // 0xAARRGGBB

std::unique_ptr<TBitmap> Picture(int width, int height, const TPixelOf& pixel) {
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->Allocate32(width, height);
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(bitmap->ScanLine(y));
    for (int x = 0; x < width; ++x) row[x] = pixel(x, y);
  }
  return bitmap;
}

uint32_t At(const TBitmap& bitmap, int x, int y) {
  return reinterpret_cast<const uint32_t*>(bitmap.ScanLine(y))[x];
}
int Channel(uint32_t pixel, int c) {
  return static_cast<int>(pixel >> (8 * c) & 0xFF);
}

// A smooth pattern, different in each channel.
uint32_t Smooth(int x, int y) {
  const auto wave = [](double t) { return static_cast<uint32_t>(127.5 + 120 * std::sin(t)); };
  return wave(x * 0.05) | wave(y * 0.07) << 8 | wave((x + y) * 0.03) << 16 | 0xFFu << 24;
}

TEST(Resample, FlatPicturesStayExactAtEverySize) {
  const struct {
    int w, h, to_w, to_h;
  } sizes[] = {{64, 48, 63, 47}, {640, 480, 48, 36}, {4000, 3, 1, 1}, {3, 4000, 3, 1},
               {5000, 7, 17, 2}, {1, 1, 1, 1},       {97, 1, 96, 1}};
  const struct {
    TResampleChannels channels;
    uint32_t in, out;
  } modes[] = {{TResampleChannels::Colour, 0x00123456u, 0xFF123456u},
               {TResampleChannels::Independent, 0x00123456u, 0x00123456u},
               {TResampleChannels::Premultiplied, 0x80123456u, 0x80123456u},
               {TResampleChannels::Premultiplied, 0xFFFF00FFu, 0xFFFF00FFu},
               {TResampleChannels::Premultiplied, 0x00FFFFFFu, 0x00000000u}};
  for (const auto& s : sizes) {
    for (const auto& m : modes) {
      SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h) + " to " +
                   std::to_string(s.to_w) + "x" + std::to_string(s.to_h) + " mode " +
                   std::to_string(static_cast<int>(m.channels)));
      auto flat = Picture(s.w, s.h, [&](int, int) { return m.in; });
      auto small = ResampleBitmap(*flat, s.to_w, s.to_h, m.channels);
      ASSERT_EQ(small->Width(), s.to_w);
      ASSERT_EQ(small->Height(), s.to_h);
      for (int y = 0; y < s.to_h; ++y)
        for (int x = 0; x < s.to_w; ++x) ASSERT_EQ(At(*small, x, y), m.out) << x << "," << y;
    }
  }
}

// The planes are filtered alike: the channels of a picture swapped give the result with its
// channels swapped, exactly.
TEST(Resample, EveryChannelGetsTheSameFilter) {
  auto source = Picture(300, 200, Smooth);
  auto swapped = Picture(300, 200, [](int x, int y) {
    const uint32_t p = Smooth(x, y);
    return (p >> 16 & 0xFF) | (p & 0xFF) << 8 | (p >> 8 & 0xFF) << 16 | (p & 0xFF) << 24;
  });
  auto a = ResampleBitmap(*source, 77, 51, TResampleChannels::Independent);
  auto b = ResampleBitmap(*swapped, 77, 51, TResampleChannels::Independent);
  for (int y = 0; y < 51; ++y)
    for (int x = 0; x < 77; ++x) {
      const uint32_t p = At(*a, x, y), q = At(*b, x, y);
      ASSERT_EQ(Channel(q, 0), Channel(p, 2));
      ASSERT_EQ(Channel(q, 1), Channel(p, 0));
      ASSERT_EQ(Channel(q, 2), Channel(p, 1));
      ASSERT_EQ(Channel(q, 3), Channel(p, 0));
    }
}

// Bands of any height give the bytes of the whole picture; rows given bottom first give the
// same picture, up to rounding.
TEST(Resample, BandsAndBottomUpRowsGiveTheWholePicture) {
  auto source = Picture(257, 389, Smooth);
  auto whole = ResampleBitmap(*source, 100, 151, TResampleChannels::Colour);
  for (const int band_rows : {1, 7, 16, 389}) {
    SCOPED_TRACE(band_rows);
    TResampler banded(257, 389, 100, 151, TResampleChannels::Colour);
    for (int y = 0; y < 389; y += band_rows) {
      TPixelBand band;
      band.Pixels = source->ScanLine(y);
      band.RowBytes = source->RowBytes();
      band.Columns = 257;
      band.Rows = std::min(band_rows, 389 - y);
      band.FirstRow = y;
      banded.Push(band);
    }
    auto result = banded.Finish();
    for (int y = 0; y < 151; ++y)
      ASSERT_EQ(std::memcmp(result->ScanLine(y), whole->ScanLine(y), 400), 0) << y;
  }
  // A bottom-up BMP's order: the bottom band first, each band's rows top first.
  TResampler bottom_up(257, 389, 100, 151, TResampleChannels::Colour);
  for (int done = 0; done < 389; done += 16) {
    TPixelBand band;
    band.Rows = std::min(16, 389 - done);
    band.FirstRow = 389 - done - band.Rows;
    band.Pixels = source->ScanLine(band.FirstRow);
    band.RowBytes = source->RowBytes();
    band.Columns = 257;
    bottom_up.Push(band);
  }
  auto flipped = bottom_up.Finish();
  for (int y = 0; y < 151; ++y)
    for (int x = 0; x < 100; ++x)
      for (int c = 0; c < 3; ++c)
        ASSERT_NEAR(Channel(At(*flipped, x, y), c), Channel(At(*whole, x, y), c), 1);
}

// An opaque red shape on fully transparent black: the edge pixels fade in alpha only, and
// keep the shape's colour; filtering the four channels alone would darken them.
TEST(Resample, AlphaEdgesHaveNoDarkFringe) {
  auto shape = Picture(120, 120, [](int x, int y) {
    const int dx = x - 60, dy = y - 60;
    return dx * dx + dy * dy < 45 * 45 ? 0xFFFF0000u : 0x00000000u;
  });
  auto small = ResampleBitmap(*shape, 17, 17, TResampleChannels::Premultiplied);
  auto plain = ResampleBitmap(*shape, 17, 17, TResampleChannels::Independent);
  int edges = 0, dark_plain = 0;
  for (int y = 0; y < 17; ++y)
    for (int x = 0; x < 17; ++x) {
      const uint32_t p = At(*small, x, y);
      const int alpha = Channel(p, 3);
      if (alpha < 32) continue;  // ringing at the faintest pixels rounds away
      if (alpha < 224) ++edges;
      EXPECT_GE(Channel(p, 2), 250) << x << "," << y;
      EXPECT_LE(Channel(p, 1), 3) << x << "," << y;
      EXPECT_LE(Channel(p, 0), 3) << x << "," << y;
      const uint32_t q = At(*plain, x, y);
      if (Channel(q, 3) < 224 && Channel(q, 2) < 200) ++dark_plain;
    }
  EXPECT_GT(edges, 8);
  EXPECT_GT(dark_plain, 4);  // what premultiplying prevents
}

// A zone plate: rings finer than the result can hold must come out as flat grey, not as the
// false rings a decimation would draw, while the coarse rings at the centre survive.
TEST(Resample, FineDetailIsFilteredNotAliased) {
  const int size = 1200, to = 150;
  auto plate = Picture(size, size, [&](int x, int y) {
    const double dx = x - size / 2.0, dy = y - size / 2.0;
    const auto v = static_cast<uint32_t>(127.5 + 127 * std::cos(M_PI * (dx * dx + dy * dy) / size));
    return v | v << 8 | v << 16 | 0xFFu << 24;
  });
  auto small = ResampleBitmap(*plate, to, to, TResampleChannels::Colour);
  // The plate's frequency at radius r is r / size cycles a pixel, and the result holds up to
  // to / (2 size): rings past twice that (r > to) must be gone, those below a quarter
  // of it (r < to / 4) kept. A decimation would leave rings of full swing out there. Near
  // r = size / 2 the plate aliases in its own pixels, so the test stops at 0.4 size.
  double worst = 0;
  int coarse_swing = 0;
  for (int y = 0; y < to; ++y)
    for (int x = 0; x < to; ++x) {
      const double scale = static_cast<double>(size) / to;
      const double r = std::hypot((x + 0.5) * scale - size / 2.0, (y + 0.5) * scale - size / 2.0);
      const int v = Channel(At(*small, x, y), 1);
      if (r > to && r < 0.4 * size) worst = std::max(worst, std::abs(v - 127.5));
      if (r < to / 4.0) coarse_swing = std::max(coarse_swing, std::abs(v - 127));
    }
  EXPECT_LT(worst, 12) << "aliased rings";
  EXPECT_GT(coarse_swing, 60) << "the coarse rings were lost";
}

TEST(Resample, SizesAndBandsOutsideItsShapeAreRefused) {
  EXPECT_THROW(TResampler(10, 10, 11, 10, TResampleChannels::Colour), EInvalidGraphicOperation);
  EXPECT_THROW(TResampler(10, 10, 0, 5, TResampleChannels::Colour), EInvalidGraphicOperation);
  TResampler resampler(10, 10, 5, 5, TResampleChannels::Colour);
  std::vector<uint8_t> pixels(10 * 4 * 2);
  TPixelBand band;
  band.Pixels = pixels.data();
  band.RowBytes = 40;
  band.Columns = 5;  // half a row
  band.Rows = 2;
  EXPECT_THROW(resampler.Push(band), EInvalidGraphicOperation);
  band.Columns = 10;
  band.RowStep = 2;  // an interlace pass
  EXPECT_THROW(resampler.Push(band), EInvalidGraphicOperation);
  band.RowStep = 1;
  resampler.Push(band);  // rows 0 and 1
  band.FirstRow = 4;     // rows 2 and 3 skipped
  EXPECT_THROW(resampler.Push(band), EInvalidGraphicOperation);
  EXPECT_THROW(resampler.Finish(), EInvalidGraphicOperation);  // rows missing
}

}  // namespace
}  // namespace kestrune
