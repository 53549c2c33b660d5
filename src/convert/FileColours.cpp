// SPDX-License-Identifier: MIT
#include "convert/FileColours.h"

#include <utility>

#include "formats/heif/HeifFile.h"
#include "formats/jpeg/JPEGImage.h"
#include "formats/png/PngReader.h"
#include "formats/tiff/TiffFile.h"
#include "formats/webp/WebpFile.h"
#include "platform/Streams.h"

namespace kestrune {

namespace {

// PNG's chunks in their order of precedence: an ICC profile, sRGB said outright, then the
// chromaticities with the gamma (both, or neither counts).
TColourDescription PngColours(const TPngColourChunks& chunks) {
  TColourDescription colours;
  if (chunks.HasIccProfile) {
    colours.Icc = chunks.IccProfile;
  } else if (chunks.HasSrgb) {
    colours.Srgb = true;
  } else if (chunks.HasChromaticities && chunks.HasGamma) {
    TChromaticities c;
    double* values[8] = {&c.White[0], &c.White[1], &c.Red[0],  &c.Red[1],
                         &c.Green[0], &c.Green[1], &c.Blue[0], &c.Blue[1]};
    for (int i = 0; i < 8; ++i) *values[i] = chunks.Chromaticities[i] / 100000.0;
    c.Gamma = chunks.Gamma / 100000.0;
    colours.Chromaticities = c;
  }
  return colours;
}

}  // namespace

TColourDescription ReadFileColours(const TFileRoad& road) {
  const std::string& path = road.InputPath;
  switch (road.Kind) {
    case TFileKind::Jpeg: {
      TJPEGImage jpeg;
      jpeg.SetMetadataKinds(kJpegIcc);
      jpeg.LoadFromFile(path);  // the header and the segments before the frame, no pixels
      TColourDescription colours;
      colours.Icc = jpeg.TakeMetadata().IccProfile();
      return colours;
    }
    case TFileKind::Png: {
      TFileStream stream(path);
      const TPngReader reader(stream);
      return PngColours(reader.Chunks());
    }
    case TFileKind::Heif:
      return THeifFile(path).Colours();
    case TFileKind::Webp:
      return TWebpFile(path).Colours();
    case TFileKind::Tiff:
      return TTiffFile(path).Colours();
    case TFileKind::Bmp:
    case TFileKind::Gif:
    case TFileKind::NotHandled:
      break;
  }
  return {};
}

}  // namespace kestrune
