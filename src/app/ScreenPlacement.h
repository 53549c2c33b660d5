// SPDX-License-Identifier: MIT
// Keeping the window on the screen. The window opens at its designed place; when that does
// not fit the screen's available area (a high scale factor, a small screen, a panel in the
// way), it is moved just far enough to fit, and made smaller only when it is larger than
// the area.
//
//   FitOnScreen({213, 268, 398, 353}, {0, 0, 960, 540})  ->  {213, 187, 398, 353}
#pragma once

#include <QRect>

namespace kestrune {

// `frame` moved (and, if larger than `available`, shrunk) to lie inside `available`; the
// same rectangle when it already does.
QRect FitOnScreen(const QRect& frame, const QRect& available);

}  // namespace kestrune
