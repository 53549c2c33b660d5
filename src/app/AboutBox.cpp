// SPDX-License-Identifier: MIT
#include "app/AboutBox.h"

#include <QMessageBox>

namespace kestrune {

// Fills the text's one %1 with the KESTRUNE_VERSION build macro, the same value VersionText
// prints.
QString AboutText() {
  return QStringLiteral(
             "<p><b>Kestrune %1</b></p>"
             "<p>縦長の画像を 90 度回転して横長にします。<br>"
             "対応形式: BMP, JPEG, PNG, GIF</p>"
             "<p>Copyright (c) the Kestrune developers<br>MIT License</p>")
      .arg(QStringLiteral(KESTRUNE_VERSION));
}

// QMessageBox::about shows a modal box over parent and returns only once the user closes it.
void ShowAboutBox(QWidget* parent) {
  QMessageBox::about(parent, QString::fromUtf8(kAboutTitle), AboutText());
}

}  // namespace kestrune
