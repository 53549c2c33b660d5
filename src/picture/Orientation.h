// SPDX-License-Identifier: MIT
// The eight orientations of a picture: as stored, the three turns, and the four mirror images
// (the symmetries of a rectangle's grid, with the quarter turns that swap its sides). EXIF
// names them 1 to 8 by what shows the stored picture upright; the job composes that with its
// own quarter turn and moves every pixel once.
//
//   TOrientation total = Then(OrientationFromExif(6), QuarterTurn(/*clockwise=*/true));
//   TransformBitmap(&picture, out, total);   // picture/Transform.h: upright, then turned
//
// A transform is written as a transpose (x and y swapped), then a mirror of the columns,
// then a mirror of the rows, each either done or not: source pixel (column c, row r) of a
// W x H picture goes to (c, r), or to (r, c) in an H x W picture when transposed; then
// x becomes width - 1 - x when mirror_x, and y becomes height - 1 - y when mirror_y.
#pragma once

namespace kestrune {

struct TOrientation {
  bool transpose = false;
  bool mirror_x = false;
  bool mirror_y = false;
  friend bool operator==(const TOrientation&, const TOrientation&) = default;
};

// EXIF Orientation 1 to 8, as the transform that shows the stored picture upright:
//   1 as stored                  5 transposed
//   2 mirrored left to right     6 quarter turn clockwise
//   3 half turn                  7 transversed
//   4 mirrored top to bottom     8 quarter turn counter-clockwise
// Any other value is taken as 1.
TOrientation OrientationFromExif(int value);
// The job's quarter turn.
TOrientation QuarterTurn(bool clockwise);
// `first`, then `second`.
TOrientation Then(TOrientation first, TOrientation second);

}  // namespace kestrune
