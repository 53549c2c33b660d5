// SPDX-License-Identifier: MIT
#include <cerrno>
#include <memory>

#include <sys/stat.h>

#include "convert/ConvertFile.h"
#include "convert/FileRoad.h"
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

// The portrait test on the picture as shown, from its header alone.
bool PortraitByHeader(const TFileRoad& road) {
  switch (road.Kind) {
    case TFileKind::Bmp: {
      TFileStream stream(road.InputPath);
      TBmpReader reader(stream);
      return AsShown(reader.Width(), reader.Height()).Portrait();
    }
    case TFileKind::Jpeg: {
      auto jpeg = std::make_unique<TJPEGImage>();
      if (road.AutoOrient) jpeg->SetMetadataKinds(kJpegExif);
      jpeg->LoadFromFile(road.InputPath);
      const int orientation = road.AutoOrient ? TExif(jpeg->TakeMetadata().exif).Orientation() : 1;
      return AsShown(jpeg->Width(), jpeg->Height(), orientation).Portrait();
    }
    case TFileKind::Png: {
      TFileStream stream(road.InputPath);
      TShownPicture shown;
      return ReadPngAsShown(stream, road.AutoOrient, shown) && shown.Portrait();
    }
    case TFileKind::Gif: {
      TFileStream stream(road.InputPath);
      TGIFImage image;
      TGIFHeader header(&image);
      header.LoadFromStream(stream);
      return AsShown(header.ScreenDescriptor.LogicalWidth, header.ScreenDescriptor.LogicalHeight)
          .Portrait();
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
  // An output this run makes is a turned (landscape) picture or a copy of one that is not
  // portrait: it would be copied.
  judged.Outcome = made_by_run || !PortraitByHeader(road) ? TOutcome::Copied : TOutcome::Turned;
  return judged;
}

}  // namespace kestrune
