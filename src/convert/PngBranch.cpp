// SPDX-License-Identifier: MIT
#include <cstring>

#include "convert/FormatBranches.h"
#include "formats/png/PngPortrait.h"
#include "formats/png/PngReader.h"
#include "formats/png/PngWriter.h"
#include "picture/Orientation.h"
#include "picture/Transform.h"

namespace kestrune {

namespace {

// Rows decoded and turned at a time (see BmpBranch.cpp).
constexpr int kBandRows = 16;

// The picture decoded band by band straight into its place in `pixels` (rows `row_bytes`
// apart) as `total` puts it: the quarter turn, after the eXIf orientation if any.
void Decode(TPngReader& reader, TOrientation total, uint8_t* pixels, size_t row_bytes) {
  const int width = reader.Width(), height = reader.Height();
  reader.ReadBands(kBandRows, [&](const TPixelBand& band) {
    PlaceBand(band, width, height, total, pixels, row_bytes);
  });
}

// libpng's warnings so far, to the job's warning channel.
void HandOnWarnings(TPngReader& reader, const TJobFile& file) {
  for (const std::string& text : reader.TakeWarnings())
    if (file.Warn) file.Warn(text);
}

// Decode, and the warnings of the decoding handed on, also when it fails.
void DecodeAndWarn(TPngReader& reader, const TJobFile& file, TOrientation total, uint8_t* pixels,
                   size_t row_bytes) {
  try {
    Decode(reader, total, pixels, row_bytes);
  } catch (...) {
    HandOnWarnings(reader, file);
    throw;
  }
  HandOnWarnings(reader, file);
}

}  // namespace

// Only the header's sizes decide portrait; the pixels of a portrait file are decoded
// straight into the turned picture, so that no upright copy is made. Normally the turned
// picture is written in the smallest 8-bit colour type that holds it; in the lossless mode
// it keeps the file's own colour type, bit depth, palette and transparency. With the
// auto-orient switch, an eXIf chunk's orientation is applied first: the portrait test looks
// at the picture as shown, and the output is that picture upright, turned (the eXIf chunk is
// not written, so nothing turns it again).
TBranchResult ConvertPngBranch(const TJobFile& file) {
  const bool lossless = file.Settings.Lossless();
  int exif_orientation = 1;
  const std::unique_ptr<TFileStream> stream =
      OpenPortraitPng(file.InputPath, file.Settings.AutoOrient() ? &exif_orientation : nullptr);
  if (!stream) return TBranchResult::CopyStep;

  TPngReader reader(*stream, lossless ? TPngForm::Own : TPngForm::Bgra8);
  HandOnWarnings(reader, file);
  const TOrientation total =
      Then(OrientationFromExif(exif_orientation), QuarterTurn(file.Clockwise));
  TPngColourChunks chunks = reader.Chunks();
  if (total.transpose) chunks.SwapPhysicalAxes();
  const int width = reader.Width(), height = reader.Height();
  const int out_width = total.transpose ? height : width;
  const int out_height = total.transpose ? width : height;
  if (lossless) {
    TPngSamples turned;
    turned.Width = out_width;
    turned.Height = out_height;
    turned.Format = reader.SampleFormat();
    turned.RowBytes =
        static_cast<size_t>(out_width) * static_cast<size_t>(turned.Format.PixelBytes());
    turned.Pixels = AllocatePixelMemory(turned.RowBytes * static_cast<size_t>(out_height));
    DecodeAndWarn(reader, file, total, turned.Pixels.get(), turned.RowBytes);
    WritePngSamples(turned, file.OutputPath, chunks);
  } else {
    TBitmap turned;
    turned.Allocate32(out_width, out_height);
    DecodeAndWarn(reader, file, total, turned.Bits(), turned.RowBytes());
    WritePng(turned, file.OutputPath, chunks);
  }
  return TBranchResult::Turned;
}

}  // namespace kestrune
