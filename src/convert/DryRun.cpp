// SPDX-License-Identifier: MIT
#include <cerrno>
#include <memory>

#include <sys/stat.h>

#include "convert/ConvertFile.h"
#include "convert/FileRoad.h"
#include "convert/FitPlan.h"
#include "formats/bmp/BmpReader.h"
#include "formats/jpeg/JPEGImage.h"
#include "formats/metadata/Exif.h"
#include "formats/png/PngPortrait.h"
#include "gif/GIFHeader.h"
#include "gif/GIFImage.h"
#include "picture/ShownPicture.h"
#include "platform/Exceptions.h"
#include "platform/Streams.h"

namespace kestrune {

namespace {

// Whether the picture, as shown, is written anew (turned, or shrunk to the fit box), from its
// header alone.
bool WrittenByHeader(const TFileRoad& road) {
  switch (road.Kind) {
    case TFileKind::Bmp: {
      TFileStream stream(road.InputPath);
      TBmpReader reader(stream);
      return PlanPicture(AsShown(reader.Width(), reader.Height()), road).Written;
    }
    case TFileKind::Jpeg: {
      auto jpeg = std::make_unique<TJPEGImage>();
      if (road.Options.AutoOrient) jpeg->SetMetadataKinds(kJpegExif);
      jpeg->LoadFromFile(road.InputPath);
      const int orientation = road.Options.AutoOrient ? TExif(jpeg->TakeMetadata().exif).Orientation() : 1;
      return PlanPicture(AsShown(jpeg->Width(), jpeg->Height(), orientation), road).Written;
    }
    case TFileKind::Png: {
      TFileStream stream(road.InputPath);
      TShownPicture shown;
      return ReadPngAsShown(stream, road.Options.AutoOrient, shown) && PlanPicture(shown, road).Written;
    }
    case TFileKind::Gif: {
      TFileStream stream(road.InputPath);
      TGIFImage image;
      TGIFHeader header(&image);
      header.LoadFromStream(stream);
      return PlanPicture(AsShown(header.ScreenDescriptor.LogicalWidth,
                                 header.ScreenDescriptor.LogicalHeight),
                         road)
          .Written;
    }
    case TFileKind::NotHandled:
      break;
  }
  return false;
}

}  // namespace

TJudgedFile JudgeFile(const std::string& path, IJobSettings& settings, bool made_by_run) {
  const TFileRoad road = ReadFileRoad(path, settings);
  TJudgedFile judged;
  judged.FileName = road.FileName;
  if (road.Kind == TFileKind::NotHandled) return judged;
  if (road.Folder.empty()) throw EFCreateError(road.OutputName, ENOENT);
  judged.OutputPath = road.OutputPath;
  struct stat info;
  judged.OutputExists = ::lstat(road.OutputPath.c_str(), &info) == 0;
  // An output this run makes is a turned (landscape) picture, fitted to the box when there is
  // one, or a copy of one that is neither portrait nor larger than the box: it would be copied.
  judged.Outcome = made_by_run || !WrittenByHeader(road) ? TOutcome::Copied : TOutcome::Turned;
  return judged;
}

}  // namespace kestrune
