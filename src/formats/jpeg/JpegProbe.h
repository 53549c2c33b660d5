// SPDX-License-Identifier: MIT
// A JPEG file's probe: the frame header's size and the EXIF orientation, read without
// decoding a pixel (the header is read as loading reads it, so a file loading refuses is
// refused here with the same error).
//
//   const TPictureProbe probe = ProbeJpeg("/pics/IMG.JPG");   // 4032 x 3024, orientation 6
#pragma once

#include <string>

#include "picture/ShownPicture.h"

namespace kestrune {

TPictureProbe ProbeJpeg(const std::string& path);

}  // namespace kestrune
