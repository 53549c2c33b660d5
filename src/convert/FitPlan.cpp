// SPDX-License-Identifier: MIT
#include "convert/FitPlan.h"

#include "convert/FitBox.h"

namespace kestrune {

// A portrait picture's Total is its upright orientation followed by a quarter turn in the road's
// direction.
TFitPlan PlanPicture(const TShownPicture& shown, const TFileRoad& road) {
  TFitPlan plan;
  plan.Turned = shown.Portrait();
  plan.Total = plan.Turned ? Then(shown.Upright, QuarterTurn(road.Clockwise)) : shown.Upright;
  // Sizes as shown fit in int: they are a reader's sizes, swapped at most.
  const int shown_width = static_cast<int>(shown.Width);
  const int shown_height = static_cast<int>(shown.Height);
  // When the picture is turned, the output's sides are the shown ones swapped, so the fit box
  // applies to the output as it will be written.
  const int width = plan.Turned ? shown_height : shown_width;
  const int height = plan.Turned ? shown_width : shown_height;
  const TFitBox fitted = FittedSize(width, height, road.Options.Fit);
  plan.Width = fitted.Width;
  plan.Height = fitted.Height;
  plan.Shrinks = fitted.Width < width || fitted.Height < height;
  plan.Written = plan.Turned || plan.Shrinks;
  // A transposing Total swaps the sizes back, so an output of 363 x 272 means the stored picture
  // is shrunk to 272 x 363.
  plan.StoredWidth = plan.Total.transpose ? plan.Height : plan.Width;
  plan.StoredHeight = plan.Total.transpose ? plan.Width : plan.Height;
  return plan;
}

}  // namespace kestrune
