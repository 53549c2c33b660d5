// SPDX-License-Identifier: MIT
// What becomes of a file's picture, decided from its size as shown: a portrait picture is
// turned; with a fit box, a picture that comes out larger than the box is shrunk to fit it,
// turned or not; any other picture is copied as it is.
//
//   TFitPlan plan = PlanPicture(AsShown(4032, 3024, 6), road);   // road.Options.Fit: psp
//   plan.Written;                  // true: turned (portrait as shown)
//   plan.Total;                    // upright, then the quarter turn
//   plan.Width, plan.Height;       // 363 x 272: the output
//   plan.Shrinks;                  // true
//   plan.StoredWidth, plan.StoredHeight;   // 363 x 272 in the stored picture's orientation
#pragma once

#include "convert/FileRoad.h"
#include "picture/Orientation.h"
#include "picture/ShownPicture.h"

namespace kestrune {

struct TFitPlan {
  bool Written = false;  // the picture is written anew; otherwise the file is copied
  bool Turned = false;   // portrait as shown: turned a quarter
  TOrientation Total;    // from the stored pixels to the output's
  int Width = 0;         // the output's size
  int Height = 0;
  bool Shrinks = false;  // the output is smaller than the picture: resampled
  // The output's size before Total moves the pixels: the size to shrink the stored picture to.
  int StoredWidth = 0;
  int StoredHeight = 0;
};

TFitPlan PlanPicture(const TShownPicture& shown, const TFileRoad& road);

}  // namespace kestrune
