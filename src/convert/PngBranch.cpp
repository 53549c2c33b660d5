// SPDX-License-Identifier: MIT
#include <cstring>

#include "convert/FormatBranches.h"
#include "formats/png/PngPortrait.h"
#include "formats/png/PngReader.h"
#include "formats/png/PngWriter.h"
#include "picture/Orientation.h"
#include "picture/RotateBitmap.h"

namespace kestrune {

namespace {

// Rows decoded and turned at a time (see BmpBranch.cpp).
constexpr int kBandRows = 16;

// Decodes the picture band by band straight into its turned place: `pixels` is the turned
// picture, `row_bytes` apart.
void DecodeTurned(TPngReader& reader, uint8_t* pixels, size_t row_bytes, bool clockwise) {
  const int width = reader.Width(), height = reader.Height();
  reader.ReadBands(kBandRows, [&](const TPixelBand& band) {
    TurnBandInto(band, width, height, pixels, row_bytes, clockwise);
  });
}

// Puts a band of the upright width x height picture where `o` takes it in the destination
// (rows `row_bytes` apart): bands of whole 32-bit rows through TransformRows32, the others
// (Adam7 passes, the file's own sample forms) pixel by pixel.
void PlaceBand(const TPixelBand& band, int width, int height, TOrientation o, uint8_t* out,
               size_t row_bytes) {
  if (band.Rows <= 0 || band.Columns <= 0) return;
  if (band.PixelBytes == 4 && band.ColumnStep == 1 && band.RowStep == 1 && band.FirstColumn == 0 &&
      band.Columns == width) {
    TransformRows32(reinterpret_cast<const uint32_t*>(band.Pixels), band.RowBytes / 4, width,
                    height, band.FirstRow, band.Rows, o, reinterpret_cast<uint32_t*>(out),
                    row_bytes / 4);
    return;
  }
  PlaceBandPixels(band, width, height, o, out, row_bytes);
}

// The picture decoded into `pixels` as `total` places it: the plain quarter turn through
// the tiled turn, an EXIF orientation composed with it through PlaceBand.
void Decode(TPngReader& reader, TOrientation total, bool plain_turn, uint8_t* pixels,
            size_t row_bytes, bool clockwise) {
  if (plain_turn) return DecodeTurned(reader, pixels, row_bytes, clockwise);
  const int width = reader.Width(), height = reader.Height();
  reader.ReadBands(kBandRows, [&](const TPixelBand& band) {
    PlaceBand(band, width, height, total, pixels, row_bytes);
  });
}

// Decode, and libpng's warnings of the decoding handed on, also when it fails.
void DecodeAndWarn(TPngReader& reader, const TFileRoad& road, const TJobWarnings& warn,
                   TOrientation total, bool plain_turn, uint8_t* pixels, size_t row_bytes) {
  try {
    Decode(reader, total, plain_turn, pixels, row_bytes, road.Clockwise);
  } catch (...) {
    warn.Pass(reader.TakeWarnings());
    throw;
  }
  warn.Pass(reader.TakeWarnings());
}

}  // namespace

// Only the header's sizes decide portrait; the pixels of a portrait file are decoded
// straight into the turned picture, so that no upright copy is made. Normally the turned
// picture is written in the smallest 8-bit colour type that holds it; in the lossless mode
// it keeps the file's own colour type, bit depth, palette and transparency. With the
// auto-orient switch, an eXIf chunk's orientation is applied first: the portrait test looks
// at the picture as shown, and the output is that picture upright, turned (the eXIf chunk is
// not written, so nothing turns it again).
TBranchResult ConvertPngBranch(const TFileRoad& road, const TJobWarnings& warn) {
  TFileStream stream(road.InputPath);
  TShownPicture shown;
  if (!ReadPngAsShown(stream, road.AutoOrient, shown) || !shown.Portrait())
    return TBranchResult::CopyStep;

  TPngReader reader(stream, road.Lossless ? TPngForm::Own : TPngForm::Bgra8);
  warn.Pass(reader.TakeWarnings());
  const TOrientation total = Then(shown.Upright, QuarterTurn(road.Clockwise));
  const bool plain_turn = shown.AsStored();
  TPngColourChunks chunks = reader.Chunks();
  if (total.transpose) chunks.SwapPhysicalAxes();
  const int width = reader.Width(), height = reader.Height();
  const int out_width = total.transpose ? height : width;
  const int out_height = total.transpose ? width : height;
  if (road.Lossless) {
    TPngSamples turned;
    turned.Width = out_width;
    turned.Height = out_height;
    turned.Format = reader.SampleFormat();
    turned.RowBytes =
        static_cast<size_t>(out_width) * static_cast<size_t>(turned.Format.PixelBytes());
    turned.Pixels = AllocatePixelMemory(turned.RowBytes * static_cast<size_t>(out_height));
    DecodeAndWarn(reader, road, warn, total, plain_turn, turned.Pixels.get(), turned.RowBytes);
    WritePngSamples(turned, road.OutputPath, chunks);
  } else {
    TBitmap turned;
    turned.Allocate32(out_width, out_height);
    DecodeAndWarn(reader, road, warn, total, plain_turn, turned.Bits(), turned.RowBytes());
    WritePng(turned, road.OutputPath, chunks);
  }
  return TBranchResult::Turned;
}

}  // namespace kestrune
