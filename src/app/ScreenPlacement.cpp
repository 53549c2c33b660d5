// SPDX-License-Identifier: MIT
#include "app/ScreenPlacement.h"

#include <algorithm>

namespace kestrune {

QRect FitOnScreen(const QRect& frame, const QRect& available) {
  QRect fitted = frame;
  fitted.setWidth(std::min(frame.width(), available.width()));
  fitted.setHeight(std::min(frame.height(), available.height()));
  // The right and bottom edges are pulled in first and the left and top last, so the left and top
  // win. Example: top 268 and height 353 in a 540-high area give bottom 620, which moves to 539
  // and puts the top at 187.
  if (fitted.right() > available.right()) fitted.moveRight(available.right());
  if (fitted.bottom() > available.bottom()) fitted.moveBottom(available.bottom());
  if (fitted.left() < available.left()) fitted.moveLeft(available.left());
  if (fitted.top() < available.top()) fitted.moveTop(available.top());
  return fitted;
}

}  // namespace kestrune
