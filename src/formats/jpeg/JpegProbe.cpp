// SPDX-License-Identifier: MIT
#include "formats/jpeg/JpegProbe.h"

#include "formats/jpeg/JPEGImage.h"
#include "formats/metadata/Exif.h"

namespace kestrune {

// Loads the file with only EXIF kept and reads the size from the loaded JPEG; without EXIF data
// the orientation is 1, otherwise TExif's reading of the first EXIF segment.
TPictureProbe ProbeJpeg(const std::string& path) {
  TJPEGImage jpeg;
  jpeg.SetMetadataKinds(kJpegExif);
  jpeg.LoadFromFile(path);
  TPictureProbe probe;
  probe.Width = jpeg.Width();
  probe.Height = jpeg.Height();
  const TJpegMetadata metadata = jpeg.TakeMetadata();
  probe.Orientation = metadata.exif.empty() ? 1 : TExif(metadata.exif).Orientation();
  return probe;
}

}  // namespace kestrune
