// SPDX-License-Identifier: MIT
#include "picture/ShownPicture.h"

namespace kestrune {

TShownPicture AsShown(int64_t width, int64_t height, int exif_orientation) {
  TShownPicture shown;
  shown.Upright = OrientationFromExif(exif_orientation);
  // A transposing orientation swaps the stored sizes, so 4032 x 3024 stored with orientation 6 is
  // shown as 3024 x 4032.
  shown.Width = shown.Upright.transpose ? height : width;
  shown.Height = shown.Upright.transpose ? width : height;
  return shown;
}

}  // namespace kestrune
