// SPDX-License-Identifier: MIT
// --keep-date: outputs dated when the photo was taken.
//
//   std::vector<uint8_t> exif = InputExif(road);      // the input's EXIF (TIFF) data, or none
//   StampPhotoTime(road, prepared.Outputs);           // before they are put in place
//
// The time is the EXIF's (ExifDates.h: DateTimeOriginal with its offset, else DateTime) when
// the input's kind carries EXIF (JPEG APP1, PNG eXIf, HEIF and WebP EXIF blocks, a TIFF
// file's Exif directory) and it
// holds a well-formed date; otherwise the input's own modification time.
#pragma once

#include <cstdint>
#include <vector>

#include "convert/FileRoad.h"
#include "platform/OutputFile.h"

namespace kestrune {

std::vector<uint8_t> InputExif(const TFileRoad& road);
// The EXIF an output written anew carries with --keep-date (and no --keep-metadata): the
// input's date tags alone, orientation 1 (ExifDates.h); empty when the input has none.
std::vector<uint8_t> DatesOnlyExifOf(const TFileRoad& road);

// Sets the modification (and access) time of each output, still unnamed, to the photo's time.
// A file system that refuses it leaves the time of writing: the output is complete either way.
void StampPhotoTime(const TFileRoad& road, std::vector<TOutputFile>& outputs);

}  // namespace kestrune
