// SPDX-License-Identifier: MIT
// Notes the screen's colour depth for the codecs (ScreenIsPaletted: 8 bits per pixel or
// fewer). Called once at start, after the application object exists.
#pragma once

namespace kestrune {

void NoteScreenDepth();

}  // namespace kestrune
