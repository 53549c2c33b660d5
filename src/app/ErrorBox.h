// SPDX-License-Identifier: MIT
// The error box: an error's display text (see DisplayErrorText) in a modal critical message
// box titled "Kestrune" with an OK button; returns when the user dismisses it.
#pragma once

#include <QString>

class QWidget;

namespace kestrune {

void ShowErrorBox(QWidget* parent, const QString& text);

}  // namespace kestrune
