// SPDX-License-Identifier: MIT
// Qt's own Japanese texts (Debian qt6-translations-l10n, qtbase_ja), so that the buttons and
// labels of the standard dialogs speak the window's language whatever the user's locale.
//
//   QApplication app(argc, argv);
//   InstallQtTranslation();   // false when the translation is not installed
#pragma once

namespace kestrune {

// Loads qtbase_ja from Qt's translations folder into the application, once; true when it is
// in place.
bool InstallQtTranslation();

}  // namespace kestrune
