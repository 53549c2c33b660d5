// SPDX-License-Identifier: MIT
#include "convert/PhotoTime.h"

#include <sys/stat.h>

#include "formats/heif/HeifFile.h"
#include "formats/jpeg/JPEGImage.h"
#include "formats/metadata/Exif.h"
#include "formats/metadata/ExifDates.h"
#include "formats/png/PngExif.h"
#include "formats/tiff/TiffFile.h"
#include "formats/webp/WebpFile.h"
#include "platform/Streams.h"

namespace kestrune {

std::vector<uint8_t> InputExif(const TFileRoad& road) {
  switch (road.Kind) {
    case TFileKind::Jpeg: {
      TJPEGImage jpeg;
      // Only the EXIF is asked for, so nothing else of the file's metadata is gathered.
      jpeg.SetMetadataKinds(kJpegExif);
      jpeg.LoadFromFile(road.InputPath);  // the header only
      return jpeg.TakeMetadata().exif;
    }
    case TFileKind::Png: {
      TFileStream stream(road.InputPath);
      return ReadPngExif(stream);
    }
    case TFileKind::Heif:
      return THeifFile(road.InputPath).Exif();
    case TFileKind::Webp:
      return TWebpFile(road.InputPath).Exif();
    case TFileKind::Tiff:
      return TTiffFile(road.InputPath).Exif();
    case TFileKind::Bmp:
    case TFileKind::Gif:
    // These kinds carry no EXIF here, so the date falls back to the file's own time.
    case TFileKind::NotHandled:
      break;
  }
  return {};
}

std::vector<uint8_t> DatesOnlyExifOf(const TFileRoad& road) {
  return DatesOnlyExif(TExif(InputExif(road)));
}

void StampPhotoTime(const TFileRoad& road, std::vector<TOutputFile>& outputs) {
  // With no outputs, neither the EXIF nor the input's stat is read.
  if (outputs.empty()) return;
  // As futimens takes them, times[0] is the access time and times[1] the modification time.
  timespec times[2] = {};
  if (const std::optional<timespec> taken = PhotoTime(TExif(InputExif(road)))) {
    times[1] = *taken;
  } else {
    struct stat input {};
    // If the input cannot be stat'ed, the outputs keep their time of writing.
    if (::stat(road.InputPath.c_str(), &input) != 0) return;
    times[1] = input.st_mtim;
  }
  // The access time is set to the same moment as the modification time.
  times[0] = times[1];
  for (const TOutputFile& output : outputs)
    if (output.IsOpen()) ::futimens(output.Descriptor(), times);
}

}  // namespace kestrune
