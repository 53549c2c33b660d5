// SPDX-License-Identifier: MIT
// Bitmap import: bitmaps, frames and images becoming a TGIFImage's content.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "GifColorFixtures.h"
#include "GifTestSupport.h"
#include "TestSupport.h"
#include "gif/GIFColorReduction.h"
#include "gif/GIFImage.h"

namespace kestrune {
namespace {

using test::CubeIndex;
using test::Fill24;
using test::Fill32;
using test::Rgb;

Rgb EntryOf(const TGIFColorMap& map, int i) {
  const TGIFColor& c = map.Entry(i);
  return {c.Red, c.Green, c.Blue};
}

// The job's road: a 32-bit bitmap onto the cube, no dithering, 256-entry local table.
TEST(GifImport, TrueColorBitmapBecomesOneCubeFrame) {
  TBitmap bitmap;
  Fill32(bitmap, 3, 2,
         {{255, 255, 255}, {255, 0, 0}, {47, 48, 255}, {0, 0, 0}, {128, 128, 128}, {252, 251, 3}});
  TGIFImage image;
  image.ImportBitmap(bitmap);

  ASSERT_EQ(image.FrameCount(), 1);
  TGIFSubImage* frame = image.Frame(0);
  EXPECT_EQ(frame->Left(), 0);
  EXPECT_EQ(frame->Top(), 0);
  EXPECT_EQ(frame->Width(), 3);
  EXPECT_EQ(frame->Height(), 2);
  EXPECT_EQ(image.Width(), 3);
  EXPECT_EQ(image.Height(), 2);
  EXPECT_EQ(image.ScreenHeader->GlobalMap->EntryCount, 0);
  EXPECT_EQ(frame->ExtensionItems->ItemCount(), 0);
  EXPECT_FALSE(frame->HasTransparency);
  const std::vector<uint8_t> expected = {215, 180, 11, 0, 86, 36 * 5 + 6 * 4 + 0};
  EXPECT_EQ(std::vector<uint8_t>(frame->Raster.get(), frame->Raster.get() + 6), expected);

  ASSERT_EQ(frame->LocalMap->EntryCount, 256);
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b)
        ASSERT_EQ(EntryOf(*frame->LocalMap, 36 * r + 6 * g + b),
                  (Rgb{static_cast<uint8_t>(51 * r), static_cast<uint8_t>(51 * g),
                       static_cast<uint8_t>(51 * b)}));
  for (int i = 216; i < 256; ++i) EXPECT_EQ(EntryOf(*frame->LocalMap, i), (Rgb{0, 0, 0}));

  ASSERT_NE(frame->CachedBitmap, nullptr);
  EXPECT_EQ(frame->CachedBitmap->PixelFormat(), TPixelFormat::pf8bit);
  // The source was brought to 24 bits in place, its colours unchanged.
  EXPECT_EQ(bitmap.PixelFormat(), TPixelFormat::pf24bit);
  EXPECT_EQ(bitmap.ScanLine(0)[5], 255);  // red of the second pixel
}

// Every channel value on both sides of every level boundary, in each channel alone.
TEST(GifImport, CubeLevelsChangeExactlyAtTheirBoundaries) {
  std::vector<Rgb> pixels;
  for (int channel = 0; channel < 3; ++channel)
    for (int v = 0; v < 256; ++v) {
      Rgb c;
      (channel == 0 ? c.r : channel == 1 ? c.g : c.b) = static_cast<uint8_t>(v);
      pixels.push_back(c);
    }
  TBitmap bitmap;
  Fill32(bitmap, 256, 3, pixels);
  TGIFImage image;
  image.ImportBitmap(bitmap);
  const uint8_t* raster = image.Frame(0)->Raster.get();
  for (size_t i = 0; i < pixels.size(); ++i)
    ASSERT_EQ(raster[i], CubeIndex(pixels[i])) << "pixel " << i;
  EXPECT_EQ(raster[47], 0);          // red 47: level 0
  EXPECT_EQ(raster[48], 36);         // red 48: level 1
  EXPECT_EQ(raster[256 + 251], 24);  // green 251: level 4
  EXPECT_EQ(raster[512 + 252], 5);   // blue 252: level 5
}

// Pictures whose width is not a multiple of 4 (padded rows) and noisy colours.
TEST(GifImport, EveryPixelIsTheCubeIndexOfItsColour) {
  for (auto [w, h] : {std::pair{1, 1}, {5, 3}, {97, 61}, {256, 17}}) {
    const auto pixels = test::NoiseColors(static_cast<size_t>(w * h), static_cast<uint32_t>(w));
    TBitmap bitmap;
    Fill32(bitmap, w, h, pixels);
    TGIFImage image;
    image.ImportBitmap(bitmap);
    TGIFSubImage* frame = image.Frame(0);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        ASSERT_EQ(frame->PixelAt(x, y), CubeIndex(pixels[static_cast<size_t>(y * w + x)]))
            << w << "x" << h << " at " << x << "," << y;
  }
}

TEST(GifImport, EmptyBitmapAndRepeatedImport) {
  TGIFImage image;
  TBitmap empty;
  image.ImportBitmap(empty);
  ASSERT_EQ(image.FrameCount(), 1);
  EXPECT_TRUE(image.Frame(0)->Empty());
  EXPECT_EQ(image.Width(), 0);
  EXPECT_EQ(image.Height(), 0);

  TBitmap big, small;
  Fill32(big, 4, 4, std::vector<Rgb>(16, Rgb{255, 0, 0}));
  Fill32(small, 2, 1, {{0, 0, 0}, {255, 255, 255}});
  image.ImportBitmap(big);
  image.ImportBitmap(small);
  ASSERT_EQ(image.FrameCount(), 1);
  EXPECT_EQ(image.Width(), 2);  // the second import starts from an empty screen
  EXPECT_EQ(image.Height(), 1);
  EXPECT_EQ(image.Frame(0)->PixelAt(1, 0), 215);
}

// Indexed bitmaps keep their indices and colour table, whatever their depth.
TEST(GifImport, IndexedBitmapsKeepIndicesAndColours) {
  struct Case {
    TPixelFormat format;
    int bits;
    std::vector<uint8_t> indices;  // 10 pixels
  } cases[] = {
      {TPixelFormat::pf8bit, 8, {0, 1, 2, 3, 4, 5, 6, 7, 8, 11}},
      {TPixelFormat::pf4bit, 4, {0, 15, 1, 14, 2, 13, 3, 12, 11, 10}},
      {TPixelFormat::pf1bit, 1, {1, 0, 0, 1, 1, 1, 0, 1, 0, 1}},
  };
  for (const Case& c : cases) {
    const int colors = std::min(1 << c.bits, 12);
    std::vector<TRGBQuad> table;
    for (int i = 0; i < colors; ++i)
      table.push_back(
          {static_cast<uint8_t>(i), static_cast<uint8_t>(10 * i), static_cast<uint8_t>(20 * i), 0});
    const size_t row_bytes = RowBytesFor(10, c.bits);
    TPixelMemory pixels = AllocatePixelMemory(row_bytes);
    std::fill_n(pixels.get(), row_bytes, uint8_t{0});
    for (int x = 0; x < 10; ++x) {
      const int bit = x * c.bits;
      pixels[static_cast<size_t>(bit / 8)] |=
          static_cast<uint8_t>(c.indices[static_cast<size_t>(x)] << (8 - c.bits - bit % 8));
    }
    TBitmap bitmap;
    bitmap.Assign(10, 1, c.format, std::move(pixels), table);
    // Imported from the bitmap, and from a copy handed over, which becomes the cached
    // picture itself.
    auto handed = std::make_unique<TBitmap>();
    handed->Assign(bitmap);
    const TBitmap* handed_address = handed.get();
    TGIFImage image, taking;
    image.ImportBitmap(bitmap);
    taking.ImportBitmap(std::move(handed));
    for (TGIFImage* imported : {&image, &taking}) {
      SCOPED_TRACE(testing::Message() << c.bits << " bits, taken over " << (imported == &taking));
      TGIFSubImage* frame = imported->Frame(0);
      EXPECT_EQ(std::vector<uint8_t>(frame->Raster.get(), frame->Raster.get() + 10), c.indices);
      ASSERT_EQ(frame->LocalMap->EntryCount, colors);
      for (int i = 0; i < colors; ++i)
        EXPECT_EQ(EntryOf(*frame->LocalMap, i),
                  (Rgb{static_cast<uint8_t>(20 * i), static_cast<uint8_t>(10 * i),
                       static_cast<uint8_t>(i)}));
    }
    EXPECT_EQ(bitmap.PixelFormat(), c.format);  // an indexed source is left as it is
    // Rows of 10 pixels are padded, so even the 8-bit picture is copied into the raster.
    EXPECT_EQ(taking.Frame(0)->CachedBitmap.get(), handed_address);
  }
}

// An 8-bit picture whose rows have no padding is the raster itself once handed over: its
// memory becomes the frame's, charged to the image's frames budget.
TEST(GifImport, HandedOverUnpaddedEightBitPictureBecomesTheRaster) {
  const std::vector<uint8_t> indices = {0, 1, 2, 3, 3, 2, 1, 0};
  TPixelMemory pixels = AllocatePixelMemory(indices.size());
  std::copy(indices.begin(), indices.end(), pixels.get());
  const uint8_t* address = pixels.get();
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->Assign(4, 2, TPixelFormat::pf8bit, std::move(pixels),
                 {{0, 0, 0, 0}, {255, 0, 0, 0}, {0, 255, 0, 0}, {0, 0, 255, 0}});
  TGIFImage image;
  image.ImportBitmap(std::move(bitmap));
  ASSERT_EQ(image.FrameCount(), 1);
  TGIFSubImage* frame = image.Frame(0);
  EXPECT_EQ(frame->Raster.get(), address);
  EXPECT_EQ(std::vector<uint8_t>(frame->Raster.get(), frame->Raster.get() + 8), indices);
  EXPECT_EQ(frame->Width(), 4);
  EXPECT_EQ(frame->Height(), 2);
  EXPECT_EQ(image.RasterMemory.Used(), 8u);
  ASSERT_EQ(frame->LocalMap->EntryCount, 4);
  EXPECT_EQ(EntryOf(*frame->LocalMap, 3), (Rgb{255, 0, 0}));
  EXPECT_EQ(frame->CachedBitmap, nullptr);
  // The picture is rendered from the raster when asked for.
  ASSERT_NE(frame->FrameBitmap(), nullptr);
  EXPECT_EQ(frame->FrameBitmap()->Width(), 4);
}

// Without reduction the colours are collected in order of first appearance; the small cache
// of recent colours must not mix up colours that come back after others.
TEST(GifImport, TrueColorWithoutReductionCollectsColoursInOrder) {
  const Rgb a{1, 2, 3}, b{200, 100, 50}, c{0, 0, 255}, d{9, 9, 9};
  std::vector<Rgb> pixels = {a, b, a, c, c, b, d, a};
  // Ten more colours push a, b, c and d out of the eight-slot cache, then they come back.
  for (int i = 0; i < 10; ++i) pixels.push_back({static_cast<uint8_t>(100 + i), 0, 0});
  for (Rgb again : {d, c, b, a}) pixels.push_back(again);
  TBitmap bitmap;
  Fill24(bitmap, static_cast<int>(pixels.size()), 1, pixels);
  TGIFImage image;
  image.ReductionMethod = ReduceNone;
  image.ImportBitmap(bitmap);
  TGIFSubImage* frame = image.Frame(0);
  ASSERT_EQ(frame->LocalMap->EntryCount, 14);
  EXPECT_EQ(EntryOf(*frame->LocalMap, 0), a);
  EXPECT_EQ(EntryOf(*frame->LocalMap, 1), b);
  EXPECT_EQ(EntryOf(*frame->LocalMap, 2), c);
  EXPECT_EQ(EntryOf(*frame->LocalMap, 3), d);
  EXPECT_EQ(EntryOf(*frame->LocalMap, 4), (Rgb{100, 0, 0}));
  for (size_t x = 0; x < pixels.size(); ++x)
    ASSERT_EQ(EntryOf(*frame->LocalMap, frame->PixelAt(static_cast<int>(x), 0)), pixels[x])
        << "pixel " << x;
}

TEST(GifImport, FailuresLeaveTheImageWithoutFrames) {
  // 257 distinct colours cannot go into one colour table.
  std::vector<Rgb> pixels;
  for (int i = 0; i < 257; ++i)
    pixels.push_back({static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8), 0});
  TBitmap many;
  Fill24(many, 257, 1, pixels);
  TGIFImage image;
  image.ReductionMethod = ReduceNone;
  try {
    image.ImportBitmap(many);
    FAIL() << "no exception";
  } catch (const GIFException& e) {
    EXPECT_STREQ(e.what(), gif::kColorTableOverflowText);
  }
  EXPECT_EQ(image.FrameCount(), 0);

  // A reduction method without a palette gives an empty reduced bitmap, which cannot be read.
  TBitmap one;
  Fill32(one, 1, 1, {{1, 2, 3}});
  image.ReductionMethod = 12;
  try {
    image.ImportBitmap(one);
    FAIL() << "no exception";
  } catch (const EInvalidGraphicOperation& e) {
    EXPECT_STREQ(e.what(), kScanLineRangeText);
  }
  EXPECT_EQ(image.FrameCount(), 0);

  EXPECT_THROW(
      {
        try {
          image.AddFrame(std::unique_ptr<TGIFSubImage>());
        } catch (const GIFException& e) {
          EXPECT_STREQ(e.what(), gif::kUnsupportedObjectText);
          throw;
        }
      },
      GIFException);
}

TEST(GifImport, ProgressEveryThirtyTwoRows) {
  TBitmap bitmap;
  Fill32(bitmap, 2, 70, std::vector<Rgb>(140, Rgb{9, 9, 9}));
  TGIFImage image;
  std::vector<std::pair<TProgressStage, int>> seen;
  image.OnProgress = [&](const void*, TProgressStage stage, int percent, bool,
                         const std::string& message) {
    EXPECT_EQ(message, gif::kConvertingCaption);
    seen.emplace_back(stage, percent);
  };
  image.ImportBitmap(bitmap);
  const std::vector<std::pair<TProgressStage, int>> expected = {
      {TProgressStage::psStarting, 0},
      {TProgressStage::psRunning, 0},
      {TProgressStage::psRunning, 46},  // row 32 of 70
      {TProgressStage::psRunning, 91},  // row 64 of 70
      {TProgressStage::psEnding, 100}};
  EXPECT_EQ(seen, expected);
}

TEST(GifImport, AddFrameAppendsAndGrowsTheScreen) {
  TGIFImage image;
  TBitmap first, second;
  Fill32(first, 2, 3, std::vector<Rgb>(6, Rgb{0, 0, 0}));
  Fill32(second, 4, 1, std::vector<Rgb>(4, Rgb{255, 255, 255}));
  EXPECT_EQ(image.AddFrame(first), 0);
  EXPECT_EQ(image.AddFrame(second), 1);
  EXPECT_EQ(image.FrameCount(), 2);
  EXPECT_EQ(image.Width(), 4);
  EXPECT_EQ(image.Height(), 3);
  EXPECT_EQ(image.Frame(1)->PixelAt(3, 0), 215);
}

// A copy of an image: header, settings and frames; the copy's own handlers survive it.
TEST(GifImport, ImageCopyTakesHeaderSettingsAndFrames) {
  TGIFImage source;
  TBitmap bitmap;
  Fill32(bitmap, 3, 1, {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}});
  source.ImportBitmap(bitmap);
  source.ScreenHeader->ScreenDescriptor.BackgroundIndex = 7;
  source.DitherKind = DitherStucki;
  source.ReductionBitCount = 3;

  TGIFImage copy;
  int own_warnings = 0;
  copy.WarningHandler = [&](const void*, int, const std::string&) { ++own_warnings; };
  std::vector<int> percents;
  source.OnProgress = [&](const void*, TProgressStage, int percent, bool, const std::string& m) {
    if (m == gif::kCopyingCaption) percents.push_back(percent);
  };
  copy.ImportBitmap(&source);

  ASSERT_EQ(copy.FrameCount(), 1);
  EXPECT_EQ(copy.ScreenHeader->ScreenDescriptor.BackgroundIndex, 7);
  EXPECT_EQ(copy.DitherKind, DitherStucki);
  EXPECT_EQ(copy.ReductionBitCount, kDefaultReductionBitCount);  // not copied
  TGIFSubImage* frame = copy.Frame(0);
  EXPECT_NE(frame, source.Frame(0));
  EXPECT_EQ(std::vector<uint8_t>(frame->Raster.get(), frame->Raster.get() + 3),
            (std::vector<uint8_t>{180, 30, 5}));
  EXPECT_EQ(frame->LocalMap->EntryCount, 256);
  EXPECT_EQ(percents, (std::vector<int>{0, 100, 100}));
  EXPECT_TRUE(copy.WarningHandler);
  EXPECT_FALSE(copy.OnProgress);

  copy.ImportBitmap(static_cast<TGIFImage*>(nullptr));
  EXPECT_EQ(copy.FrameCount(), 0);
}

// A 6 x 1 frame of colours a a a b b c (used 3, 2 and 1 times) and a mask over it.
TEST(GifImport, TransparencyMaskTakesAFreeEntry) {
  const Rgb a{10, 0, 0}, b{0, 20, 0}, c{0, 0, 30}, on{255, 255, 255}, off{0, 0, 0};
  struct Case {
    const char* what;
    std::vector<Rgb> mask;
    int mask_width;
    std::vector<uint8_t> raster;  // empty: no transparency added
  } cases[] = {
      {"two pixels masked", {on, off, off, off, off, on}, 6, {3, 0, 0, 1, 1, 3}},
      {"nothing masked", {off, off, off, off, off, off}, 6, {}},
      {"a narrower mask marks only what it covers", {off, on, on}, 3, {0, 3, 3, 1, 1, 2}},
  };
  for (const Case& k : cases) {
    TBitmap bitmap;
    Fill24(bitmap, 6, 1, {a, a, a, b, b, c});
    TGIFImage image;
    image.ReductionMethod = ReduceNone;
    image.ImportBitmap(bitmap);
    TGIFSubImage* frame = image.Frame(0);
    TBitmap mask;
    Fill32(mask, k.mask_width, 1, k.mask);
    frame->AddTransparencyMask(mask);
    const std::vector<uint8_t> raster(frame->Raster.get(), frame->Raster.get() + 6);
    if (k.raster.empty()) {
      EXPECT_EQ(raster, (std::vector<uint8_t>{0, 0, 0, 1, 1, 2})) << k.what;
      EXPECT_EQ(frame->LocalMap->EntryCount, 3) << k.what;
      EXPECT_EQ(frame->ExtensionItems->ItemCount(), 0) << k.what;
      EXPECT_FALSE(frame->HasTransparency) << k.what;
      continue;
    }
    EXPECT_EQ(raster, k.raster) << k.what;
    ASSERT_EQ(frame->LocalMap->EntryCount, 4) << k.what;
    EXPECT_EQ(EntryOf(*frame->LocalMap, 3), (Rgb{0, 0, 0}));
    ASSERT_NE(frame->ControlExtension, nullptr) << k.what;
    EXPECT_TRUE(frame->ControlExtension->Transparent());
    EXPECT_EQ(frame->ControlExtension->TransparentIndex(), 3);
    EXPECT_TRUE(frame->HasTransparency);
  }
}

// A frame using all 256 entries has no room for a transparent one.
TEST(GifImport, FullColourTableGetsNoTransparency) {
  std::vector<Rgb> pixels;
  for (int i = 0; i < 256; ++i) pixels.push_back({static_cast<uint8_t>(i), 0, 0});
  TBitmap bitmap;
  Fill24(bitmap, 256, 1, pixels);
  TGIFImage image;
  image.ReductionMethod = ReduceNone;
  image.ImportBitmap(bitmap);
  TBitmap mask;
  Fill32(mask, 256, 1, std::vector<Rgb>(256, Rgb{255, 255, 255}));
  image.Frame(0)->AddTransparencyMask(mask);
  EXPECT_EQ(image.Frame(0)->LocalMap->EntryCount, 256);
  EXPECT_FALSE(image.Frame(0)->HasTransparency);
}

// Copying a frame copies its extensions through their file form.
TEST(GifImport, FrameCopyTakesExtensions) {
  TBitmap bitmap;
  Fill32(bitmap, 2, 2, {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}});
  TGIFImage source;
  source.ImportBitmap(bitmap);
  TGIFSubImage* original = source.Frame(0);
  original->SetLeft(3);
  auto control = std::make_unique<TGIFGraphicControlExtension>(original);
  control->SetDelay(25);
  control->SetTransparent(true);
  control->SetTransparentIndex(180);
  original->ExtensionItems->Append(std::move(control));

  TGIFImage copy;
  copy.ImportBitmap(*original);
  ASSERT_EQ(copy.FrameCount(), 1);
  TGIFSubImage* frame = copy.Frame(0);
  EXPECT_EQ(frame->Left(), 3);
  EXPECT_EQ(copy.Width(), 0);  // a copied descriptor does not grow the screen
  ASSERT_EQ(frame->ExtensionItems->ItemCount(), 1);
  ASSERT_NE(frame->ControlExtension, nullptr);
  EXPECT_NE(frame->ControlExtension, original->ControlExtension);
  EXPECT_EQ(frame->ControlExtension->Delay(), 25);
  EXPECT_EQ(frame->ControlExtension->TransparentIndex(), 180);
  EXPECT_TRUE(frame->HasTransparency);
  EXPECT_EQ(std::vector<uint8_t>(frame->Raster.get(), frame->Raster.get() + 4),
            (std::vector<uint8_t>{0, 180, 30, 5}));
}

// The job's road on real pictures: every corpus GIF the reader takes is rendered, brought to
// 32 bits and imported; each pixel must be the cube index of its rendered colour.
TEST(GifImport, CorpusRenderingsMapOntoTheCube) {
  KESTRUNE_REQUIRE_CORPUS();
  int checked = 0;
  for (const std::string& path : test::CorpusFiles("gif", {".gif"})) {
    TGIFImage source;
    TBitmap bitmap;
    try {
      source.LoadFromFile(path);
      if (source.Empty() || int64_t{source.Width()} * source.Height() > 4'000'000) continue;
      source.AssignTo(bitmap);
    } catch (const Exception&) {
      continue;  // broken files are the reader's business
    }
    if (bitmap.Empty()) continue;
    bitmap.SetPixelFormat(TPixelFormat::pf32bit);
    const int w = bitmap.Width(), h = bitmap.Height();
    std::vector<uint8_t> expected;
    expected.reserve(static_cast<size_t>(w) * static_cast<size_t>(h));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const uint8_t* p = bitmap.ScanLine(y) + 4 * x;
        expected.push_back(static_cast<uint8_t>(CubeIndex({p[2], p[1], p[0]})));
      }
    TGIFImage image;
    image.ImportBitmap(bitmap);
    ASSERT_EQ(image.FrameCount(), 1) << path;
    TGIFSubImage* frame = image.Frame(0);
    ASSERT_EQ(frame->RasterSize, w * h) << path;
    EXPECT_EQ(std::vector<uint8_t>(frame->Raster.get(), frame->Raster.get() + frame->RasterSize),
              expected)
        << path;
    ++checked;
  }
  EXPECT_GT(checked, 0);
}

}  // namespace
}  // namespace kestrune
