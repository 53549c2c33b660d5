// SPDX-License-Identifier: MIT
// The folder-browse dialog behind the window's "..." button.
//
//   QString chosen = ShowFolderDialog(window, "出力先を指定してください", DesktopFolder());
//   // "" when the user cancelled
#pragma once

#include <QString>

class QWidget;

namespace kestrune {

// Where the dialog opens: the user's desktop folder (XDG_DESKTOP_DIR) when it exists, else
// the home folder.
QString DesktopFolder();

// Qt's directory dialog; returns the chosen folder, or "" when cancelled.
QString ShowFolderDialog(QWidget* parent, const QString& title, const QString& start);

}  // namespace kestrune
