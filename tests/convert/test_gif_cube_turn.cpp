// SPDX-License-Identifier: MIT
// The 8-bit road of portrait GIFs against the full one: for every corpus GIF and for
// generated ones (interlaced, offset and clipped frames, transparency, local and global
// tables of every size, indices past the table), turning the first frame's indices onto the
// cube writes exactly the bytes that rendering, turning the 32-bit picture and reducing it
// write, both ways round. Where rendering dithers, the road stands aside.
#include <gtest/gtest.h>

#include "GifTestSupport.h"
#include "JobTestSupport.h"
#include "convert/GifCubeTurn.h"
#include "gif/GIFImage.h"
#include "picture/Transform.h"
#include "platform/Display.h"
#include "platform/Exceptions.h"

namespace kestrune {
namespace {

using test::Bytes;
using test::Cat;
using test::Descriptor;
using test::Header;

Bytes Encode(TBitmap& turned) {
  TGIFImage output;
  output.ImportBitmap(turned);
  TMemoryStream stream;
  output.SaveToStream(stream);
  return stream.Bytes();
}

// The full road: the first frame rendered on the logical screen, turned in 32 bits, reduced.
Bytes FullRoad(TGIFImage& image, bool clockwise) {
  TBitmap source;
  image.AssignTo(source);
  source.SetPixelFormat(TPixelFormat::pf32bit);
  std::unique_ptr<TBitmap> turned;
  RotateBitmap(&source, turned, clockwise);
  return Encode(*turned);
}

// Both roads on a GIF's bytes; "" when they agree, or when the file cannot be read or (for
// files that need not take it) the 8-bit road stands aside.
std::string Compare(const Bytes& gif, bool must_take_road = true) {
  for (bool clockwise : {true, false}) {
    TGIFImage image;
    try {
      TMemoryStream stream(gif);
      image.LoadFromStream(stream);
    } catch (const Exception&) {
      return "";
    }
    std::unique_ptr<TBitmap> cube = TurnGifOntoCube(image, clockwise);
    if (!cube) return must_take_road ? "the 8-bit road stood aside" : "";
    const Bytes fast = Encode(*cube);
    if (fast != FullRoad(image, clockwise))
      return std::string("different bytes turned ") + (clockwise ? "clockwise" : "anticlockwise");
  }
  return "";
}

// Image data of minimum code size 8 for `count` pixels: index (i * 37 + seed) % 256, so
// that every index appears, those past a small table included.
Bytes Pixels(int count, int seed) {
  Bytes pixels;
  for (int i = 0; i < count; ++i) pixels.push_back(static_cast<uint8_t>((i * 37 + seed) % 256));
  return test::LiteralData(8, pixels);
}

// A local table of 2 << code entries, entry i = (i * 7, 255 - i, i * 13).
Bytes LocalTable(int code) {
  Bytes table;
  for (int i = 0; i < (2 << code); ++i)
    table.insert(table.end(), {static_cast<uint8_t>(i * 7), static_cast<uint8_t>(255 - i),
                               static_cast<uint8_t>(i * 13)});
  return table;
}

Bytes Transparent(uint8_t index) {
  return {0x21, 0xF9, 0x04, 0x01, 0x0A, 0x00, index, 0x00};
}

TEST(GifCubeTurn, CorpusFilesGiveTheBytesOfTheFullRoad) {
  KESTRUNE_REQUIRE_CORPUS();
  const std::vector<std::string> files = test::CorpusFiles("gif", {".gif"});
  ASSERT_FALSE(files.empty());
  for (const std::string& path : files)
    EXPECT_EQ(Compare(test::ReadFileBytes(path), false), "") << path;
}

TEST(GifCubeTurn, GeneratedFilesGiveTheBytesOfTheFullRoad) {
  struct Case {
    const char* name;
    Bytes gif;
  };
  std::vector<Case> cases = {
      {"whole screen, global table",
       Cat({Header(13, 21, 7), Descriptor(0, 0, 13, 21), Pixels(13 * 21, 1), {0x3B}})},
      {"whole-screen size at an offset (drawn at the corner)",
       Cat({Header(9, 17, 7), Descriptor(3, 5, 9, 17), Pixels(9 * 17, 2), {0x3B}})},
      {"offset frame inside the screen",
       Cat({Header(20, 31, 7), Descriptor(4, 6, 11, 13), Pixels(11 * 13, 3), {0x3B}})},
      {"frame past the right and bottom edges",
       Cat({Header(20, 31, 7), Descriptor(15, 25, 11, 13), Pixels(11 * 13, 4), {0x3B}})},
      {"frame wholly outside the screen",
       Cat({Header(8, 12, 7), Descriptor(30, 40, 5, 5), Pixels(25, 5), {0x3B}})},
      {"interlaced, local table", Cat({Header(10, 19, -1),
                                       Descriptor(0, 0, 10, 19, 0xC7),
                                       LocalTable(7),
                                       Pixels(190, 6),
                                       {0x3B}})},
      {"transparent, local table beside a global one", Cat({Header(12, 16, 2),
                                                            Transparent(3),
                                                            Descriptor(2, 1, 7, 9, 0x85),
                                                            LocalTable(5),
                                                            Pixels(63, 7),
                                                            {0x3B}})},
      {"several frames", Cat({Header(6, 11, 7),
                              Descriptor(0, 0, 6, 11),
                              Pixels(66, 8),
                              Descriptor(1, 1, 3, 3),
                              Pixels(9, 9),
                              {0x3B}})},
      {"short data", Cat({Header(40, 70, 7), Descriptor(0, 0, 40, 70), Pixels(50, 10), {0x3B}})},
      // Large enough to be turned on two threads, in whole 16 x 16 blocks and odd edges.
      {"large, whole screen",
       Cat({Header(1027, 1301, 7), Descriptor(0, 0, 1027, 1301), Pixels(1027 * 1301, 11), {0x3B}})},
      {"large, offset and clipped at the right and bottom", Cat({Header(1100, 1300, 7),
                                                                 Descriptor(91, 23, 1030, 1290),
                                                                 Pixels(1030 * 1290, 12),
                                                                 {0x3B}})},
  };
  // Every table size, global and local, with every index met.
  for (int code = 0; code < 8; ++code) {
    cases.push_back(
        {"global table",
         Cat({Header(16, 17, code), Descriptor(0, 0, 16, 16), Pixels(256, code), {0x3B}})});
    cases.push_back(
        {"local table", Cat({Header(16, 17, -1),
                             Descriptor(0, 1, 16, 16, static_cast<uint8_t>(0x80 | code)),
                             LocalTable(code),
                             Pixels(256, code),
                             {0x3B}})});
  }
  for (const Case& c : cases) EXPECT_EQ(Compare(c.gif), "") << c.name;
}

// The road stands aside where the full road would not give a plain cube picture or would
// raise: a dithering (paletted) screen, no frames, no colour table at all.
TEST(GifCubeTurn, StandsAsideWhereRenderingIsNotPlain) {
  auto load = [](const Bytes& gif, TGIFImage& image) {
    TMemoryStream stream(gif);
    image.LoadFromStream(stream);
  };
  const Bytes plain = Cat({Header(6, 9, 7), Descriptor(0, 0, 6, 9), Pixels(54, 0), {0x3B}});
  {
    TGIFImage image;
    load(plain, image);
    SetScreenIsPaletted(true);
    EXPECT_EQ(TurnGifOntoCube(image, true), nullptr);
    SetScreenIsPaletted(false);
    EXPECT_NE(TurnGifOntoCube(image, true), nullptr);
  }
  const Bytes no_frames = Cat({Header(6, 9, 7), {0x3B}});
  const Bytes no_table = Cat({Header(6, 9, -1), Descriptor(0, 0, 6, 9), Pixels(54, 0), {0x3B}});
  for (const Bytes& gif : {no_frames, no_table}) {
    TGIFImage image;
    load(gif, image);
    EXPECT_EQ(TurnGifOntoCube(image, true), nullptr);
  }
}

}  // namespace
}  // namespace kestrune
