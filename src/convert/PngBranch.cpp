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
// straight into the turned picture, so that no upright copy is made, and the turned picture
// is written in the smallest 8-bit colour type that holds it.
TBranchResult ConvertPngBranch(const TJobFile& file) {
  const std::unique_ptr<TFileStream> stream = OpenPortraitPng(file.InputPath);
  if (!stream) return TBranchResult::CopyStep;

  TPngReader reader(*stream);
  TPngColourChunks chunks = reader.Chunks();
  chunks.SwapPhysicalAxes();
  TBitmap turned;
  turned.Allocate32(reader.Height(), reader.Width());
  DecodeTurned(reader, turned.Bits(), turned.RowBytes(), file.Clockwise);
  WritePng(turned, file.OutputPath, chunks);
  return TBranchResult::Turned;
}

}  // namespace kestrune
