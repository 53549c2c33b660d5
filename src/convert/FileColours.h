// SPDX-License-Identifier: MIT
// What a file says about its colours (ColourDescription.h), read by its kind's format: a
// JPEG's APP2 ICC profile; a PNG's iCCP, else its sRGB chunk, else cHRM with gAMA; a HEIF,
// WebP or TIFF file's ICC profile or nclx. Nothing for the other kinds.
//
//   const TColourDescription colours = ReadFileColours(road);   // road.Kind: Jpeg
#pragma once

#include "convert/FileRoad.h"
#include "formats/metadata/ColourDescription.h"

namespace kestrune {

TColourDescription ReadFileColours(const TFileRoad& road);

}  // namespace kestrune
