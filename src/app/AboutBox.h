// SPDX-License-Identifier: MIT
// The About box (F1, or "Kestrune について" in the help menu): the program's name, version
// and licence in a modal box over the window.
#pragma once

#include <QString>

class QWidget;

namespace kestrune {

inline constexpr const char* kAboutTitle = "Kestrune について";

// The box's text; it names the version kestrune --version prints.
QString AboutText();
void ShowAboutBox(QWidget* parent);

}  // namespace kestrune
