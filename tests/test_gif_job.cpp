// Portrait GIFs end to end through kestrune-cli, checked with giflib: every portrait corpus
// GIF, and a portrait version of every other one, comes out as a one-frame GIF87a whose
// 256-entry local table is the colour cube and whose pixels are the cube index of the
// rendered source colour at the turned position.
#include <gif_lib.h>

#include <iostream>
#include <map>

#include "TestSupport.h"
#include "convert/RotateBitmap.h"
#include "gif/GIFImage.h"

namespace kestrune {
namespace {

using test::ShellQuote;
using test::TempDir;

int CubeIndex(uint32_t bgr) {
  const int r = (bgr >> 16) & 0xFF, g = (bgr >> 8) & 0xFF, b = bgr & 0xFF;
  return 36 * ((r + 3) / 51) + 6 * ((g + 3) / 51) + (b + 3) / 51;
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
  std::vector<GifColorType> colours;
  std::vector<GifByteType> raster;
  for (int y = 0; y < picture.Height(); ++y)
    for (int x = 0; x < picture.Width(); ++x) {
      uint32_t p = reinterpret_cast<const uint32_t*>(picture.ScanLine(y))[x] & 0xFFFFFF;
      auto [it, added] = index.emplace(p, static_cast<int>(colours.size()));
      if (added) {
        if (colours.size() == 256) return false;
        colours.push_back({static_cast<GifByteType>(p >> 16), static_cast<GifByteType>(p >> 8),
                           static_cast<GifByteType>(p)});
      }
      raster.push_back(static_cast<GifByteType>(it->second));
    }
  while (colours.size() < 256) colours.push_back({0, 0, 0});
  int error = 0;
  GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
  if (!gif) return false;
  ColorMapObject* map = GifMakeMapObject(256, colours.data());
  bool ok =
      EGifPutScreenDesc(gif, picture.Width(), picture.Height(), 8, 0, map) == GIF_OK &&
      EGifPutImageDesc(gif, 0, 0, picture.Width(), picture.Height(), false, nullptr) == GIF_OK;
  for (int y = 0; ok && y < picture.Height(); ++y)
    ok = EGifPutLine(gif, raster.data() + static_cast<size_t>(y) * picture.Width(),
                     picture.Width()) == GIF_OK;
  GifFreeMapObject(map);
  EGifCloseFile(gif, &error);
  return ok;
}

// Checks the job's output for a source picture turned clockwise; "" when it is right.
std::string CheckOutput(const std::string& path, const TBitmap& source) {
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (!gif) return std::string("giflib cannot open it: ") + GifErrorString(error);
  std::string problem;
  const int w = source.Width(), h = source.Height();
  if (DGifSlurp(gif) != GIF_OK) {
    problem = std::string("giflib cannot read it: ") + GifErrorString(gif->Error);
  } else if (gif->ImageCount != 1 || gif->SWidth != h || gif->SHeight != w || gif->SColorMap) {
    problem = "not one frame on an " + std::to_string(h) + "x" + std::to_string(w) +
              " screen without a global table";
  } else {
    const SavedImage& frame = gif->SavedImages[0];
    const ColorMapObject* map = frame.ImageDesc.ColorMap;
    if (frame.ImageDesc.Width != h || frame.ImageDesc.Height != w || !map ||
        map->ColorCount != 256) {
      problem = "frame is not the whole screen with a 256-entry local table";
    } else {
      for (int i = 0; i < 256 && problem.empty(); ++i) {
        const int r = i < 216 ? i / 36 * 51 : 0, g = i < 216 ? i / 6 % 6 * 51 : 0,
                  b = i < 216 ? i % 6 * 51 : 0;
        if (map->Colors[i].Red != r || map->Colors[i].Green != g || map->Colors[i].Blue != b)
          problem = "local table entry " + std::to_string(i) + " is not the cube";
      }
      for (int y = 0; y < w && problem.empty(); ++y)
        for (int x = 0; x < h && problem.empty(); ++x) {
          uint32_t colour = reinterpret_cast<const uint32_t*>(source.ScanLine(h - 1 - x))[y];
          int got = frame.RasterBits[static_cast<size_t>(y) * h + x];
          if (got != CubeIndex(colour))
            problem = "pixel " + std::to_string(x) + "," + std::to_string(y) + " is " +
                      std::to_string(got) + ", cube index " + std::to_string(CubeIndex(colour));
        }
    }
  }
  DGifCloseFile(gif, &error);
  return problem;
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
