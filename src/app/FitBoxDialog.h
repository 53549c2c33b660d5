// SPDX-License-Identifier: MIT
// The small dialog behind "その他..." of the 画面に合わせて縮小 menu: a box's width and height.
//
//   std::optional<TFitBox> box = AskFitBox(window, {800, 480});  // nullopt when cancelled
#pragma once

#include <optional>

#include "convert/FitBox.h"

class QWidget;

namespace kestrune {

inline constexpr const char* kFitBoxDialogTitle = "縮小する大きさ";

// A modal dialog with two spin boxes (spnFitWidth, spnFitHeight; 1 to kMaxFitSide) that start
// at `start` (each side brought into that range) and Qt's OK and Cancel buttons. The box
// chosen, or nullopt when cancelled.
std::optional<TFitBox> AskFitBox(QWidget* parent, TFitBox start);

}  // namespace kestrune
