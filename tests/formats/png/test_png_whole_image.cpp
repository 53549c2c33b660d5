// SPDX-License-Identifier: MIT
// The image data of small plain RGB pictures inflated in one call: clean files read as
// libpng reads them (RGBA ones through libpng) in both forms, and every kind of damage or oddity is
// left to libpng, which says what it always said (an error, or a warning next to the pixels it
// read).
#include <zlib.h>

#include <cstring>
#include <functional>
#include <string>

#include "PngTestSupport.h"
#include "TestSupport.h"
#include "formats/png/PngError.h"
#include "formats/png/PngReader.h"

namespace kestrune {
namespace {

using namespace test::png;

constexpr int kWidth = 37, kHeight = 23;

// Filter type 0 rows of noise, three or four bytes a pixel.
std::vector<uint8_t> RawRows(int channels) {
  std::vector<uint8_t> raw;
  uint32_t noise = 5;
  for (int y = 0; y < kHeight; ++y) {
    raw.push_back(0);
    for (int i = 0; i < kWidth * channels; ++i) {
      noise = noise * 1103515245 + 12345;
      raw.push_back(static_cast<uint8_t>(noise >> 16));
    }
  }
  return raw;
}

std::vector<uint8_t> Compress(const std::vector<uint8_t>& raw) {
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::vector<uint8_t> out(size);
  EXPECT_EQ(compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 6), Z_OK);
  out.resize(size);
  return out;
}

void Append(std::vector<uint8_t>& file, const std::vector<uint8_t>& bytes) {
  file.insert(file.end(), bytes.begin(), bytes.end());
}

// Signature, IHDR (8 bits, RGB or RGBA), the image data cut into `pieces` IDAT chunks, IEND.
std::vector<uint8_t> File(int channels, const std::vector<uint8_t>& data, int pieces = 1) {
  std::vector<uint8_t> file = HeaderOnlyPng(kWidth, kHeight);
  if (channels == 4) {  // the colour type, and the IHDR's CRC again
    file = {file.begin(), file.begin() + 8};
    Append(file, Chunk("IHDR", {0, 0, 0, kWidth, 0, 0, 0, kHeight, 8, 6, 0, 0, 0}));
  }
  const size_t step = (data.size() + pieces - 1) / pieces;
  for (size_t at = 0; at < data.size(); at += step)
    Append(file,
           Chunk("IDAT",
                 {data.begin() + static_cast<std::ptrdiff_t>(at),
                  data.begin() + static_cast<std::ptrdiff_t>(std::min(data.size(), at + step))}));
  Append(file, Chunk("IEND", {}));
  return file;
}

struct TRead {
  std::vector<uint8_t> Rows;  // as handed out, whole rows one after another
  std::vector<std::string> Warnings;
  std::string Error;
};

TRead Read(const std::vector<uint8_t>& file, TPngForm form) {
  TRead read;
  TMemoryStream stream(file);
  try {
    TPngReader reader(stream, form);
    reader.ReadBands(5, [&](const TPixelBand& band) {
      for (int i = 0; i < band.Rows; ++i) {
        const uint8_t* row = band.Pixels + band.RowBytes * size_t(i);
        read.Rows.insert(read.Rows.end(), row, row + size_t(band.Columns) * band.PixelBytes);
      }
    });
    read.Warnings = reader.TakeWarnings();
  } catch (const EPNG& error) {
    read.Error = error.Message();
  }
  return read;
}

TEST(PngWholeImage, CleanFilesReadInBothFormsWhateverTheirChunks) {
  for (int channels : {3, 4}) {
    const std::vector<uint8_t> raw = RawRows(channels);
    std::vector<uint8_t> own, bgra;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const uint8_t* p = &raw[size_t(y) * (kWidth * channels + 1) + 1 + size_t(x) * channels];
        own.insert(own.end(), p, p + channels);
        bgra.insert(bgra.end(), {p[2], p[1], p[0], channels == 4 ? p[3] : uint8_t{0xFF}});
      }
    for (int pieces : {1, 2, 7}) {
      SCOPED_TRACE(testing::Message() << channels << " channels, " << pieces << " IDAT");
      const std::vector<uint8_t> file = File(channels, Compress(raw), pieces);
      const TRead as_own = Read(file, TPngForm::Own), as_bgra = Read(file, TPngForm::Bgra8);
      EXPECT_EQ(as_own.Error + as_bgra.Error, "");
      EXPECT_EQ(as_own.Rows, own);
      EXPECT_EQ(as_bgra.Rows, bgra);
      EXPECT_TRUE(as_own.Warnings.empty() && as_bgra.Warnings.empty());
    }
  }
}

// Whatever a clean read would not show is libpng's to judge: each of these files is
// refused, or read with a warning; none is read in silence.
TEST(PngWholeImage, DamageAndOdditiesAreLeftToLibpng) {
  const std::vector<uint8_t> raw = RawRows(3);
  const std::vector<uint8_t> data = Compress(raw);
  const struct {
    const char* name;
    std::function<std::vector<uint8_t>()> file;
    const char* said;  // libpng's error, or with a "warning: " before it its warning
  } cases[] = {
      {"IDAT CRC",
       [&] {
         std::vector<uint8_t> file = File(3, data);
         file[file.size() - 12 - 1] ^= 1;  // the last byte of the IDAT's CRC
         return file;
       },
       "IDAT: CRC error"},
      {"unknown filter type",
       [&] {
         std::vector<uint8_t> bad = raw;
         bad[(kWidth * 3 + 1) * 4] = 5;
         return File(3, Compress(bad));
       },
       "bad adaptive filter value"},
      {"Adler-32",
       [&] {
         std::vector<uint8_t> bad = data;
         bad.back() ^= 1;
         return File(3, bad);
       },
       "IDAT: incorrect data check"},
      {"a row too many",
       [&] {
         std::vector<uint8_t> more = raw;
         more.insert(more.end(), raw.begin(), raw.begin() + kWidth * 3 + 1);
         return File(3, Compress(more));
       },
       "warning: IDAT: Too much image data"},
      {"bytes after the stream",
       [&] {
         std::vector<uint8_t> more = data;
         more.insert(more.end(), {1, 2, 3});
         return File(3, more);
       },
       "warning: IDAT: Extra compressed data"},
      {"a row too few",
       [&] {
         return File(3, Compress({raw.begin(), raw.end() - (kWidth * 3 + 1)}));
       },
       "Not enough image data"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TRead read = Read(c.file(), TPngForm::Bgra8);
    const std::string said = c.said, warning = "warning: ";
    if (said.rfind(warning, 0) == 0) {
      EXPECT_EQ(read.Error, "");
      EXPECT_EQ(read.Warnings, std::vector<std::string>{said.substr(warning.size())});
    } else {
      EXPECT_EQ(read.Error, kPngErrorPrefix + said);
    }
  }
}

}  // namespace
}  // namespace kestrune
