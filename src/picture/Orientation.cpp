// SPDX-License-Identifier: MIT
#include "picture/Orientation.h"

namespace kestrune {

// Each EXIF value becomes {transpose, mirror_x, mirror_y}; for example, 6 transposes and then
// mirrors the columns, so (c, r) goes to (H - 1 - r, c) and the top row lands in the right-hand
// column.
TOrientation OrientationFromExif(int value) {
  switch (value) {
    case 2:
      return {false, true, false};
    case 3:
      return {false, true, true};
    case 4:
      return {false, false, true};
    case 5:
      return {true, false, false};
    case 6:
      return {true, true, false};
    case 7:
      return {true, true, true};
    case 8:
      return {true, false, true};
    default:
      return {};
  }
}

TOrientation QuarterTurn(bool clockwise) {
  return clockwise ? TOrientation{true, true, false} : TOrientation{true, false, true};
}

// Two transposes cancel and the mirrors toggle; for example, two clockwise quarter turns {true,
// true, false} give {false, true, true}, the half turn of EXIF 3.
TOrientation Then(TOrientation first, TOrientation second) {
  // A transpose in `second` swaps the axes that `first` mirrored.
  const bool mirror_x = second.transpose ? first.mirror_y : first.mirror_x;
  const bool mirror_y = second.transpose ? first.mirror_x : first.mirror_y;
  return {first.transpose != second.transpose, mirror_x != second.mirror_x,
          mirror_y != second.mirror_y};
}

}  // namespace kestrune
