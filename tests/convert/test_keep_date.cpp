// SPDX-License-Identifier: MIT
// --keep-date: the outputs' file times (stat) and, for JPEG files written anew, an EXIF of the
// date tags alone (exiftool reads it).
#include <fcntl.h>
#include <sys/stat.h>

#include "JobTestSupport.h"
#include "JpegTestSupport.h"
#include "convert/ConvertFile.h"

namespace kestrune {
namespace {

struct TOptions : test::FakeSettings {
  bool keep_date = false, keep_metadata = false;
  TOptionValues Options() override {
    TOptionValues options;
    options.OtherFormats = true;
    options.KeepDate = keep_date;
    options.KeepMetadata = keep_metadata;
    return options;
  }
};

int64_t ModifiedAt(const std::string& path) {
  struct stat s {};
  if (::stat(path.c_str(), &s) != 0) return -1;
  return s.st_mtim.tv_sec;
}

void SetModified(const std::string& path, int64_t seconds) {
  const timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// exiftool's view: date, its offset, camera, place, orientation ("-" where absent).
std::string Tags(const std::string& path) {
  std::string out;
  test::RunCommand(
      "exiftool -T -n -EXIF:DateTimeOriginal -EXIF:OffsetTimeOriginal -EXIF:Make "
      "-GPS:GPSLatitude -IFD0:Orientation " +
          test::ShellQuote(path),
      &out);
  return out;
}

// A turned JPEG is dated by its EXIF (2024:05:06 07:08:09 +09:00) and carries the date alone,
// or everything with --keep-metadata; a turned PNG (its eXIf) and a TIFF written as JPEG (its
// Exif directory) the same; a copied JPEG keeps its bytes and gets the EXIF time; a BMP, which
// has no EXIF, gets its input's time. Without the option the time is the run's.
TEST(KeepDate, OutputsCarryThePhotoTime) {
  KESTRUNE_REQUIRE_JPEG_TOOLS();
  if (test::RunCommand("command -v exiftool") != 0)
    GTEST_FAIL() << "exiftool not installed (libimage-exiftool-perl)";
  test::TempDir dir;
  test::Cjpeg(test::SyntheticPicture(48, 64, false), "", dir / "p.jpg");
  test::Cjpeg(test::SyntheticPicture(64, 48, false), "", dir / "l.jpg");
  ASSERT_EQ(0, test::RunCommand("cd " + test::ShellQuote(dir.Path()) +
                                " && convert-im6.q16 -size 24x32 gradient:red-blue p.png"
                                " && convert-im6.q16 -size 32x24 gradient:red-blue t.tif"
                                " && exiftool -q -overwrite_original -Make=Kestrune "
                                "'-DateTimeOriginal=2024:05:06 07:08:09' "
                                "-OffsetTimeOriginal=+09:00 -GPSLatitude=35.5 "
                                "-GPSLatitudeRef=N p.jpg l.jpg p.png t.tif"));
  test::WriteTestBmp(dir / "b.bmp", 16, 24);
  constexpr int64_t kPhoto = 1714946889, kInput = 1600000000;
  for (const char* name : {"p.jpg", "l.jpg", "b.bmp", "p.png", "t.tif"})
    SetModified(dir / name, kInput);

  struct Case {
    const char *input, *output;
    bool keep_date, keep_metadata;
    int64_t time;      // -1: the time of the run
    const char* tags;  // exiftool's view of the output, or nullptr
  } cases[] = {
      {"p.jpg", "p_PSP.jpg", true, false, kPhoto, "2024:05:06 07:08:09\t+09:00\t-\t-\t1\n"},
      {"p.jpg", "p_PSP.jpg", true, true, kPhoto,
       "2024:05:06 07:08:09\t+09:00\tKestrune\t35.5\t-\n"},
      {"p.jpg", "p_PSP.jpg", false, false, -1, "-\t-\t-\t-\t-\n"},
      {"l.jpg", "l_PSP.jpg", true, false, kPhoto, nullptr},
      {"p.png", "p_PSP.png", true, false, kPhoto, "2024:05:06 07:08:09\t+09:00\t-\t-\t1\n"},
      {"p.png", "p_PSP.png", false, false, -1, "-\t-\t-\t-\t-\n"},
      {"t.tif", "t_PSP.jpg", true, false, kPhoto, "2024:05:06 07:08:09\t+09:00\t-\t-\t1\n"},
      {"b.bmp", "b_PSP.bmp", true, false, kInput, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.input) + (c.keep_date ? " --keep-date" : "") +
                 (c.keep_metadata ? " --keep-metadata" : ""));
    std::remove((dir / c.output).c_str());
    TOptions settings;
    settings.keep_date = c.keep_date;
    settings.keep_metadata = c.keep_metadata;
    test::FakeLog log;
    ConvertFile(dir / c.input, settings, log);
    EXPECT_EQ(log.warnings, std::vector<TWarning>{});
    if (c.time >= 0) {
      EXPECT_EQ(ModifiedAt(dir / c.output), c.time);
    } else {
      EXPECT_GT(ModifiedAt(dir / c.output), kPhoto);
    }
    if (c.tags) {
      EXPECT_EQ(Tags(dir / c.output), c.tags);
    }
    if (std::string(c.input) == "l.jpg") {
      EXPECT_EQ(test::ReadFileBytes(dir / c.output), test::ReadFileBytes(dir / c.input));
    }
  }
}

}  // namespace
}  // namespace kestrune
