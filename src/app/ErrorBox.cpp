// SPDX-License-Identifier: MIT
#include "app/ErrorBox.h"

#include <QMessageBox>

#include "app/MainUnit.h"

namespace kestrune {

// Blocks in QMessageBox::critical until the user dismisses the box. The button it returns is not
// needed and is dropped.
void ShowErrorBox(QWidget* parent, const QString& text) {
  QMessageBox::critical(parent, QString::fromUtf8(kAppTitle), text, QMessageBox::Ok);
}

}  // namespace kestrune
