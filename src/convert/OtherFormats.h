// SPDX-License-Identifier: MIT
// The files --other-formats lets the job read, beside the four kinds it always handles:
//
//   - .jpeg, .jpe, .jfif: JPEG files, handled as ".jpg" ones and written in their own format
//     under their own extension ("IMG.jpeg" -> "IMG_PSP.jpeg");
//   - .heic, .heif, .hif, .avif (HEIF), .webp (WebP), .tif, .tiff (TIFF): formats the handheld
//     cannot show, so every picture is converted, turned or not, into a JPEG file
//     ("IMG_0150.HEIC" -> "IMG_0150_PSP.jpg"), or a PNG file when it has transparency.
//
//   OtherFormatKind(".HEIC");                   // TFileKind::Heif (any letter case)
//   OtherFormatOutputName(parts, 1, ".jpg");    // "IMG_0150_PSP.jpg"
//   OptionReading(".webp");                     // "other-formats": the option that reads it
#pragma once

#include <string>

#include "convert/FileRoad.h"
#include "convert/OutputNaming.h"

namespace kestrune {

// The kind a file of this extension is with --other-formats; NotHandled for the four kinds
// handled without it and for every other extension.
TFileKind OtherFormatKind(const std::string& extension);

// The kinds that are always written anew, as JPEG or PNG (HEIF, WebP, TIFF).
bool ConvertsToOtherFormat(TFileKind kind);

// The output name of a file whose extension is not four bytes long or changes: "PSP_" and
// the name without its extension, or that name, "_PSP"; then `extension`.
std::string OtherFormatOutputName(const TPathParts& parts, int add_psp_index,
                                  const std::string& extension);

// The long name of the option that would make the job read files of this extension
// ("other-formats"), or null when none does.
const char* OptionReading(const std::string& extension);

// Names the output of `road` with `extension` (".png" for a converted picture with
// transparency), keeping its folder and mark.
void SetOutputExtension(TFileRoad& road, const std::string& extension);

}  // namespace kestrune
