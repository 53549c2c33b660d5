// SPDX-License-Identifier: MIT
#include "app/AddFilesDialog.h"

#include <QFileDialog>

namespace kestrune {

QString AddFilesFilter() {
  // A desktop's own file chooser matches the patterns letter case and all, and the job takes
  // an extension in any case: each letter matches either.
  return QStringLiteral(
      "画像ファイル (*.[Bb][Mm][Pp] *.[Jj][Pp][Gg] *.[Pp][Nn][Gg] *.[Gg][Ii][Ff])");
}

QStringList ShowAddFilesDialog(QWidget* parent, const QString& title, const QString& start) {
  // The filter shows as its name alone, "画像ファイル", not as its letter-by-letter patterns.
  return QFileDialog::getOpenFileNames(parent, title, start, AddFilesFilter(), nullptr,
                                       QFileDialog::HideNameFilterDetails);
}

}  // namespace kestrune
