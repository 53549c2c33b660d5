// Helpers of the JPEG suites: portable any-map pictures, libjpeg-turbo's djpeg and cjpeg as
// independent decoder and encoder, and a walk over a JPEG file's markers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "formats/Bitmap.h"

namespace kestrune::test {

// A picture as djpeg writes it: rows top first, 1 (grey) or 3 (red, green, blue) samples.
struct TPnm {
  int width = 0;
  int height = 0;
  int channels = 3;
  std::vector<uint8_t> samples;
  friend bool operator==(const TPnm&, const TPnm&) = default;
};

TPnm ReadPnm(const std::string& path);
void WritePnm(const std::string& path, const TPnm& picture);
// A deterministic colour picture of gradients and waves, with (when `detailed`) a sharp-edged
// box and fine noise.
TPnm SyntheticPicture(int width, int height, bool detailed = true);
TPnm Rotate(const TPnm& picture, bool clockwise);
TPnm GreyToRgb(const TPnm& picture);
// A bitmap's pixels (any format the bitmap converts from) as red, green, blue samples.
TPnm FromBitmap(const TBitmap& bitmap);
double Psnr(const TPnm& a, const TPnm& b);

// True when djpeg and cjpeg are installed.
bool HaveJpegTools();
#define KESTRUNE_REQUIRE_JPEG_TOOLS()                                                      \
  do {                                                                                     \
    if (!::kestrune::test::HaveJpegTools())                                                \
      GTEST_SKIP() << "djpeg/cjpeg not installed (package libjpeg-turbo-progs); skipping"; \
  } while (0)

// djpeg `options` of `jpeg`, read back (warnings allowed).
TPnm Djpeg(const std::string& jpeg, const std::string& options);
// cjpeg `options` of the picture, into `out`.
void Cjpeg(const TPnm& picture, const std::string& options, const std::string& out);

struct TSegment {
  uint8_t marker = 0;         // 0xD8 SOI, 0xE0 APP0, 0xDB DQT, 0xC0 SOF0, ...
  std::vector<uint8_t> body;  // the segment after its length field (empty for SOI, EOI)
};
// The markers of a JPEG file in order, entropy-coded data skipped.
std::vector<TSegment> Segments(const std::vector<uint8_t>& file);

}  // namespace kestrune::test
