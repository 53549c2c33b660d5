// SPDX-License-Identifier: MIT
// The file dialog behind "ファイルを追加..." (Ctrl+O): several pictures of the four handled
// types at once; the window handles the chosen files as one drop.
//
//   QStringList files = ShowAddFilesDialog(window, "ファイルを追加", QDir::homePath());
//   // empty when the user cancelled
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace kestrune {

// The dialog's filter: .bmp, .jpg, .png and .gif names, each letter in either case.
QString AddFilesFilter();

// Qt's file dialog, several existing files at once, opening at `start`; the chosen files, or
// none when cancelled.
QStringList ShowAddFilesDialog(QWidget* parent, const QString& title, const QString& start);

}  // namespace kestrune
