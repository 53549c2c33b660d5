// SPDX-License-Identifier: MIT
#include <cstdio>
#include <iterator>
#include <memory>

#include <jpeglib.h>
// jerror.h after jpeglib.h, which it needs
#include <jerror.h>

#include "convert/FitPlan.h"
#include "convert/FormatBranches.h"
#include "formats/jpeg/JPEGImage.h"
#include "formats/jpeg/JpegTransform.h"
#include "formats/metadata/Exif.h"
#include "formats/metadata/ExifDates.h"
#include "formats/metadata/Icc.h"
#include "picture/Resample.h"
#include "picture/ShownPicture.h"
#include "picture/Transform.h"
#include "platform/FileCreateStream.h"

namespace kestrune {

namespace {

// Rows decoded at a time: one MCU row of a 2x2-sampled file, small enough to stay in cache
// while it is turned into place.
constexpr int kStripRows = 16;

// Decodes the picture straight into its turned form, strip by strip, so that no full-size
// upright copy is ever made. Pixels end up exactly where decoding the whole picture and then
// transforming it would put them. The turned picture is allocated with the first strip,
// once the decoder has passed the size checkpoint.
std::unique_ptr<TBitmap> DecodeTransformed(const TJPEGImage& jpeg, TOrientation orientation) {
  const int width = jpeg.Width();
  const int height = jpeg.Height();
  auto turned = std::make_unique<TBitmap>();
  jpeg.DecodeStrips(kStripRows, [&](const uint32_t* pixels, size_t stride, int strip_width,
                                    int first_row, int rows) {
    if (turned->Empty()) {
      if (orientation.transpose)
        turned->Allocate32(height, width);
      else
        turned->Allocate32(width, height);
    }
    TransformRows32(pixels, stride, strip_width, height, first_row, rows, orientation,
                    reinterpret_cast<uint32_t*>(turned->Bits()), turned->RowBytes() / 4);
  });
  return turned;
}

// The largest of the decoder's reductions (1/2, 1/4, 1/8) whose picture is still at least
// twice `width` x `height`: the pixels it drops are never decoded, and the filter still has
// a reduction of two or more to do. The decoder's reduced transforms are cruder filters than
// the Lanczos reduction, so a scale that left less would show; libvips leaves the same margin.
TJPEGScale ScaleCovering(int file_width, int file_height, int width, int height) {
  TJPEGScale best = TJPEGScale::jsFullSize;
  for (const TJPEGScale scale : {TJPEGScale::jsHalf, TJPEGScale::jsQuarter, TJPEGScale::jsEighth}) {
    const int64_t divisor = int64_t{1} << static_cast<int>(scale);
    if ((file_width + divisor - 1) / divisor < 2 * int64_t{width} ||
        (file_height + divisor - 1) / divisor < 2 * int64_t{height})
      break;
    best = scale;
  }
  return best;
}

// The picture decoded at the scale ScaleCovering picks, shrunk to that size as its
// strips come, then moved as `orientation` puts it.
std::unique_ptr<TBitmap> DecodeShrunk(TJPEGImage& jpeg, int width, int height,
                                      TOrientation orientation) {
  const TJPEGScale scale = ScaleCovering(jpeg.Width(), jpeg.Height(), width, height);
  jpeg.SetScale(scale);
  const int64_t divisor = int64_t{1} << static_cast<int>(scale);
  const int scaled_height = static_cast<int>((jpeg.Height() + divisor - 1) / divisor);
  std::unique_ptr<TResampler> shrink;
  jpeg.DecodeStrips(kStripRows,
                    [&](const uint32_t* pixels, size_t stride, int strip_width, int, int rows) {
                      if (!shrink)
                        shrink = std::make_unique<TResampler>(strip_width, scaled_height, width,
                                                              height, TResampleChannels::Colour);
                      shrink->PushRows(reinterpret_cast<const uint8_t*>(pixels), stride * 4, rows);
                    });
  if (!shrink) throw EJPEG(JERR_INPUT_EOF);  // no rows: a picture without data
  const std::unique_ptr<TBitmap> small = shrink->Finish();
  std::unique_ptr<TBitmap> moved;
  TransformBitmap(small.get(), moved, orientation);
  return moved;
}

// Why a lossless turn was not made, with the quality the picture is re-encoded at instead.
TWarning NotLosslessWarning(const TJpegObstacle& obstacle, int quality) {
  switch (obstacle.Kind) {
    case TJpegObstacle::kEdges:
      return {TWarningId::NotLosslessEdges,
              {quality, obstacle.Width, obstacle.BlockWidth, obstacle.Height, obstacle.BlockHeight},
              {}};
    case TJpegObstacle::kMemory:
      return {TWarningId::NotLosslessMemory, {quality}, {}};
    case TJpegObstacle::kScans:
      return {TWarningId::NotLosslessScans, {quality}, {}};
    case TJpegObstacle::kLibrary:
      return {TWarningId::NotLosslessLibrary, {quality}, obstacle.Text};
    case TJpegObstacle::kNoOutput:
    case TJpegObstacle::kNone:
      break;
  }
  return {TWarningId::NotLosslessNoOutput, {quality}, {}};
}

TJpegTransform LosslessTransformOf(TOrientation o) {
  if (!o.transpose)
    return o.mirror_x ? (o.mirror_y ? TJpegTransform::Rotate180 : TJpegTransform::FlipHorizontal)
                      : (o.mirror_y ? TJpegTransform::FlipVertical : TJpegTransform::None);
  return o.mirror_x ? (o.mirror_y ? TJpegTransform::Transverse : TJpegTransform::Rotate90)
                    : (o.mirror_y ? TJpegTransform::Rotate270 : TJpegTransform::Transpose);
}

// The metadata segments of the turned file: the input's ICC profile whenever it describes
// the output's colours (`same_colours`: the output keeps the input's components; otherwise
// it is RGB); with `keep`, EXIF (Orientation 1, the output's pixel size, no thumbnail), XMP
// (its orientation 1 as well) and the comments. A picture whose pixels keep their stored
// orientation (`upright` false: shrunk as stored) keeps its orientation in EXIF and XMP. The XMP
// and comment segments are moved out of `metadata`, not copied, and their list is released: a
// file's metadata is held once.
// With `dates` and without `keep`, an EXIF of the date tags alone (ExifDates.h), orientation 1.
std::vector<TJpegSegment> OutputSegments(const TJobWarnings& warn, TJpegMetadata& metadata,
                                         bool keep, bool dates, bool same_colours, int width,
                                         int height, bool upright = true) {
  std::vector<TJpegSegment> segments;
  if (metadata.over_budget) warn({TWarningId::JpegMetadataOverBudget, {}, {}});
  // A slot for each segment that can go out (a profile never needs more chunks than it came
  // in).
  segments.reserve(1 + (keep ? metadata.xmp.size() + metadata.comments.size() : 0) +
                   metadata.icc_chunks.size());
  if (keep && !metadata.exif.empty()) {
    TExif exif(metadata.exif);
    if (upright) exif.ResetOrientation();
    exif.SetPixelSize(static_cast<uint32_t>(width), static_cast<uint32_t>(height));
    exif.RemoveThumbnail();
    segments.push_back(ExifSegment(exif.Bytes()));
  } else if (dates && !metadata.exif.empty()) {
    const std::vector<uint8_t> date_exif = DatesOnlyExif(TExif(metadata.exif));
    if (!date_exif.empty()) segments.push_back(ExifSegment(date_exif));
  }
  if (keep) {
    for (TJpegSegment& xmp : metadata.xmp) {
      if (upright) ResetXmpOrientation(xmp);
      segments.push_back(std::move(xmp));
    }
  }
  metadata.xmp = {};
  if (!metadata.icc_chunks.empty()) {
    const std::vector<uint8_t> profile = metadata.IccProfile();
    metadata.icc_chunks = {};  // joined into the profile
    const std::string space = IccColourSpace(profile);
    if (profile.empty()) {
      warn({TWarningId::IccDamaged, {}, {}});
    } else if (!same_colours && space != "RGB ") {
      warn({TWarningId::IccOtherColours, {}, space});
    } else {
      for (TJpegSegment& chunk : IccSegments(profile)) segments.push_back(std::move(chunk));
    }
  }
  if (keep)
    segments.insert(segments.end(), std::make_move_iterator(metadata.comments.begin()),
                    std::make_move_iterator(metadata.comments.end()));
  metadata.comments = {};
  return segments;
}

}  // namespace

TBranchResult ConvertJpegBranch(const TFilePlan& file, const TJobWarnings& warn) {
  const TFileRoad& road = file.Road;
  const int quality = road.JpegQuality;
  const bool keep = road.Options.KeepMetadata;
  const bool dates = road.Options.KeepDate;
  auto jpeg = std::make_unique<TJPEGImage>();
  jpeg->WarningHandler = warn.Handler();
  // Only a turned file with the metadata kept carries EXIF on; the orientation was read by the
  // probe (FilePlan.h).
  unsigned kinds = kJpegIcc | kJpegExif;
  if (keep) kinds |= kJpegXmpAndComments;
  jpeg->SetMetadataKinds(kinds);
  // Only the header is read here: a landscape file is copied without being read whole.
  jpeg->LoadFromFile(road.InputPath);

  RequireProbedSize(file, jpeg->Width(), jpeg->Height());
  TJpegMetadata metadata = jpeg->TakeMetadata();
  const TFitPlan& plan = file.Picture;
  if (!plan.Written) return TBranchResult::CopyStep;
  const TOrientation total = plan.Total;
  const int width = plan.Width, height = plan.Height;

  // A road with a fit has no lossless turn (FileRoad.h): a shrunk picture is encoded anew.
  if (road.Options.Lossless) {
    TFileStream input(road.InputPath);
    TJpegLosslessTransform transform(input, LosslessTransformOf(total));
    if (transform.Run()) {
      warn.PassLibrary(transform.Warnings());
      TFileCreateStream output(road.OutputPath);
      WriteJpegWithSegments(output, transform.Data(), transform.Size(),
                            OutputSegments(warn, metadata, keep, dates, true, width, height));
      output.Commit();
      return TBranchResult::Turned;
    }
    warn(NotLosslessWarning(transform.Obstacle(), quality));
  }

  // The kept orientation tags say 1 whenever the pixels are written as shown: turned, or
  // upright by their own orientation (even where the quarter turn undoes it and the pixels end
  // as stored). Only a picture shrunk as it is stored keeps its tag.
  const bool upright =
      !(total == TOrientation{}) || (road.Options.AutoOrient && file.Probe.Orientation != 1);
  if (file.Colours) metadata.icc_chunks = {};  // the pixels are made sRGB: no profile goes out
  std::vector<TJpegSegment> segments =
      OutputSegments(warn, metadata, keep, dates, false, width, height, upright);
  std::unique_ptr<TBitmap> turned =
      plan.Shrinks ? DecodeShrunk(*jpeg, plan.StoredWidth, plan.StoredHeight, total)
                   : DecodeTransformed(*jpeg, total);
  jpeg.reset();  // the compressed input is not needed while the output is made
  if (file.Colours) file.Colours->Apply(*turned);

  TJPEGImage output;
  output.Assign(std::move(turned));
  output.SetCompressionQuality(quality);
  // A picture shrunk for a small screen keeps its colour at full resolution: halving it again
  // after the reduction shows on colourful edges (libvips writes 4:4:4 at such qualities too).
  output.SetFullChroma(plan.Shrinks);
  output.SetSegments(std::move(segments));
  output.SaveToFile(road.OutputPath);
  return TBranchResult::Turned;
}

}  // namespace kestrune
