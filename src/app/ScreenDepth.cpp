// SPDX-License-Identifier: MIT
#include "app/ScreenDepth.h"

#include <QGuiApplication>
#include <QScreen>

#include "platform/Display.h"

namespace kestrune {

void NoteScreenDepth() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  // No screen at all (a headless start) counts as true colour, as kestrune-cli assumes.
  SetScreenIsPaletted(screen && screen->depth() <= 8);
}

}  // namespace kestrune
