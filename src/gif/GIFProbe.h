// SPDX-License-Identifier: MIT
// A GIF file's probe: the logical screen's size from the header, and whether a frame holds a
// picture, found by walking the blocks as the reader walks them (extensions and image data
// skipped by their sub-block lengths, nothing decoded). A file the header cannot be read from
// raises the reader's error; damage past the header is not looked at.
//
//   TFileStream in("/pics/anim.gif");
//   const TPictureProbe probe = ProbeGif(in, true);   // probe.HasPicture: a frame has pixels
#pragma once

#include "picture/ShownPicture.h"
#include "platform/Streams.h"

namespace kestrune {

// With `walk` false only the header is read, and HasPicture is left true.
TPictureProbe ProbeGif(TStream& stream, bool walk);

}  // namespace kestrune
