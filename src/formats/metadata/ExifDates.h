// SPDX-License-Identifier: MIT
// A photo's time as its EXIF tells it, and EXIF data that keeps only that:
//
//   TExif exif(app1_body);
//   if (std::optional<timespec> taken = PhotoTime(exif)) ...   // for the output's file time
//   std::vector<uint8_t> dates = DatesOnlyExif(exif);           // empty when it has no date
//
// The time is DateTimeOriginal ("2024:05:01 13:45:10"), or DateTime when there is none, with
// the matching OffsetTime ("+09:00") and SubSecTime ("123") when they are there and well
// formed; without an offset the time is local. A date that is not of that form, or not a
// real day and time between 1970 and 9999, is no date.
#pragma once

#include <time.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "formats/metadata/Exif.h"

namespace kestrune {

std::optional<timespec> PhotoTime(const TExif& exif);

// The seconds since the epoch of "YYYY:MM:DD HH:MM:SS" with `offset` ("+HH:MM" or "-HH:MM",
// or empty: local time) and `subsec` (digits, or empty), or nothing when malformed.
std::optional<timespec> ExifDateTime(const std::string& date, const std::string& offset,
                                     const std::string& subsec);

// New little-endian EXIF data holding IFD0 with Orientation 1 and a link to an Exif IFD that
// holds the date, offset and sub-second tags of `exif` that are there, and
// DateTime in IFD0 when it is there; nothing else. Empty when `exif` has none of them.
std::vector<uint8_t> DatesOnlyExif(const TExif& exif);

}  // namespace kestrune
