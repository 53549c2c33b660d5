// SPDX-License-Identifier: MIT
#include <memory>
#include <utility>
#include <vector>

#include "convert/FitPlan.h"
#include "convert/FormatBranches.h"
#include "convert/OtherFormats.h"
#include "convert/PhotoTime.h"
#include "formats/heif/HeifFile.h"
#include "formats/jpeg/JPEGImage.h"
#include "formats/metadata/ColourDescription.h"
#include "formats/metadata/Exif.h"
#include "formats/metadata/ExifDates.h"
#include "formats/metadata/Icc.h"
#include "formats/png/PngWriter.h"
#include "formats/tiff/TiffFile.h"
#include "formats/webp/WebpFile.h"
#include "picture/Resample.h"
#include "picture/Transform.h"

namespace kestrune {

namespace {

// What a reader hands the branch: the picture as stored (32-bit, alpha in the fourth byte),
// how its colours are described, its EXIF, and how many pictures the file holds.
struct TOtherPicture {
  std::unique_ptr<TBitmap> Bitmap;
  TColourDescription Colours;
  std::vector<uint8_t> Exif;
  int Pictures = 1;
};

template <typename TFile>
TOtherPicture ReadWith(const TFilePlan& file, int pictures_of(const TFile&)) {
  TFile reader(file.Road.InputPath);
  const TPictureProbe probe = reader.Probe();
  RequireProbedSize(file, probe.Width, probe.Height);
  TOtherPicture picture;
  picture.Pictures = pictures_of(reader);
  picture.Colours = reader.Colours();
  picture.Exif = reader.Exif();
  picture.Bitmap = reader.Decode();
  return picture;
}

TOtherPicture ReadPicture(const TFilePlan& file) {
  switch (file.Road.Kind) {
    case TFileKind::Heif:
      return ReadWith<THeifFile>(file, [](const THeifFile& heif) { return heif.Pictures(); });
    case TFileKind::Webp:
      return ReadWith<TWebpFile>(file, [](const TWebpFile& webp) { return webp.Frames(); });
    case TFileKind::Tiff:
      return ReadWith<TTiffFile>(file, [](const TTiffFile& tiff) { return tiff.Pages(); });
    default:
      break;
  }
  return {};
}

}  // namespace

// The picture is decoded whole (the libraries decode no bands), then shrunk when the plan
// says so, moved as the plan's orientation puts it, and written as JPEG at the road's quality,
// or as PNG when the file has transparency. An RGB ICC profile goes with the pixels (with
// --srgb, colours described otherwise are made sRGB and no profile goes), and with
// --keep-date the output carries the input's date tags; nothing else of the input.
TBranchResult ConvertOtherFormatBranch(const TFilePlan& file, const TJobWarnings& warn) {
  const TFileRoad& road = file.Road;
  const TFitPlan& plan = file.Picture;
  TOtherPicture picture = ReadPicture(file);
  if (picture.Pictures > 1) warn({TWarningId::OtherPicturesDropped, {picture.Pictures}, {}});
  const bool alpha = file.Probe.HasAlpha;
  std::unique_ptr<TBitmap> source = std::move(picture.Bitmap);
  if (plan.Shrinks)
    source = ResampleBitmap(*source, plan.StoredWidth, plan.StoredHeight,
                            alpha ? TResampleChannels::Premultiplied : TResampleChannels::Colour);
  std::unique_ptr<TBitmap> output;
  if (plan.Total == TOrientation{}) {
    output = std::move(source);
  } else {
    TransformBitmap(source.get(), output, plan.Total);
    source.reset();
  }
  std::vector<uint8_t> profile = std::move(picture.Colours.Icc);
  if (file.Colours) {
    file.Colours->Apply(*output);  // the pixels are made sRGB: no profile goes out
    profile.clear();
  }
  if (!profile.empty() && IccColourSpace(profile) != "RGB ") {
    warn({TWarningId::IccOtherColours, {}, IccColourSpace(profile)});
    profile.clear();
  }
  if (alpha) {
    TPngColourChunks chunks;
    if (!profile.empty()) {
      chunks.HasIccProfile = true;
      chunks.IccName = "ICC profile";
      chunks.IccProfile = std::move(profile);
    }
    if (road.Options.KeepDate) chunks.Exif = DatesOnlyExifOf(road);
    WritePng(*output, road.OutputPath, chunks);
    return TBranchResult::Turned;
  }
  TJPEGImage jpeg;
  jpeg.Assign(std::move(output));
  jpeg.SetCompressionQuality(road.JpegQuality);
  std::vector<TJpegSegment> segments;
  // --keep-date: the input's date tags alone, orientation 1 (ExifDates.h).
  if (road.Options.KeepDate)
    if (const std::vector<uint8_t> dates = DatesOnlyExifOf(road); !dates.empty())
      segments.push_back(ExifSegment(dates));
  if (!profile.empty())
    for (TJpegSegment& chunk : IccSegments(profile)) segments.push_back(std::move(chunk));
  if (!segments.empty()) jpeg.SetSegments(std::move(segments));
  jpeg.SaveToFile(road.OutputPath);
  return TBranchResult::Turned;
}

}  // namespace kestrune
