// SPDX-License-Identifier: MIT
// Helpers of the JPEG suites: portable any-map pictures, libjpeg-turbo's djpeg and cjpeg as
// independent decoder and encoder, and a walk over a JPEG file's markers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "picture/Bitmap.h"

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
// What the ".jpg" branch writes for a portrait input by default: the input as djpeg decodes it
// (with `djpeg_options`; grey made RGB), turned, encoded by cjpeg at `quality` with
// `cjpeg_options` (an ICC profile, say). Made in `dir`.
std::vector<uint8_t> ExpectedTurnedJpeg(const std::string& input, const std::string& djpeg_options,
                                        bool clockwise, int quality, const TempDir& dir,
                                        const std::string& cjpeg_options = "");

struct TSegment {
  uint8_t marker = 0;         // 0xD8 SOI, 0xE0 APP0, 0xDB DQT, 0xC0 SOF0, ...
  std::vector<uint8_t> body;  // the segment after its length field (empty for SOI, EOI)
};
// The markers of a JPEG file in order, entropy-coded data skipped.
std::vector<TSegment> Segments(const std::vector<uint8_t>& file);

// A JPEG file built by hand, byte by byte, of a flat grey picture: every component sampled
// 1x1 with a quantization table of ones and Huffman tables of a single one-bit code (DC:
// difference 0; AC: end of block). A block therefore costs exactly one bit in a progressive
// file's first DC scan and two in a sequential scan (DC difference and end of block), and
// entropy data of zero bytes decode to it.
//
//   THandJpeg jpeg(64, 128, 1, true);   // SOI, DQT, SOF2, DHT
//   jpeg.DcScan();                      // SOS of every component + the data of every block
//   jpeg.EmptyAcScans(10);              // SOS of the first component's AC band, no data
//   std::vector<uint8_t> bytes = jpeg.End();   // EOI
class THandJpeg {
 public:
  THandJpeg(int width, int height, int components, bool progressive, bool arithmetic = false);
  // The scan of every component, with `fraction` of its entropy data: the first DC scan of
  // a progressive file, the only scan of a sequential one.
  THandJpeg& DcScan(double fraction = 1.0);
  // `count` scans of AC coefficients 1-63 of the first component, each with no data at all.
  THandJpeg& EmptyAcScans(int count);
  // The file, ended by EOI.
  std::vector<uint8_t> End() const;

 private:
  void Segment(uint8_t marker, const std::vector<uint8_t>& body);

  int components_;
  bool progressive_;
  size_t blocks_ = 0;
  std::vector<uint8_t> bytes_;
};

}  // namespace kestrune::test
