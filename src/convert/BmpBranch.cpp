// SPDX-License-Identifier: MIT
#include "convert/FitPlan.h"
#include "convert/FormatBranches.h"
#include "formats/bmp/BmpReader.h"
#include "formats/bmp/BmpWriter.h"
#include "picture/Resample.h"
#include "picture/ShownPicture.h"
#include "picture/Transform.h"

namespace kestrune {

namespace {

// Rows read and turned at a time: each turned row gets a whole cache line (16 pixels) per
// band, and the band stays in cache while it is turned.
constexpr int kBandRows = 16;

}  // namespace

// The headers are read first; the pixel data is then read band by band straight into the
// turned picture, so that no upright copy is made. A landscape or square file's pixel data is
// still read through (and dropped), so that its warnings and read errors are those of a
// portrait one. A picture to shrink is reduced band by band as it is read, its fourth bytes
// alike with its colours, and the small picture is then turned.
TBranchResult ConvertBmpBranch(const TFilePlan& file, const TJobWarnings& warn) {
  const TFileRoad& road = file.Road;
  TFileStream stream(road.InputPath);
  TBmpReader reader(stream, warn.Handler());
  const int width = reader.Width(), height = reader.Height();
  RequireProbedSize(file, width, height);
  const TFitPlan& plan = file.Picture;
  if (!plan.Written) {
    reader.ReadBands(kBandRows, nullptr);
    return TBranchResult::CopyStep;
  }
  if (plan.Shrinks) {
    TResampler shrink(width, height, plan.StoredWidth, plan.StoredHeight,
                      TResampleChannels::Independent);
    reader.ReadBands(kBandRows, [&](const TPixelBand& band) { shrink.Push(band); });
    const std::unique_ptr<TBitmap> small = shrink.Finish();
    std::unique_ptr<TBitmap> output;
    TransformBitmap(small.get(), output, plan.Total);
    SaveBmpFile(*output, road.OutputPath);
    return TBranchResult::Turned;
  }
  TBitmap turned;
  turned.Allocate32(height, width);
  reader.ReadBands(kBandRows, [&](const TPixelBand& band) {
    PlaceBand(band, width, height, QuarterTurn(road.Clockwise), turned.Bits(), turned.RowBytes());
  });
  SaveBmpFile(turned, road.OutputPath);
  return TBranchResult::Turned;
}

}  // namespace kestrune
