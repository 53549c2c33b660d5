// SPDX-License-Identifier: MIT
// A photo's time read from its EXIF dates, and EXIF data cut down to those dates.
#include <gtest/gtest.h>

#include <string>

#include "ExifTestSupport.h"
#include "formats/metadata/ExifDates.h"

namespace kestrune {
namespace {

using test::Ascii;
using test::Short;
using test::TTiff;

// Dates with an offset are absolute; malformed or impossible ones are no date.
TEST(ExifDates, DateTimeWithOffsetAndSubSeconds) {
  struct Case {
    const char *date, *offset, *subsec;
    int64_t seconds;  // -1: no date
    long nanoseconds;
  } cases[] = {
      {"2024:05:06 07:08:09", "+09:00", "", 1714946889, 0},
      {"2024:05:06 07:08:09", "-05:30", "", 1714999089, 0},
      {"2024:05:06 07:08:09", "+00:00", "123", 1714979289, 123000000},
      {"2024:02:29 00:00:00", "+00:00", "5x", 1709164800, 500000000},
      {"2024:05:06 07:08:09 ", "+00:00", "", 1714979289, 0},  // a trailing space is ignored
      {"0000:00:00 00:00:00", "+00:00", "", -1, 0},           // the "no date" some cameras write
      {"2023:02:29 10:00:00", "+00:00", "", -1, 0},
      {"2024:13:01 10:00:00", "+00:00", "", -1, 0},
      {"2024:05:06 24:00:00", "+00:00", "", -1, 0},
      {"1969:12:31 23:59:59", "+00:00", "", -1, 0},
      {"2024-05-06 07:08:09", "+00:00", "", -1, 0},
      {"2024:05:06 07:08", "+00:00", "", -1, 0},
      {"", "", "", -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.date) + " " + c.offset);
    const std::optional<timespec> time = ExifDateTime(c.date, c.offset, c.subsec);
    if (c.seconds < 0) {
      EXPECT_FALSE(time.has_value());
      continue;
    }
    ASSERT_TRUE(time.has_value());
    EXPECT_EQ(time->tv_sec, c.seconds);
    EXPECT_EQ(time->tv_nsec, c.nanoseconds);
  }
}

// DateTimeOriginal with its own offset comes first; DateTime with OffsetTime is the fallback;
// a block without either (or an empty one) gives no time.
TEST(ExifDates, PhotoTimePrefersTheOriginal) {
  for (bool big_endian : {false, true}) {
    TTiff both;
    both.big_endian = big_endian;
    both.ifd0 = {Ascii(0x0132, "2030:01:01 00:00:00")};
    both.exif = {Ascii(0x9003, "2024:05:06 07:08:09"), Ascii(0x9010, "+01:00"),
                 Ascii(0x9011, "+09:00")};
    EXPECT_EQ(PhotoTime(TExif(both.Build()))->tv_sec, 1714946889);
    TTiff modified;
    modified.big_endian = big_endian;
    modified.ifd0 = {Ascii(0x0132, "2024:05:06 07:08:09")};
    modified.exif = {Ascii(0x9010, "+09:00")};
    EXPECT_EQ(PhotoTime(TExif(modified.Build()))->tv_sec, 1714946889);
    TTiff none;
    none.big_endian = big_endian;
    none.ifd0 = {Short(0x0112, 6)};
    EXPECT_FALSE(PhotoTime(TExif(none.Build())).has_value());
  }
  EXPECT_FALSE(PhotoTime(TExif({})).has_value());
}

// The cut-down block holds the date tags and Orientation 1, and nothing of the camera, the
// place or the thumbnail.
TEST(ExifDates, DatesOnlyKeepsNothingElse) {
  for (bool big_endian : {false, true}) {
    TTiff tiff;
    tiff.big_endian = big_endian;
    tiff.ifd0 = {Ascii(0x010F, "Kestrune Camera"), Short(0x0112, 6),
                 Ascii(0x0132, "2024:05:07 00:00:00")};
    tiff.exif = {Ascii(0x9003, "2024:05:06 07:08:09"), Ascii(0x9004, "2024:05:06 07:08:10"),
                 Ascii(0x9011, "+09:00"), Ascii(0x9291, "42"), Ascii(0xA420, "SERIAL-1234")};
    tiff.ifd1 = {Short(0x0103, 6)};
    tiff.thumbnail = std::vector<uint8_t>(40, 0xCD);
    const TExif source(tiff.Build());
    const std::vector<uint8_t> dates = DatesOnlyExif(source);
    const std::string text(dates.begin(), dates.end());
    EXPECT_EQ(text.find("Kestrune"), std::string::npos);
    EXPECT_EQ(text.find("SERIAL"), std::string::npos);
    const TExif out(dates);
    EXPECT_EQ(out.Orientation(), 1);
    EXPECT_FALSE(out.HasThumbnail());
    for (uint16_t tag : {kTagDateTime, kTagDateTimeOriginal, kTagCreateDate, kTagOffsetTimeOriginal,
                         kTagSubSecTimeOriginal, kTagOffsetTime})
      EXPECT_EQ(out.Text(tag), source.Text(tag)) << std::hex << tag;
    EXPECT_EQ(PhotoTime(out)->tv_nsec, 420000000);
  }
  TTiff undated;
  undated.ifd0 = {Ascii(0x010F, "Kestrune Camera")};
  EXPECT_TRUE(DatesOnlyExif(TExif(undated.Build())).empty());
}

}  // namespace
}  // namespace kestrune
