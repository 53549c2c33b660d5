#include "convert/FormatBranches.h"
#include "convert/RotateBitmap.h"
#include "formats/PngPortrait.h"
#include "formats/PngReader.h"
#include "formats/PngWriter.h"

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

}  // namespace

// Only the header's sizes decide portrait; the pixels of a portrait file are decoded
// straight into the turned picture, so that no upright copy is made. Normally the turned
// picture is written in the smallest 8-bit colour type that holds it; in the lossless mode
// it keeps the file's own colour type, bit depth, palette and transparency.
TBranchResult ConvertPngBranch(const TJobFile& file) {
  const bool lossless = file.Settings.Lossless();
  const std::unique_ptr<TFileStream> stream = OpenPortraitPng(file.InputPath);
  if (!stream) return TBranchResult::CopyStep;

  TPngReader reader(*stream, lossless ? TPngForm::Own : TPngForm::Bgra8);
  TPngColourChunks chunks = reader.Chunks();
  chunks.SwapPhysicalAxes();
  const int width = reader.Width(), height = reader.Height();
  if (lossless) {
    TPngSamples turned;
    turned.Width = height;
    turned.Height = width;
    turned.Format = reader.SampleFormat();
    turned.RowBytes = static_cast<size_t>(height) * static_cast<size_t>(turned.Format.PixelBytes());
    turned.Pixels = AllocatePixelMemory(turned.RowBytes * static_cast<size_t>(width));
    DecodeTurned(reader, turned.Pixels.get(), turned.RowBytes, file.Clockwise);
    WritePngSamples(turned, file.OutputPath, chunks);
  } else {
    TBitmap turned;
    turned.Allocate32(height, width);
    DecodeTurned(reader, turned.Bits(), turned.RowBytes(), file.Clockwise);
    WritePng(turned, file.OutputPath, chunks);
  }
  return TBranchResult::Turned;
}

}  // namespace kestrune
