// SPDX-License-Identifier: MIT
// The window's saved settings: one small text file, written whole when the window closes
// while "設定を保存する" is on, read back at the next start.
//
//   $XDG_CONFIG_HOME/kestrune/window.conf (~/.config/kestrune/... when it is unset):
//     save-settings=on
//     quality=10
//     output-folder=/media/psp/PICTURE
//
// A line is a key, "=" and the value up to the end of the line ("\\", "\n" and "\r" inside
// a value are written as \\, \n and \r). Lines without "=" and lines starting with "#" are
// skipped; of a key given twice the last counts. The reader only splits: what a value means,
// and whether it is acceptable, is the window's to judge.
#pragma once

#include <QList>
#include <QMap>
#include <QPair>
#include <QString>

namespace kestrune {

// Where the file lives: under $XDG_CONFIG_HOME when it is an absolute path, else under
// $HOME/.config; "" when neither says.
QString PreferencesFilePath();

// The keys and values of the file at `path`; empty when there is none, or when it is not a
// regular file, is larger than 64 KiB or cannot be read (a damaged file is as good as none).
QMap<QString, QString> ReadPreferences(const QString& path);

// Writes the pairs, in their order, as the whole file at `path` (its folder made when
// missing) through a temporary file renamed over it, so that the file is always either the
// old one or the new one. False when it cannot be written.
bool WritePreferences(const QString& path, const QList<QPair<QString, QString>>& values);

}  // namespace kestrune
