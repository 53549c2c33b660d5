// SPDX-License-Identifier: MIT
#include "app/FolderDialog.h"

#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>

namespace kestrune {

QString DesktopFolder() {
  const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
  // A desktop path that Qt reports but that does not exist on disk falls back to home.
  if (!desktop.isEmpty() && QDir(desktop).exists()) return desktop;
  return QDir::homePath();
}

QString ShowFolderDialog(QWidget* parent, const QString& title, const QString& start) {
  // ShowDirsOnly hides files, so only folders can be picked.
  return QFileDialog::getExistingDirectory(parent, title, start, QFileDialog::ShowDirsOnly);
}

}  // namespace kestrune
