// SPDX-License-Identifier: MIT
// A picture as it is shown: its stored size with its EXIF orientation applied. This is what
// the job's portrait test looks at, the same way for every format.
//
//   TShownPicture shown = AsShown(4032, 3024, exif.Orientation());   // 6: on its side
//   shown.Width, shown.Height;   // 3024 x 4032
//   shown.Portrait();            // true
//   Then(shown.Upright, QuarterTurn(clockwise));   // upright first, then the job's turn
//
//   AsShown(width, height).Portrait();   // no orientation: the picture as stored
#pragma once

#include <cstdint>

#include "picture/Orientation.h"

namespace kestrune {

struct TShownPicture {
  TOrientation Upright;  // what shows the stored picture upright
  int64_t Width = 0;     // as shown: the stored sizes, swapped when Upright transposes
  int64_t Height = 0;
  // Portrait means strictly taller than wide; a square picture is not.
  bool Portrait() const { return Width < Height; }
  // Nothing to apply: the picture is shown as stored.
  bool AsStored() const { return Upright == TOrientation{}; }
};

// What a format's probe reads of a file before anything is decoded: the stored size, the
// EXIF orientation it carries (1 where there is none, or the format carries none),
// whether the file holds a picture at all, and whether the picture has an alpha channel
// (told by the formats that are converted, not copied: it decides the output's format).
struct TPictureProbe {
  int64_t Width = 0;
  int64_t Height = 0;
  int Orientation = 1;
  bool HasPicture = true;
  bool HasAlpha = false;
};

// The picture of `width` x `height` stored pixels shown by EXIF Orientation
// `exif_orientation` (1 to 8; any other value is taken as 1, see OrientationFromExif).
TShownPicture AsShown(int64_t width, int64_t height, int exif_orientation = 1);

}  // namespace kestrune
