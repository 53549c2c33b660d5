// SPDX-License-Identifier: MIT
// The pixel transforms: every orientation, pixel form and banding against the plain mapping
// built here; the whole-bitmap turn and transform.
#include <algorithm>
#include <cstring>
#include <random>

#include "TestSupport.h"
#include "picture/Transform.h"
#include "platform/Exceptions.h"

namespace kestrune {
namespace {

std::unique_ptr<TBitmap> Numbered(int width, int height, uint32_t fourth = 0) {
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->Allocate32(width, height);
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(bitmap->ScanLine(y));
    for (int x = 0; x < width; ++x)
      row[x] = static_cast<uint32_t>(y * width + x + 1) | fourth << 24;
  }
  return bitmap;
}

std::vector<std::vector<uint32_t>> Rows(const TBitmap& bitmap) {
  std::vector<std::vector<uint32_t>> rows;
  for (int y = 0; y < bitmap.Height(); ++y) {
    auto* row = reinterpret_cast<const uint32_t*>(bitmap.ScanLine(y));
    rows.emplace_back(row, row + bitmap.Width());
  }
  return rows;
}

TEST(RotateBitmap, TwoByThreeBothWays) {
  auto source = Numbered(2, 3);
  std::unique_ptr<TBitmap> turned;
  RotateBitmap(source.get(), turned, true);
  ASSERT_EQ(turned->Width(), 3);
  ASSERT_EQ(turned->Height(), 2);
  EXPECT_EQ(Rows(*turned), (std::vector<std::vector<uint32_t>>{{5, 3, 1}, {6, 4, 2}}));
  RotateBitmap(source.get(), turned, false);
  EXPECT_EQ(Rows(*turned), (std::vector<std::vector<uint32_t>>{{2, 4, 6}, {1, 3, 5}}));
}

TEST(RotateBitmap, NullSourceLeavesDestination) {
  auto kept = Numbered(1, 2);
  TBitmap* before = kept.get();
  RotateBitmap(nullptr, kept, true);
  EXPECT_EQ(kept.get(), before);
}

TEST(RotateBitmap, RefusesSourceNotIn32Bits) {
  TBitmap source;
  source.SetPixelFormat(TPixelFormat::pf24bit);
  source.SetSize(2, 3);
  std::unique_ptr<TBitmap> turned;
  try {
    RotateBitmap(&source, turned, true);
    FAIL() << "turned";
  } catch (const EInvalidGraphicOperation& e) {
    EXPECT_EQ(e.Message(), "回転できるのは 32 ビットのビットマップだけです");
  }
}

// Every size around the 4 x 4 blocks and 64 x 64 tiles of the fast path matches the pixel
// mapping, and a turn back gives the source exactly, fourth bytes included.
TEST(RotateBitmap, MatchesMappingAtEverySizeAndRoundTrips) {
  std::mt19937 random(7);
  const int sizes[] = {1, 2, 3, 4, 5, 7, 8, 63, 64, 65, 67, 130};
  for (int w : sizes)
    for (int h : {1, 3, 4, 9, 64, 69}) {
      TBitmap source;
      source.Allocate32(w, h);
      for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(source.ScanLine(y));
        for (int x = 0; x < w; ++x) row[x] = static_cast<uint32_t>(random());
      }
      for (bool clockwise : {true, false}) {
        std::unique_ptr<TBitmap> turned;
        RotateBitmap(&source, turned, clockwise);
        ASSERT_EQ(turned->Width(), h);
        ASSERT_EQ(turned->Height(), w);
        for (int y = 0; y < w; ++y)
          for (int x = 0; x < h; ++x) {
            int sc = clockwise ? y : w - 1 - y, sr = clockwise ? h - 1 - x : x;
            uint32_t expected = reinterpret_cast<const uint32_t*>(source.ScanLine(sr))[sc];
            ASSERT_EQ(reinterpret_cast<const uint32_t*>(turned->ScanLine(y))[x], expected)
                << w << "x" << h << (clockwise ? " cw" : " ccw") << " at " << x << "," << y;
          }
        std::unique_ptr<TBitmap> back;
        RotateBitmap(turned.get(), back, !clockwise);
        ASSERT_EQ(Rows(*back), Rows(source));
      }
    }
}

// Pictures big enough for the streaming stores (and one whose height defeats their
// alignment) against the plain pixel mapping, in every orientation that swaps the axes.
TEST(RotateBitmap, LargePicturesMatchTheMapping) {
  for (auto [w, h] : {std::pair{1448, 1452}, std::pair{1447, 1453}})
    for (int value : {5, 6, 7, 8}) {
      const TOrientation o = OrientationFromExif(value);
      std::vector<uint32_t> src(size_t(w) * h), dst(size_t(w) * h);
      for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint32_t>(i * 2654435761u);
      TransformRows32(src.data(), size_t(w), w, h, 0, h, o, dst.data(), size_t(h));
      size_t wrong = 0;
      for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
          const size_t x = o.mirror_x ? h - 1 - r : r, y = o.mirror_y ? w - 1 - c : c;
          wrong += dst[y * h + x] != src[size_t(r) * w + c];
        }
      EXPECT_EQ(wrong, 0u) << w << "x" << h << ", orientation " << value;
    }
}

// Strips of 32-bit rows of any height, in any order, fill the destination as the
// whole-picture transform does; sizes that are not multiples of the 4 x 4 blocks included.
TEST(Transform, StripsFillTheWholePicture) {
  for (auto [width, height] : {std::pair{37, 61}, std::pair{1, 9}, std::pair{64, 16}})
    for (int strip : {1, 5, 16})
      for (int value = 1; value <= 8; ++value) {
        const auto source = Numbered(width, height, 0xA0);
        const TOrientation o = OrientationFromExif(value);
        auto out = std::make_unique<TBitmap>();
        out->Allocate32(o.transpose ? height : width, o.transpose ? width : height);
        std::vector<int> firsts;
        for (int first = 0; first < height; first += strip) firsts.push_back(first);
        std::reverse(firsts.begin(), firsts.end());
        for (int first : firsts)
          TransformRows32(reinterpret_cast<const uint32_t*>(source->ScanLine(first)),
                          source->RowBytes() / 4, width, height, first,
                          std::min(strip, height - first), o,
                          reinterpret_cast<uint32_t*>(out->Bits()), out->RowBytes() / 4);
        std::unique_ptr<TBitmap> whole;
        TransformBitmap(source.get(), whole, o);
        EXPECT_EQ(Rows(*out), Rows(*whole))
            << width << " x " << height << ", strips of " << strip << ", orientation " << value;
      }
}

TEST(Transform, OnlyThirtyTwoBitPicturesAreTransformed) {
  TBitmap grey;
  grey.Allocate32(2, 2);
  grey.SetPixelFormat(TPixelFormat::pf24bit);
  std::unique_ptr<TBitmap> out;
  EXPECT_THROW(TransformBitmap(&grey, out, OrientationFromExif(5)), EInvalidGraphicOperation);
  TransformBitmap(nullptr, out, OrientationFromExif(5));  // a null source is left alone
  EXPECT_EQ(out, nullptr);
}

// ---- PlaceBand against the plain mapping ----

// A picture of `pixel`-byte pixels, rows tightly packed.
struct TPlain {
  int width = 0, height = 0, pixel = 1;
  std::vector<uint8_t> bytes;
  const uint8_t* At(int c, int r) const { return bytes.data() + (size_t(r) * width + c) * pixel; }
};

// The naive reference: every pixel moved on its own by the mapping Orientation.h describes,
// through the map where there is one.
TPlain Reference(const TPlain& source, TOrientation o, const TIndexMap* map) {
  TPlain out;
  out.width = o.transpose ? source.height : source.width;
  out.height = o.transpose ? source.width : source.height;
  out.pixel = source.pixel;
  out.bytes.resize(source.bytes.size());
  for (int r = 0; r < source.height; ++r)
    for (int c = 0; c < source.width; ++c) {
      int x = o.transpose ? r : c, y = o.transpose ? c : r;
      if (o.mirror_x) x = out.width - 1 - x;
      if (o.mirror_y) y = out.height - 1 - y;
      uint8_t* to = out.bytes.data() + (size_t(y) * out.width + x) * out.pixel;
      for (int k = 0; k < source.pixel; ++k)
        to[k] = map ? (*map)[source.At(c, r)[k]] : source.At(c, r)[k];
    }
  return out;
}

// A band's pixels: columns first_column + j * column_step, rows first_row + i * row_step.
struct TCut {
  int first_column, column_step, columns, first_row, row_step, rows;
};

// The whole picture in one band.
std::vector<TCut> Whole(int width, int height) {
  return {{0, 1, width, 0, 1, height}};
}

// Tiles of 7 columns and 5 rows (odd sizes, the last ones cut short).
std::vector<TCut> Tiles(int width, int height) {
  std::vector<TCut> cuts;
  for (int r = 0; r < height; r += 5)
    for (int c = 0; c < width; c += 7)
      cuts.push_back({c, 1, std::min(7, width - c), r, 1, std::min(5, height - r)});
  return cuts;
}

// The seven passes of Adam7 interlacing, each handed out `band` of its rows at a time.
std::vector<TCut> Passes(int width, int height, int band) {
  const int passes[7][4] = {{0, 8, 0, 8}, {4, 8, 0, 8}, {0, 4, 4, 8}, {2, 4, 0, 4},
                            {0, 2, 2, 4}, {1, 2, 0, 2}, {0, 1, 1, 2}};
  std::vector<TCut> cuts;
  for (const auto& p : passes) {
    const int columns = (width - p[0] + p[1] - 1) / p[1];
    const int rows = (height - p[2] + p[3] - 1) / p[3];
    if (columns <= 0 || rows <= 0) continue;
    for (int i = 0; i < rows; i += band)
      cuts.push_back({p[0], p[1], columns, p[2] + i * p[3], p[3], std::min(band, rows - i)});
  }
  return cuts;
}

// Three rows at a time, and each pass whole (more rows than a tile of the stepped kernel).
std::vector<TCut> Interlaced(int width, int height) {
  return Passes(width, height, 3);
}
std::vector<TCut> WholePasses(int width, int height) {
  return Passes(width, height, height);
}

// The picture placed band by band, last band first, each band copied out of the source
// with rows three pixels wider than its own, into a destination whose rows have three
// pixels of padding; the padding must come back untouched.
TPlain ByBands(const TPlain& source, TOrientation o, const TIndexMap* map,
               const std::vector<TCut>& cuts, bool* padding_kept) {
  TPlain out;
  out.width = o.transpose ? source.height : source.width;
  out.height = o.transpose ? source.width : source.height;
  out.pixel = source.pixel;
  const size_t pixel = size_t(source.pixel);
  const size_t out_row = (size_t(out.width) + 3) * pixel;
  std::vector<uint8_t> padded(out_row * out.height, 0xEE);
  for (auto cut = cuts.rbegin(); cut != cuts.rend(); ++cut) {
    const size_t band_row = (size_t(cut->columns) + 3) * pixel;
    std::vector<uint8_t> pixels(band_row * cut->rows, 0xDD);
    for (int i = 0; i < cut->rows; ++i)
      for (int j = 0; j < cut->columns; ++j)
        std::memcpy(
            pixels.data() + band_row * i + pixel * j,
            source.At(cut->first_column + j * cut->column_step, cut->first_row + i * cut->row_step),
            pixel);
    TPixelBand band;
    band.Pixels = pixels.data();
    band.RowBytes = band_row;
    band.PixelBytes = source.pixel;
    band.Columns = cut->columns;
    band.Rows = cut->rows;
    band.FirstColumn = cut->first_column;
    band.ColumnStep = cut->column_step;
    band.FirstRow = cut->first_row;
    band.RowStep = cut->row_step;
    PlaceBand(band, source.width, source.height, o, padded.data(), out_row, map);
  }
  *padding_kept = true;
  for (int y = 0; y < out.height; ++y) {
    const uint8_t* row = padded.data() + out_row * y;
    out.bytes.insert(out.bytes.end(), row, row + pixel * out.width);
    *padding_kept &=
        std::all_of(row + pixel * out.width, row + out_row, [](uint8_t b) { return b == 0xEE; });
  }
  return out;
}

// Every orientation, 32-bit pixels, 8-bit indices with and without a map, and the other
// sizes a PNG's own samples take (2, 3, 6 and 8 bytes) and one no format takes (5 bytes,
// copied at its size at run time), sizes around the kernels' blocks and tiles, placed whole,
// in odd tiles and in interlace passes: the plain mapping's bytes every time.
TEST(Transform, EveryOrientationPixelFormAndBandingMatchesTheMapping) {
  std::mt19937 random(11);
  TIndexMap map;
  for (uint8_t& entry : map) entry = static_cast<uint8_t>(random());
  struct TForm {
    const char* name;
    int pixel;
    const TIndexMap* map;
  };
  const TForm forms[] = {{"32-bit", 4, nullptr}, {"8-bit", 1, nullptr},  {"8-bit mapped", 1, &map},
                         {"16-bit", 2, nullptr}, {"24-bit", 3, nullptr}, {"48-bit", 6, nullptr},
                         {"64-bit", 8, nullptr}, {"40-bit", 5, nullptr}};
  struct TBanding {
    const char* name;
    std::vector<TCut> (*cuts)(int, int);
  };
  const TBanding bandings[] = {{"whole", Whole},
                               {"tiles", Tiles},
                               {"interlaced", Interlaced},
                               {"whole passes", WholePasses}};
  const std::pair<int, int> sizes[] = {{1, 1},   {1, 7},    {9, 1},   {5, 3},
                                       {17, 33}, {70, 131}, {133, 67}};
  for (const TForm& form : forms)
    for (auto [width, height] : sizes) {
      TPlain source{width, height, form.pixel, {}};
      source.bytes.resize(size_t(width) * height * form.pixel);
      for (uint8_t& b : source.bytes) b = static_cast<uint8_t>(random());
      for (int value = 1; value <= 8; ++value) {
        const TOrientation o = OrientationFromExif(value);
        const TPlain expected = Reference(source, o, form.map);
        for (const TBanding& banding : bandings) {
          bool padding_kept = false;
          const TPlain placed =
              ByBands(source, o, form.map, banding.cuts(width, height), &padding_kept);
          EXPECT_TRUE(placed.bytes == expected.bytes && padding_kept)
              << form.name << ", " << width << " x " << height << ", orientation " << value << ", "
              << banding.name << (padding_kept ? "" : ": padding written");
        }
      }
    }
}

}  // namespace
}  // namespace kestrune
