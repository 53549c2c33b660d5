// SPDX-License-Identifier: MIT
#include "app/AddFilesDialog.h"

#include <QFileDialog>

namespace kestrune {

QString AddFilesFilter() {
  // Qt's dialog matches name patterns with the file system's letter case.
  return QStringLiteral("画像ファイル (*.bmp *.jpg *.png *.gif *.BMP *.JPG *.PNG *.GIF)");
}

QStringList ShowAddFilesDialog(QWidget* parent, const QString& title, const QString& start) {
  return QFileDialog::getOpenFileNames(parent, title, start, AddFilesFilter());
}

}  // namespace kestrune
