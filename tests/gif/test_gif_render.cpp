// SPDX-License-Identifier: MIT
// DIB access, colour lookups, dithering and rendering of GIF frames into bitmaps.
#include "GifTestSupport.h"
#include "TestSupport.h"
#include "gif/GIFDIB.h"
#include "gif/GIFDither.h"
#include "platform/Display.h"

namespace kestrune {
namespace {

using test::Bytes;
using test::Cat;

// Assembles a little-endian 32-bit value. The top byte is widened to uint32_t before its 24-bit
// shift so the shift never lands in the sign bit of an int.
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// Entry i is red 10*i, green i, blue 200, so entry 15 is (150, 15, 200). The 16 entries used stay
// within a byte.
TPaletteHandle Ramp(int count) {
  std::vector<TPaletteEntry> entries;
  for (int i = 0; i < count; ++i)
    entries.push_back({static_cast<uint8_t>(i * 10), static_cast<uint8_t>(i), 200, 0});
  return CreatePalette(std::move(entries));
}

TEST(GifDib, WriterStreamAndRows) {
  TBitmap bitmap;
  TPaletteHandle palette = Ramp(16);
  {
    // Three 8-bit pixels round up to a 4-byte stride.
    TDIBWriter writer(&bitmap, TPixelFormat::pf8bit, 3, 2, palette.get());
    EXPECT_EQ(writer.RowStride(), 4);
    writer.RowAddress(0)[0] = 7;  // top row
    writer.RowAddress(1)[2] = 9;
    // Rows are stored bottom-up, so the top row begins one stride (4 bytes) past the start of the
    // bits.
    EXPECT_EQ(writer.RowAddress(0), writer.DIBBits.get() + 4);  // stored bottom-up
    EXPECT_THROW(writer.RowAddress(-1), EInvalidGraphicOperation);
    EXPECT_THROW(writer.RowAddress(2), EInvalidGraphicOperation);
    // 14 bytes of file header, then 1064 bytes (a 40-byte info header plus 256 four-byte table
    // entries), then 2 rows × 4 bytes of pixels.
    const std::vector<uint8_t> bmp = writer.BuildBMPStream();
    ASSERT_EQ(bmp.size(), 14u + 1064 + 8);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(Le32(bmp, 2), 14u + 1064 + 8);
    EXPECT_EQ(Le32(bmp, 10), 14u + 1064);
    EXPECT_EQ(Le32(bmp, 14), 40u);
    EXPECT_EQ(Le32(bmp, 18), 3u);
    EXPECT_EQ(Le32(bmp, 22), 2u);
    EXPECT_EQ(bmp[28], 8);
    // The table is always written with 256 entries, while the important-colours field carries the
    // palette's own count of 16.
    EXPECT_EQ(Le32(bmp, 46), 256u);                                        // colours used
    EXPECT_EQ(Le32(bmp, 50), 16u);                                         // important colours
    EXPECT_EQ(Le32(bmp, 54 + 4 * 15), 200u << 0 | 15u << 8 | 150u << 16);  // blue, green, red, 0
    // Table entries past the palette's 16 are written as zero.
    for (int i = 16; i < 256; ++i) EXPECT_EQ(Le32(bmp, 54 + 4 * static_cast<size_t>(i)), 0u);
  }
  // These checks run after the writer's scope has ended, and the bitmap then holds the written
  // rows and the 256-entry table.
  ASSERT_EQ(bitmap.PixelFormat(), TPixelFormat::pf8bit);
  EXPECT_EQ(bitmap.ScanLine(0)[0], 7);
  EXPECT_EQ(bitmap.ScanLine(1)[2], 9);
  ASSERT_EQ(bitmap.ColorTable().size(), 256u);
  // TRGBQuad is blue, green, red, reserved, so ramp entry 1 (10, 1, 200) reads {200, 1, 10, 0}.
  EXPECT_EQ(bitmap.ColorTable()[1], (TRGBQuad{200, 1, 10, 0}));

  TBitmap plain;
  TDIBWriter black(&plain, TPixelFormat::pf8bit, 1, 1, nullptr);
  black.RowAddress(0);
  // Without a palette, the important-colours field is zero.
  EXPECT_EQ(Le32(black.BuildBMPStream(), 50), 0u);
  // Five 24-bit pixels take 15 bytes, padded to a 16-byte stride.
  TDIBWriter wide(&plain, TPixelFormat::pf24bit, 5, 1, nullptr);
  EXPECT_EQ(wide.RowStride(), 16);
  EXPECT_EQ(wide.HeaderSize, 40);
}

// Each refusal is checked by its exact message, which shows which check ran.
TEST(GifDib, WriterRefusals) {
  TBitmap bitmap;
  try {
    TDIBWriter w(&bitmap, TPixelFormat::pf4bit, 0, 0, nullptr);
    FAIL();
  } catch (const GIFException& e) {
    EXPECT_STREQ(e.what(), gif::kUnsupportedPixelFormatText);  // checked before the size
  }
  try {
    TDIBWriter w(&bitmap, TPixelFormat::pf8bit, 0, 5, nullptr);
    FAIL();
  } catch (const GIFException& e) {
    EXPECT_STREQ(e.what(), gif::kInvalidImageDimensionsText);
  }
}

// On a little-endian store, 0x00102030 is laid down as bytes 30 20 10 00. After the in-place
// 24-bit conversion, the second pixel's bytes 3 to 5 hold blue 0x30 and red 0x10.
TEST(GifDib, ReaderConvertsInPlace) {
  TBitmap bitmap;
  bitmap.Allocate32(2, 2);
  reinterpret_cast<uint32_t*>(bitmap.ScanLine(1))[1] = 0x00102030;
  TDIBReader reader(&bitmap, TPixelFormat::pf24bit);
  EXPECT_EQ(bitmap.PixelFormat(), TPixelFormat::pf24bit);
  const uint8_t* row = reader.RowAddress(1);
  EXPECT_EQ(row[3], 0x30);
  EXPECT_EQ(row[5], 0x10);
}

TEST(GifDib, Palettes) {
  // Cube entry 36r + 6g + b uses levels of 51, so 36 + 12 + 3 is (51, 102, 153).
  TPaletteHandle cube = CreateCubePalette();
  ASSERT_EQ(cube->Count(), 216);
  EXPECT_EQ(cube->Entry(0), (TPaletteEntry{0, 0, 0, 0}));
  EXPECT_EQ(cube->Entry(215), (TPaletteEntry{255, 255, 255, 0}));
  EXPECT_EQ(cube->Entry(36 * 1 + 6 * 2 + 3), (TPaletteEntry{51, 102, 153, 0}));
  TGIFImage image;
  TGIFColorMap& map = *image.ScreenHeader->GlobalMap;
  // An empty colour map yields a null handle rather than an empty palette.
  EXPECT_EQ(map.CreatePaletteHandle(), nullptr);
  map.AppendColor(RGBToColor(1, 2, 3));
  TPaletteHandle one = map.CreatePaletteHandle();
  ASSERT_EQ(one->Count(), 1);
  EXPECT_EQ(one->Entry(0), (TPaletteEntry{1, 2, 3, 4}));
}

TEST(GifLookup, FixedLookups) {
  struct Case {
    const char* name;
    TColorLookup* lookup;
    uint8_t r, g, b;
    int index;
    uint8_t chosen;  // every channel of the chosen colour
  };
  // The fixed lookups need no palette. Only red and blue are compared, and every expected colour
  // is grey.
  TGrayScaleLookup gray;
  TMonochromeLookup mono;
  TNetscapeColorLookup cube;
  // Mono splits between 127 and 128. The cube moves to level 1 at 48 (index 43 = 36 + 6 + 1) and
  // to level 5 only at 252, so 251 stays on level 4 (204).
  const Case cases[] = {
      {"grey 100", &gray, 100, 100, 100, 100, 100}, {"grey 255", &gray, 255, 255, 255, 255, 255},
      {"mono 128", &mono, 128, 128, 128, 1, 255},   {"mono 127", &mono, 127, 127, 127, 0, 0},
      {"cube 47", &cube, 47, 47, 47, 0, 0},         {"cube 48", &cube, 48, 48, 48, 43, 51},
      {"cube 251", &cube, 251, 251, 251, 172, 204}, {"cube 252", &cube, 252, 252, 252, 215, 255},
  };
  for (const Case& c : cases) {
    uint8_t r, g, b;
    EXPECT_EQ(c.lookup->MapColor(c.r, c.g, c.b, r, g, b), c.index) << c.name;
    EXPECT_EQ(r, c.chosen) << c.name;
    EXPECT_EQ(b, c.chosen) << c.name;
  }
  EXPECT_EQ(cube.ColorCount, 216);
}

TEST(GifLookup, FastLookupPrefersTheLowerIndex) {
  // Entries 1 and 2 are duplicates, and entries 3 and 4 are placed so that some colours are
  // equally far from both.
  TPaletteHandle palette = CreatePalette(
      {{0, 0, 0, 0}, {200, 10, 10, 0}, {200, 10, 10, 0}, {100, 100, 100, 0}, {110, 90, 100, 0}});
  TFastColorLookup lookup(palette.get());
  EXPECT_EQ(lookup.ColorCount, 5);
  uint8_t r, g, b;
  EXPECT_EQ(lookup.MapColor(200, 10, 10, r, g, b), 1);
  // 190, 20, 10 is still nearest entry 1.
  EXPECT_EQ(lookup.MapColor(190, 20, 10, r, g, b), 1);  // nearest, searched once for its cell
  EXPECT_EQ(r, 200);
  // Equally far from entries 3 and 4: the lower index wins.
  EXPECT_EQ(lookup.MapColor(105, 95, 120, r, g, b), 3);
  // A colour in the 5-bit cell that entry 4 owns gets entry 4, without a search.
  EXPECT_EQ(lookup.MapColor(105, 95, 100, r, g, b), 4);
}

TEST(GifDither, SerpentineAndErrorDiffusion) {
  // Cube colours pass through unchanged (every error is zero), walked in serpentine order.
  TNetscapeColorLookup cube;
  // A width of 3 makes the walk's reversal visible after one row.
  TFloydSteinbergDitherer exact(3, &cube);
  std::vector<int> order;
  for (int y = 0; y < 2; ++y) {
    // CurrentColumn moves after each DitherPixel. The loop ends once the column leaves 0 to
    // width−1, and AdvanceRow then reverses the direction.
    for (int x = exact.CurrentColumn; x >= 0 && x < 3; x = exact.CurrentColumn) {
      uint8_t r, g, b;
      EXPECT_EQ(exact.DitherPixel(51, 102, 153, r, g, b), 36 + 12 + 3);
      order.push_back(x);
    }
    exact.AdvanceRow();
  }
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 2, 1, 0}));

  // Mid grey on black and white: about half the pixels white, widths 1 and 64.
  for (int width : {1, 64}) {
    TMonochromeLookup mono;
    TFloydSteinbergDitherer dither(width, &mono);
    int white = 0, total = 0;
    for (int y = 0; y < 64; ++y) {
      for (int x = dither.CurrentColumn; x >= 0 && x < width; x = dither.CurrentColumn) {
        uint8_t r, g, b;
        // The mono lookup returns index 1 for white and 0 for black, so summing the indices counts
        // the white pixels.
        white += dither.DitherPixel(128, 128, 128, r, g, b);
        ++total;
      }
      dither.AdvanceRow();
    }
    EXPECT_NEAR(static_cast<double>(white) / total, 0.5, 0.05) << width;
  }
}

// A one-frame image loaded from bytes: a width x height frame at (left, top) on a screen,
// pixels given, an optional local table of `local` colours and an optional transparent index.
std::unique_ptr<TGIFImage> MakeImage(int screen_w, int screen_h, int left, int top, int width,
                                     int height, const Bytes& pixels, int local = 0,
                                     int transparent = -1, bool global = true) {
  // A local table of 2 << code entries is sized by the bits code. Entry i is (16*i, 7, 9), so with
  // 16 colours entry 15 is (240, 7, 9).
  Bytes local_table;
  uint8_t flags = 0;
  if (local > 0) {
    const int code = test::BitsForColorsCode(local);
    flags = static_cast<uint8_t>(0x80 | code);
    for (int i = 0; i < (2 << code); ++i)
      local_table.insert(local_table.end(), {static_cast<uint8_t>(i * 16), 7, 9});
  }
  Bytes gce;
  // A graphic control extension with the transparency flag set and the given index, zero delay and
  // a zero terminator.
  if (transparent >= 0) gce = {0x21, 0xF9, 4, 1, 0, 0, static_cast<uint8_t>(transparent), 0};
  // The bytes are ordered header, optional control extension, descriptor, optional local table,
  // image data, and then the 0x3B trailer.
  const Bytes bytes = Cat({test::Header(screen_w, screen_h, global ? 1 : -1),
                           gce,
                           test::Descriptor(left, top, width, height, flags),
                           local_table,
                           test::LiteralData(4, pixels),
                           {0x3B}});
  auto image = std::make_unique<TGIFImage>();
  TMemoryStream stream(bytes);
  image->LoadFromStream(stream);
  return image;
}

// The six indices fill two rows, so row 1 starts with index 3.
TEST(GifRender, FrameCoveringTheScreen) {
  // Global table of 4 colours: (0,0,0), (85,85,85), (170,170,170), (255,255,255).
  auto image = MakeImage(3, 2, 0, 0, 3, 2, {0, 1, 2, 3, 2, 1});
  TBitmap copy;
  image->AssignTo(copy);
  ASSERT_EQ(copy.PixelFormat(), TPixelFormat::pf8bit);
  ASSERT_EQ(copy.Width(), 3);
  EXPECT_EQ(copy.ScanLine(1)[0], 3);
  EXPECT_EQ(copy.ColorTable()[2], (TRGBQuad{170, 170, 170, 0}));
  copy.SetPixelFormat(TPixelFormat::pf32bit);
  // Index 1 is grey 85, which reads as 0x555555 once the bitmap is converted to 32 bits.
  EXPECT_EQ(reinterpret_cast<const uint32_t*>(copy.ScanLine(0))[1], 0x555555u);

  // 16 local colours: a 256-entry table, the 16 colours then black.
  auto local = MakeImage(1, 1, 0, 0, 1, 1, {15}, 16);
  TBitmap* frame = local->Frame(0)->FrameBitmap();
  ASSERT_EQ(frame->ColorTable().size(), 256u);
  EXPECT_EQ(frame->ColorTable()[15], (TRGBQuad{9, 7, 240, 0}));
  EXPECT_EQ(frame->ColorTable()[16], (TRGBQuad{0, 0, 0, 0}));
  EXPECT_EQ(local->RenderToBitmap()->ScanLine(0)[0], 15);

  // Neither table: the first render raises.
  auto none = MakeImage(1, 1, 0, 0, 1, 1, {0}, 0, -1, false);
  try {
    none->RenderToBitmap();
    FAIL();
  } catch (const GIFException& e) {
    EXPECT_STREQ(e.what(), gif::kNoColorTableText);
  }
  // InPaletteQuery is back to false even though rendering raised.
  EXPECT_FALSE(none->InPaletteQuery);
}

// The frame covers x from 10 to 109 and y from 20 to 69. Every screen pixel outside it stays
// white.
TEST(GifRender, FrameOnALargerScreenStartsWhite) {
  Bytes pixels(100 * 50, 1);
  auto image = MakeImage(200, 100, 10, 20, 100, 50, pixels);
  TBitmap copy;
  image->AssignTo(copy);
  ASSERT_EQ(copy.Width(), 200);
  ASSERT_EQ(copy.Height(), 100);
  copy.SetPixelFormat(TPixelFormat::pf32bit);
  auto at = [&](int x, int y) {
    return reinterpret_cast<const uint32_t*>(copy.ScanLine(y))[x] & 0xFFFFFF;
  };
  const std::pair<int, int> inside[] = {{10, 20}, {109, 69}, {50, 40}};
  // Each outside point sits one pixel past an edge of the frame, except (0, 0) in the far corner.
  const std::pair<int, int> outside[] = {{9, 20}, {110, 69}, {10, 19}, {109, 70}, {0, 0}};
  for (auto [x, y] : inside) EXPECT_EQ(at(x, y), 0x555555u) << x << "," << y;
  for (auto [x, y] : outside) EXPECT_EQ(at(x, y), 0xFFFFFFu) << x << "," << y;
}

TEST(GifRender, TransparencyMask) {
  // 17 x 1, index 2 transparent at x = 0, 8 and 16.
  Bytes pixels(17, 1);
  for (int x : {0, 8, 16}) pixels[static_cast<size_t>(x)] = 2;
  auto image = MakeImage(17, 1, 0, 0, 17, 1, pixels, 0, 2);
  TGIFSubImage* frame = image->Frame(0);
  TBitmap* bitmap = frame->FrameBitmap();
  // The frame bitmap keeps the transparent index itself; transparency lives only in the separate
  // mask.
  EXPECT_EQ(bitmap->ScanLine(0)[8], 2);  // the index stays
  ASSERT_NE(frame->MaskHandle, nullptr);
  EXPECT_FALSE(frame->MaskStale);
  const uint8_t* mask = frame->MaskHandle->ScanLine(0);
  EXPECT_EQ(mask[0], 0x80);
  EXPECT_EQ(mask[1], 0x80);
  EXPECT_EQ(mask[2], 0x80);

  // A frame that uses no transparent index gets no mask at all.
  auto clear = MakeImage(2, 1, 0, 0, 2, 1, {1, 1}, 0, 2);
  clear->Frame(0)->FrameBitmap();
  EXPECT_EQ(clear->Frame(0)->MaskHandle, nullptr);
}

TEST(GifRender, DitheredOnAPalettedScreen) {
  // The paletted-screen flag is cleared again before any ASSERT can return early, so later tests
  // see the default.
  SetScreenIsPaletted(true);
  auto image = MakeImage(2, 1, 0, 0, 2, 1, {3, 0});
  EXPECT_TRUE(image->WantsDither());
  TBitmap* bitmap = image->RenderToBitmap();
  SetScreenIsPaletted(false);
  ASSERT_NE(bitmap, nullptr);
  // The dithered result uses the 216-colour cube, with black filling entries 216 to 255.
  ASSERT_EQ(bitmap->ColorTable().size(), 256u);
  EXPECT_EQ(bitmap->ColorTable()[215], (TRGBQuad{255, 255, 255, 0}));
  EXPECT_EQ(bitmap->ColorTable()[216], (TRGBQuad{0, 0, 0, 0}));
  EXPECT_EQ(bitmap->ScanLine(0)[0], 215);  // white
  EXPECT_EQ(bitmap->ScanLine(0)[1], 0);    // black
}

TEST(GifRender, OnlyFrameZeroOfAnAnimation) {
  // Two 1×1 frames with indices 2 and 3, so the rendered index shows which frame was drawn.
  const Bytes bytes = Cat({test::Header(1, 1),
                           test::Descriptor(0, 0, 1, 1),
                           test::LiteralData(2, {2}),
                           test::Descriptor(0, 0, 1, 1),
                           test::LiteralData(2, {3}),
                           {0x3B}});
  TGIFImage image;
  TMemoryStream stream(bytes);
  image.LoadFromStream(stream);
  ASSERT_EQ(image.FrameCount(), 2);
  EXPECT_EQ(image.RenderToBitmap()->ScanLine(0)[0], 2);
  // Repeated renders return the same bitmap pointer.
  EXPECT_EQ(image.RenderToBitmap(), image.RenderToBitmap());  // cached
}

}  // namespace
}  // namespace kestrune
