// SPDX-License-Identifier: MIT
// Reading BMP files: every header form (12-byte core, 40-byte info and its longer
// successors), 1/4/8/16/24/32 bits per pixel, bit-field masks, bottom-up and top-down rows,
// and run-length 4- and 8-bit pictures (decoded into the 32-bit device form).
//
//   TBitmap picture;
//   ReadBmp(stream, picture);                  // the whole picture in the file's own form
//
//   TBmpReader reader(stream, warnings);       // headers and colour table only
//   if (reader.Width() < reader.Height())
//     reader.ReadBands(16, sink);              // 32-bit bands, as SetPixelFormat(pf32bit)
//                                              // would make them, without a full copy
//
// Errors, all raised before any pixel memory is allocated: EInvalidGraphic
// "ビットマップイメージが不正です" (no "BM", planes not 1, a form or size that cannot be read,
// a header promising far more picture than the file holds), EReadError when the file ends
// inside the headers or colour table. Pixel data shorter than promised reads as zero, with a
// warning to the handler. A 0-byte stream is a 0 x 0 picture.
#pragma once

#include <string>
#include <vector>

#include "picture/Bitmap.h"
#include "picture/PixelBand.h"
#include "picture/ShownPicture.h"
#include "platform/Streams.h"
#include "platform/Warnings.h"

namespace kestrune {

class TBmpReader {
 public:
  // Reads the headers and the colour table from the stream's position. Warnings about the
  // pixel data go to `warnings` with `sender` as their sender.
  explicit TBmpReader(TStream& stream, TWarningHandler warnings = {}, const void* sender = nullptr);
  TBmpReader(const TBmpReader&) = delete;
  TBmpReader& operator=(const TBmpReader&) = delete;

  int Width() const { return width_; }
  int Height() const { return height_; }

  // Reads the pixel data into `bitmap` in the file's own depth, colour table and masks
  // (run-length pictures in the 32-bit device form).
  void Read(TBitmap& bitmap);
  // Reads the pixel data as bands of at most `band_rows` whole rows in the 32-bit form:
  // colours resolved and widened, fourth bytes 0, except for 32-bit files without masks,
  // whose fourth bytes travel as stored. Every row is handed out once, in the file's order
  // (bottom band first for bottom-up files). A null sink reads and drops the pixels, with
  // the same warnings.
  void ReadBands(int band_rows, const TBandSink& sink);

 private:
  void ReadPlainRow(uint8_t* row, uint64_t& remaining, int& rows_present);
  std::vector<uint8_t> ReadRunLengthData();
  void WarnShort(TWarningId id, int rows_present) const;

  TStream& stream_;
  TWarningHandler warnings_;
  const void* sender_;
  int width_ = 0;
  int height_ = 0;
  bool top_down_ = false;
  bool run_length_ = false;
  bool run_length_four_bit_ = false;
  int bits_ = 0;
  TPixelFormat format_ = TPixelFormat::pfDevice;
  std::vector<TRGBQuad> table_;
  TColorMasks masks_;
  size_t file_row_bytes_ = 0;
  uint64_t data_size_ = 0;
};

// The whole picture into `bitmap`. Raises EInvalidGraphic, EReadError (and EFOpenError for a
// file); pixel data that ends early is read as far as it goes and reported to `warnings`,
// with the bitmap as sender.
void ReadBmp(TStream& stream, TBitmap& bitmap, TWarningHandler warnings = {});
// The probe of a BMP file: its headers' size, read as TBmpReader reads them (with its errors).
TPictureProbe ProbeBmp(TStream& stream);
void LoadBmpFile(const std::string& path, TBitmap& bitmap, TWarningHandler warnings = {});

}  // namespace kestrune
