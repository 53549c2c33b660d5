// SPDX-License-Identifier: MIT
// Portrait GIFs end to end through kestrune-cli, checked with giflib: every portrait corpus
// GIF, and a portrait version of every other one, comes out as a one-frame GIF87a whose
// 256-entry local table is the colour cube and whose pixels are the cube index of the
// rendered source colour at the turned position.
#include <iostream>
#include <map>

#include "GifColorFixtures.h"
#include "GiflibOracle.h"
#include "JobTestSupport.h"
#include "gif/GIFImage.h"
#include "picture/Transform.h"

namespace kestrune {
namespace {

using test::ShellQuote;
using test::TempDir;

// The cube index of a 32-bit pixel (blue, green, red, fourth byte).
int CubeIndex(uint32_t bgr) {
  return test::CubeIndex(
      {static_cast<uint8_t>(bgr >> 16), static_cast<uint8_t>(bgr >> 8), static_cast<uint8_t>(bgr)});
}

// Frame 0 of a GIF file on its logical screen, as the job renders it, in 32 bits.
bool Render(const std::string& path, TBitmap& out) {
  try {
    TGIFImage image;
    image.LoadFromFile(path);
    if (image.Width() == 0 || image.Height() == 0 || image.Frames->ItemCount() == 0) return false;
    image.AssignTo(out);
    out.SetPixelFormat(TPixelFormat::pf32bit);
    return true;
  } catch (const Exception&) {
    return false;
  }
}

// Writes a 32-bit picture of at most 256 colours as a GIF with giflib, so that the job's
// input is made by an independent encoder. False when the picture has too many colours.
bool WriteWithGiflib(const TBitmap& picture, const std::string& path) {
  std::map<uint32_t, int> index;
  std::vector<test::GiflibColor> colours;
  std::vector<uint8_t> raster;
  for (int y = 0; y < picture.Height(); ++y)
    for (int x = 0; x < picture.Width(); ++x) {
      uint32_t p = reinterpret_cast<const uint32_t*>(picture.ScanLine(y))[x] & 0xFFFFFF;
      auto [it, added] = index.emplace(p, static_cast<int>(colours.size()));
      if (added) {
        if (colours.size() == 256) return false;
        colours.push_back(
            {static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8), static_cast<uint8_t>(p)});
      }
      raster.push_back(static_cast<uint8_t>(it->second));
    }
  return test::GiflibWrite(path, picture.Width(), picture.Height(), colours, raster);
}

// Checks the job's output for a source picture turned clockwise; "" when it is right.
std::string CheckOutput(const std::string& path, const TBitmap& source) {
  const test::GiflibResult gif = test::GiflibDecode(test::ReadFileBytes(path));
  const int w = source.Width(), h = source.Height();
  if (!gif.ok) return "giflib cannot read it: " + gif.error;
  if (gif.frames.size() != 1 || gif.screen_width != h || gif.screen_height != w ||
      !gif.global_table.empty())
    return "not one frame on an " + std::to_string(h) + "x" + std::to_string(w) +
           " screen without a global table";
  const test::GiflibFrame& frame = gif.frames[0];
  if (frame.width != h || frame.height != w || frame.local_table.size() != 256)
    return "frame is not the whole screen with a 256-entry local table";
  for (int i = 0; i < 256; ++i) {
    const uint8_t r = i < 216 ? i / 36 * 51 : 0, g = i < 216 ? i / 6 % 6 * 51 : 0,
                  b = i < 216 ? i % 6 * 51 : 0;
    if (frame.local_table[static_cast<size_t>(i)] != test::GiflibColor{r, g, b})
      return "local table entry " + std::to_string(i) + " is not the cube";
  }
  for (int y = 0; y < w; ++y)
    for (int x = 0; x < h; ++x) {
      uint32_t colour = reinterpret_cast<const uint32_t*>(source.ScanLine(h - 1 - x))[y];
      int got = frame.pixels[static_cast<size_t>(y) * h + x];
      if (got != CubeIndex(colour))
        return "pixel " + std::to_string(x) + "," + std::to_string(y) + " is " +
               std::to_string(got) + ", cube index " + std::to_string(CubeIndex(colour));
    }
  return "";
}

TEST(GifJob, PortraitCorpusFilesTurnOntoTheCube) {
  KESTRUNE_REQUIRE_CORPUS();
  TempDir dir;
  int turned = 0;
  for (const std::string& file : test::CorpusFiles("gif", {".gif"})) {
    TBitmap source;
    if (!Render(file, source)) continue;
    std::string input = dir / ("in" + std::to_string(turned) + ".gif");
    if (source.Height() > source.Width()) {
      test::WriteFileBytes(input, test::ReadFileBytes(file));
    } else if (source.Height() < source.Width()) {
      // A portrait version made by turning the rendered picture counter-clockwise.
      std::unique_ptr<TBitmap> portrait;
      RotateBitmap(&source, portrait, false);
      if (!WriteWithGiflib(*portrait, input)) continue;
      source.Assign(*portrait);
    } else {
      continue;
    }
    std::string out, err;
    ASSERT_EQ(test::RunCommand(ShellQuote(test::CliPath()) + " " + ShellQuote(input), &out, &err),
              0)
        << file << ": " << err;
    EXPECT_NE(out.find("変換完了"), std::string::npos) << file;
    std::vector<uint8_t> bytes =
        test::ReadFileBytes(dir / ("in" + std::to_string(turned) + "_PSP.gif"));
    ASSERT_GE(bytes.size(), 6u) << file;
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), "GIF87a") << file;
    EXPECT_EQ(CheckOutput(dir / ("in" + std::to_string(turned) + "_PSP.gif"), source), "") << file;
    ++turned;
  }
  EXPECT_GT(turned, 20);
  std::cout << turned << " portrait GIFs turned\n";
}

}  // namespace
}  // namespace kestrune
