// SPDX-License-Identifier: MIT
// The window's settings as its file keeps them (WindowPreferences.h reads and writes the
// file): the options marked for it in the table of options (convert/Options.h), under
// kestrune-cli's names and with its values, and the window's own keys.
//
//   save-settings=on         the window's: the file was written with saving on
//   out-dir=/media/psp/PICTURE   only while 出力先指定 is chosen
//   folder-box=/srv/出力     the window's: the folder box's text while 入力と同じ is chosen
//   name=suffix
//   direction=cw
//   quality=90               a multiple of 10, as the window's list offers
//   lossless=off             a switch: on or off
//   fit=psp
//   preview=on               the window's: the preview pane shown (on when missing)
//   geometry=213,268,892,430 the window's: its place and size (none: the start size)
//
// A file of the form earlier versions wrote (output=beside|folder, output-folder=..., indexes
// for name, direction and quality) is read as well, once, and FromFile says so: the window
// then writes it anew in this form, so that nothing a user saved is lost.
#pragma once

#include <QList>
#include <QMap>
#include <QPair>
#include <QRect>
#include <QString>

#include "convert/OptionValues.h"

namespace kestrune {

struct TWindowSettings {
  bool SaveSettings = false;
  TOptionValues Values;  // OutDir set: 出力先指定 with that folder text
  QString FolderBox;     // the folder box's text while OutDir is not set
  bool Preview = true;   // the preview pane shown
  QRect Geometry;        // the window's place and size; null: none saved
};

// The settings a file holds. Each value the file holds that its option takes is set; a value
// that is unknown or out of range leaves its default. `old_form` tells a file of the earlier
// form.
TWindowSettings FromFile(const QMap<QString, QString>& saved, bool* old_form = nullptr);
// The lines of the file, in the table's order.
QList<QPair<QString, QString>> ToFile(const TWindowSettings& settings);

}  // namespace kestrune
