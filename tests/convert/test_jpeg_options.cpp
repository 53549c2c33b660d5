// SPDX-License-Identifier: MIT
// The ".jpg" branch with --lossless, --keep-metadata and --auto-orient, and the ICC profile
// that every turned JPEG carries. Oracles: jpegtran for the lossless turns, djpeg for pixels
// and profiles, exiftool for the metadata.
#include <jerror.h>

#include <cstdio>
#include <functional>
#include <optional>

#include "ExifTestSupport.h"
#include "JobTestSupport.h"
#include "JpegTestSupport.h"
#include "PngTestSupport.h"
#include "convert/ConvertFile.h"
#include "formats/jpeg/JpegLibrary.h"
#include "formats/png/PngWriter.h"
#include "picture/Orientation.h"

namespace kestrune {
namespace {

using test::TPnm;

struct TOptions : test::FakeSettings {
  bool lossless = false, keep = false, orient = false;
  TFitBox fit;
  TOptionValues Options() override {
    TOptionValues options;
    options.Lossless = lossless;
    options.KeepMetadata = keep;
    options.AutoOrient = orient;
    options.Fit = fit;
    return options;
  }
};

bool HaveExiftool() {
  return test::RunCommand("command -v exiftool") == 0;
}

std::string MakeJpeg(const std::string& path, int width, int height, const std::string& options) {
  test::Cjpeg(test::SyntheticPicture(width, height, false), options, path);
  return path;
}

test::FakeLog Convert(const std::string& input, TOptions settings) {
  test::FakeLog log;
  ConvertFile(input, settings, log);
  return log;
}

// jpegtran `options` of `input`, as djpeg decodes it.
TPnm Jpegtran(const std::string& input, const std::string& options, const test::TempDir& dir) {
  const std::string out = dir / "jpegtran.jpg";
  const int status = test::RunCommand("jpegtran -perfect " + options + " -outfile " +
                                      test::ShellQuote(out) + " " + test::ShellQuote(input));
  if (status != 0 && status != 2) ADD_FAILURE() << "jpegtran " << options << " failed";
  return test::Djpeg(out, "");
}

// The frame marker of a JPEG file: 0xC0 baseline, 0xC2 progressive, ...
uint8_t FrameMarker(const std::string& path) {
  for (const test::TSegment& s : test::Segments(test::ReadFileBytes(path)))
    if (s.marker >= 0xC0 && s.marker <= 0xCF && s.marker != 0xC4 && s.marker != 0xC8 &&
        s.marker != 0xCC)
      return s.marker;
  return 0;
}

// jpegtran's name of a transform.
std::string JpegtranOption(TOrientation o) {
  if (!o.transpose)
    return o.mirror_x ? (o.mirror_y ? "-rotate 180" : "-flip horizontal")
                      : (o.mirror_y ? "-flip vertical" : "");
  return o.mirror_x ? (o.mirror_y ? "-transverse" : "-rotate 90")
                    : (o.mirror_y ? "-rotate 270" : "-transpose");
}

// For pictures whose moved edges are whole blocks, the lossless output decodes to exactly
// what jpegtran's perfect turn decodes to, and keeps its progressive or baseline coding.
TEST(JpegLossless, MatchesJpegtranWhereBlocksAreWhole) {
  KESTRUNE_REQUIRE_JPEG_TOOLS();
  struct Case {
    const char* what;
    const char* options;  // cjpeg options of the input
    int width, height;
    bool clockwise, truncate;
  } cases[] = {
      {"4:2:0 clockwise", "-sample 2x2", 48, 64, true, false},
      {"4:2:0 counter-clockwise", "-sample 2x2", 48, 64, false, false},
      {"width of partial blocks: clockwise moves only the bottom edge", "-sample 2x2", 40, 64, true,
       false},
      {"4:2:2", "-sample 2x1", 48, 72, true, false},
      {"4:4:4", "-sample 1x1", 40, 56, false, false},
      {"grey: 8 x 8 blocks", "-grayscale", 24, 40, true, false},
      {"progressive stays progressive", "-progressive", 48, 64, true, false},
      {"data ending early", "-sample 2x2", 48, 64, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    const std::string input = MakeJpeg(dir / "p.jpg", c.width, c.height, c.options);
    if (c.truncate) {
      // Cut halfway through the coded data that follows the scan header.
      std::vector<uint8_t> bytes = test::ReadFileBytes(input);
      const uint8_t sos[] = {0xFF, 0xDA};
      const size_t scan = static_cast<size_t>(
          std::search(bytes.begin(), bytes.end(), sos, sos + 2) - bytes.begin());
      ASSERT_LT(scan, bytes.size());
      bytes.resize(scan + (bytes.size() - scan) / 2);
      test::WriteFileBytes(input, bytes);
    }
    TOptions settings;
    settings.lossless = true;
    settings.direction = c.clockwise ? 0 : 1;
    const test::FakeLog log = Convert(input, settings);
    EXPECT_EQ(log.lines, std::vector<std::string>{"変換完了 (p.jpg)"});
    EXPECT_EQ(log.warnings,
              c.truncate ? std::vector<TWarning>{LibraryWarning("Premature end of JPEG file")}
                         : std::vector<TWarning>{});
    EXPECT_EQ(test::Djpeg(dir / "p_PSP.jpg", ""),
              Jpegtran(input, c.clockwise ? "-rotate 90" : "-rotate 270", dir));
    EXPECT_EQ(FrameMarker(dir / "p_PSP.jpg"), FrameMarker(input));
  }
}

// Where an edge the turn would move holds partial blocks, the picture is converted the
// default way, every pixel kept, and a warning says why.
TEST(JpegLossless, PartialEdgeBlocksFallBackToReencoding) {
  KESTRUNE_REQUIRE_JPEG_TOOLS();
  struct Case {
    int width, height;
    bool clockwise;
    std::vector<long long> edges;  // width, block width, height, block height (0: no obstacle)
  } cases[] = {
      {37, 61, true, {0, 0, 61, 16}},
      {37, 61, false, {37, 16, 0, 0}},
      {40, 64, false, {40, 16, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    test::TempDir dir;
    const std::string input = MakeJpeg(dir / "p.jpg", c.width, c.height, "-sample 2x2");
    TOptions settings;
    settings.lossless = true;
    settings.direction = c.clockwise ? 0 : 1;
    settings.jpeg_level = 9;
    const test::FakeLog log = Convert(input, settings);
    EXPECT_EQ(log.lines, std::vector<std::string>{"変換完了 (p.jpg)"});
    std::vector<long long> numbers = {90};
    numbers.insert(numbers.end(), c.edges.begin(), c.edges.end());
    EXPECT_EQ(log.warnings, std::vector<TWarning>{test::W(TWarningId::NotLosslessEdges, numbers)});
    EXPECT_EQ(test::ReadFileBytes(dir / "p_PSP.jpg"),
              test::ExpectedTurnedJpeg(input, "", c.clockwise, 90, dir));
  }
}

// The transform reads every scan of the file: one with more scans than decoding allows is not
// transformed but handed to the decoder, which refuses it as it would without the switch.
TEST(JpegLossless, ScansPastTheDecodersLimitAreNotTransformed) {
  for (int scans : {kJpegMaxScans, kJpegMaxScans + 1}) {
    SCOPED_TRACE(scans);
    test::TempDir dir;
    test::WriteFileBytes(dir / "p.jpg",
                         test::THandJpeg(64, 128, 1, true).DcScan().EmptyAcScans(scans - 1).End());
    TOptions settings;
    settings.lossless = true;
    test::FakeLog log;
    if (scans <= kJpegMaxScans) {
      ConvertFile(dir / "p.jpg", settings, log);
      EXPECT_EQ(log.lines, std::vector<std::string>{"変換完了 (p.jpg)"});
      EXPECT_EQ(FrameMarker(dir / "p_PSP.jpg"), 0xC2) << "not the lossless road";
      continue;
    }
    try {
      ConvertFile(dir / "p.jpg", settings, log);
      ADD_FAILURE() << "converted";
    } catch (const EJPEG& error) {
      EXPECT_EQ(error.MessageCode(), JERR_BAD_SCAN_SCRIPT);
    }
    EXPECT_EQ(log.warnings, std::vector<TWarning>{test::W(TWarningId::NotLosslessScans, {100})});
    EXPECT_FALSE(test::FileExists(dir / "p_PSP.jpg"));
  }
}

// An ICC profile of `size` bytes for colour space `space` ("RGB ", "GRAY"): a plausible header,
// then a byte pattern.
std::vector<uint8_t> Profile(size_t size, const char* space) {
  std::vector<uint8_t> profile(size);
  for (size_t i = 0; i < size; ++i) profile[i] = static_cast<uint8_t>(i * 7 + i / 251);
  for (int i = 0; i < 4; ++i)
    profile[static_cast<size_t>(i)] = static_cast<uint8_t>(size >> (24 - 8 * i));
  std::copy_n("mntr", 4, profile.begin() + 12);
  std::copy_n(space, 4, profile.begin() + 16);
  std::copy_n("XYZ ", 4, profile.begin() + 20);
  std::copy_n("acsp", 4, profile.begin() + 36);
  return profile;
}

int Icc(const std::string& path) {
  int chunks = 0;
  for (const test::TSegment& s : test::Segments(test::ReadFileBytes(path)))
    chunks += s.marker == 0xE2 && s.body.size() > 12 &&
              std::equal(s.body.begin(), s.body.begin() + 12, "ICC_PROFILE");
  return chunks;
}

// The input's ICC profile goes into the turned file on both roads, switches or not, as long
// as it describes the output's colours: the default road writes RGB, so a grey profile
// stays behind there (with a warning) and goes along with a lossless turn, which keeps the
// grey. A profile whose chunks do not fit together is left out with a warning.
TEST(JpegIcc, ProfileGoesIntoEveryTurnedFile) {
  KESTRUNE_REQUIRE_JPEG_TOOLS();
  struct Case {
    const char* what;
    bool grey, lossless, damaged;
    std::optional<TWarning> warning;
  } cases[] = {
      {"RGB, default road", false, false, false, {}},
      {"RGB, lossless", false, true, false, {}},
      {"grey, default road", true, false, false, test::W(TWarningId::IccOtherColours, {}, "GRAY")},
      {"grey, lossless", true, true, false, {}},
      {"chunk numbered twice", false, false, true, test::W(TWarningId::IccDamaged)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    // 100000 bytes: two APP2 segments.
    const std::vector<uint8_t> profile = Profile(100000, c.grey ? "GRAY" : "RGB ");
    test::WriteFileBytes(dir / "profile.icc", profile);
    const std::string icc = "-icc " + test::ShellQuote(dir / "profile.icc");
    const std::string input =
        MakeJpeg(dir / "p.jpg", 48, 64, (c.grey ? "-grayscale " : "-sample 2x2 ") + icc);
    if (c.damaged) {
      std::vector<uint8_t> bytes = test::ReadFileBytes(input);
      const char* id = "ICC_PROFILE";
      auto second = std::search(std::search(bytes.begin(), bytes.end(), id, id + 11) + 1,
                                bytes.end(), id, id + 11);
      second[12] = 1;  // its sequence number: 1, as the first chunk's
      test::WriteFileBytes(input, bytes);
    }
    TOptions settings;
    settings.lossless = c.lossless;
    const test::FakeLog log = Convert(input, settings);
    EXPECT_EQ(log.lines, std::vector<std::string>{"変換完了 (p.jpg)"});
    EXPECT_EQ(log.warnings,
              c.warning ? std::vector<TWarning>{*c.warning} : std::vector<TWarning>{});
    const std::string output = dir / "p_PSP.jpg";
    if (c.warning) {
      EXPECT_EQ(Icc(output), 0);
      continue;
    }
    test::Djpeg(output, "-icc " + test::ShellQuote(dir / "out.icc"));
    EXPECT_EQ(test::ReadFileBytes(dir / "out.icc"), profile);
    // The default road's file is cjpeg's with the profile: the profile is the only addition.
    if (!c.lossless) {
      EXPECT_EQ(test::ReadFileBytes(output),
                test::ExpectedTurnedJpeg(input, "", true, 100, dir, icc));
    }
  }
}

// exiftool's view of a file: Make, date, GPS latitude, orientation, EXIF pixel size,
// thumbnail length, XMP title and orientation, comment ("-" where absent).
std::string Tags(const std::string& path) {
  std::string out;
  test::RunCommand(
      "exiftool -T -n -EXIF:Make -EXIF:DateTimeOriginal -GPS:GPSLatitude "
      "-IFD0:Orientation -ExifIFD:ExifImageWidth -ExifIFD:ExifImageHeight "
      "-IFD1:ThumbnailLength -XMP-dc:Title -XMP-tiff:Orientation -File:Comment " +
          test::ShellQuote(path),
      &out);
  return out;
}

// With --keep-metadata the EXIF fields survive with Orientation 1, the turned pixel size and
// no thumbnail, and XMP (its orientation 1 too) and the comment come along, on both roads;
// without it none of them does, and the default output is unchanged.
TEST(JpegMetadata, KeepMetadataCarriesExifXmpAndComments) {
  KESTRUNE_REQUIRE_JPEG_TOOLS();
  if (!HaveExiftool()) GTEST_FAIL() << "exiftool not installed (libimage-exiftool-perl)";
  test::TempDir dir;
  const std::string input = MakeJpeg(dir / "p.jpg", 48, 64, "-sample 2x2");
  MakeJpeg(dir / "thumb.jpg", 12, 16, "");
  ASSERT_EQ(
      0, test::RunCommand(
             "cd " + test::ShellQuote(dir.Path()) +
             " && exiftool -q -overwrite_original -Make=Kestrune "
             "'-DateTimeOriginal=2024:05:06 07:08:09' -GPSLatitude=35.5 -GPSLatitudeRef=N "
             "-Orientation#=6 -ExifImageWidth=48 -ExifImageHeight=64 -XMP-dc:Title=Hello "
             "-XMP-tiff:Orientation#=6 '-Comment=a comment' '-ThumbnailImage<=thumb.jpg' p.jpg"));
  ASSERT_NE(Tags(input).find("Kestrune\t2024:05:06 07:08:09\t35.5\t6\t48\t64\t"), std::string::npos)
      << Tags(input);
  const std::string kept =
      "Kestrune\t2024:05:06 07:08:09\t35.5\t1\t64\t48\t-\tHello\t1\ta comment\n";
  const std::string none = "-\t-\t-\t-\t-\t-\t-\t-\t-\t-\n";
  for (bool lossless : {false, true})
    for (bool keep : {false, true}) {
      SCOPED_TRACE(std::string(lossless ? "lossless" : "default road") +
                   (keep ? ", kept" : ", not kept"));
      TOptions settings;
      settings.lossless = lossless;
      settings.keep = keep;
      const test::FakeLog log = Convert(input, settings);
      EXPECT_EQ(log.lines, std::vector<std::string>{"変換完了 (p.jpg)"});
      EXPECT_EQ(log.warnings, std::vector<TWarning>{});
      EXPECT_EQ(Tags(dir / "p_PSP.jpg"), keep ? kept : none);
      if (!lossless && !keep) {
        EXPECT_EQ(test::ReadFileBytes(dir / "p_PSP.jpg"),
                  test::ExpectedTurnedJpeg(input, "", true, 100, dir));
      }
    }
}

// `picture` moved as `o` moves it.
TPnm Apply(const TPnm& picture, TOrientation o) {
  TPnm out{o.transpose ? picture.height : picture.width,
           o.transpose ? picture.width : picture.height,
           picture.channels,
           {}};
  out.samples.resize(picture.samples.size());
  for (int r = 0; r < picture.height; ++r)
    for (int c = 0; c < picture.width; ++c) {
      int x = o.transpose ? r : c, y = o.transpose ? c : r;
      if (o.mirror_x) x = out.width - 1 - x;
      if (o.mirror_y) y = out.height - 1 - y;
      for (int k = 0; k < picture.channels; ++k)
        out.samples[(static_cast<size_t>(y) * out.width + x) * picture.channels + k] =
            picture.samples[(static_cast<size_t>(r) * picture.width + c) * picture.channels + k];
    }
  return out;
}

// A JPEG of `shown` stored so that EXIF orientation `value` shows it as it is, tagged so.
std::string StoreOriented(const std::string& path, const TPnm& shown, int value) {
  const int inverse = value == 6 ? 8 : value == 8 ? 6 : value;
  test::Cjpeg(Apply(shown, OrientationFromExif(inverse)), "-quality 100 -sample 1x1", path);
  test::TTiff tiff;
  tiff.ifd0 = {test::Short(0x0112, static_cast<uint16_t>(value))};
  test::WriteFileBytes(path, test::WithExif(test::ReadFileBytes(path), tiff.Build()));
  return path;
}

// With --auto-orient every one of the eight orientations comes out showing the picture upright
// and turned, on both roads; the lossless one is exactly jpegtran's transform of the same
// total, and with --keep-metadata its EXIF says Orientation 1.
TEST(JpegAutoOrient, EveryOrientationComesOutUprightAndTurned) {
  KESTRUNE_REQUIRE_JPEG_TOOLS();
  if (!HaveExiftool()) GTEST_FAIL() << "exiftool not installed (libimage-exiftool-perl)";
  const TPnm shown = test::SyntheticPicture(32, 48, false);
  const TPnm expected = test::Rotate(shown, true);
  for (int value = 1; value <= 8; ++value)
    for (bool lossless : {false, true}) {
      SCOPED_TRACE("orientation " + std::to_string(value) + (lossless ? ", lossless" : ""));
      test::TempDir dir;
      const std::string input = StoreOriented(dir / "p.jpg", shown, value);
      TOptions settings;
      settings.orient = true;
      settings.lossless = lossless;
      settings.keep = lossless;
      const test::FakeLog log = Convert(input, settings);
      EXPECT_EQ(log.lines, std::vector<std::string>{"変換完了 (p.jpg)"});
      EXPECT_EQ(log.warnings, std::vector<TWarning>{});
      const TPnm out = test::Djpeg(dir / "p_PSP.jpg", "");
      EXPECT_GE(test::Psnr(out, expected), 40.0);
      if (!lossless) continue;
      const TOrientation total = Then(OrientationFromExif(value), QuarterTurn(true));
      EXPECT_EQ(out, Jpegtran(input, JpegtranOption(total), dir));
      std::string orientation;
      test::RunCommand("exiftool -s3 -n -IFD0:Orientation " + test::ShellQuote(dir / "p_PSP.jpg"),
                       &orientation);
      EXPECT_EQ(orientation, "1\n");
    }
}

// The portrait test looks at the picture as shown only with --auto-orient: a portrait
// stored picture that its tag shows as landscape is then copied as it is; without the
// switch the tag is not looked at.
TEST(JpegAutoOrient, OnlyPicturesShownAsPortraitAreTurned) {
  KESTRUNE_REQUIRE_JPEG_TOOLS();
  // A copy that the switch would have turned says so (`hint`), and only that one.
  struct Case {
    int width, height, value;
    bool orient;
    const char* line;
    bool hint = false;
  } cases[] = {
      {32, 48, 6, true, "コピーのみ (p.jpg)"},
      {32, 48, 5, true, "コピーのみ (p.jpg)"},
      {32, 48, 3, true, "変換完了 (p.jpg)"},
      {48, 32, 8, true, "変換完了 (p.jpg)"},
      {32, 48, 6, false, "変換完了 (p.jpg)"},
      {48, 32, 6, false, "コピーのみ (p.jpg)", true},
      {48, 32, 7, false, "コピーのみ (p.jpg)", true},
      {48, 32, 3, false, "コピーのみ (p.jpg)"},
      {32, 32, 6, false, "コピーのみ (p.jpg)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " stored, " +
                 std::to_string(c.value) + (c.orient ? ", --auto-orient" : ""));
    test::TempDir dir;
    test::Cjpeg(test::SyntheticPicture(c.width, c.height, false), "", dir / "p.jpg");
    test::TTiff tiff;
    tiff.ifd0 = {test::Short(0x0112, static_cast<uint16_t>(c.value))};
    test::WriteFileBytes(dir / "p.jpg",
                         test::WithExif(test::ReadFileBytes(dir / "p.jpg"), tiff.Build()));
    TOptions settings;
    settings.orient = c.orient;
    const test::FakeLog log = Convert(dir / "p.jpg", settings);
    EXPECT_EQ(log.lines, std::vector<std::string>{c.line});
    EXPECT_EQ(log.warnings, c.hint ? std::vector<TWarning>{test::W(TWarningId::PortraitByExif)}
                                   : std::vector<TWarning>{});
    if (std::string(c.line).rfind("コピーのみ", 0) == 0) {
      EXPECT_EQ(test::ReadFileBytes(dir / "p_PSP.jpg"), test::ReadFileBytes(dir / "p.jpg"));
    }
  }
}

// A JPEG file with an APP1 XMP segment of a packet whose rdf:Description has `attributes`
// and `content`, put in right after its start marker.
std::vector<uint8_t> WithXmp(const std::vector<uint8_t>& jpeg, const std::string& attributes,
                             const std::string& content) {
  const std::string body = std::string("http://ns.adobe.com/xap/1.0/") + '\0' +
                           "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf="
                           "\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description "
                           "rdf:about=\"\" " +
                           attributes + ">" + content + "</rdf:Description></rdf:RDF></x:xmpmeta>";
  const size_t length = body.size() + 2;
  std::vector<uint8_t> out(jpeg.begin(), jpeg.begin() + 2);
  out.insert(out.end(),
             {0xFF, 0xE1, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)});
  out.insert(out.end(), body.begin(), body.end());
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

// exiftool's readings of every Orientation tag of a file (EXIF and XMP), one a line.
std::string Orientations(const std::string& path) {
  std::string out;
  test::RunCommand("exiftool -n -s3 -a -Orientation " + test::ShellQuote(path), &out);
  return out;
}

// Every form of the orientation that exiftool reads: --auto-orient reads the EXIF forms as
// it does (a stored portrait shown on its side by 6 is copied), and --keep-metadata resets
// each form it reads, in place: exiftool reads 1 in the output, whose size is that of the
// output of the same file tagged 1. A form exiftool does not read stays as it is.
TEST(JpegAutoOrient, OrientationIsReadAndResetInEveryFormExiftoolReads) {
  KESTRUNE_REQUIRE_JPEG_TOOLS();
  if (!HaveExiftool()) GTEST_FAIL() << "exiftool not installed (libimage-exiftool-perl)";
  using test::TTiffField;
  const std::string tiff_ns = "xmlns:tiff=\"http://ns.adobe.com/tiff/1.0/\"";
  const std::string other_ns = "xmlns:t=\"http://ns.adobe.com/tiff/1.0/\"";
  auto exif = [](std::vector<TTiffField> fields) {
    return [fields](const std::vector<uint8_t>& jpeg, uint8_t v) {
      test::TTiff tiff;
      tiff.ifd0 = fields;
      for (TTiffField& f : tiff.ifd0)
        if (f.tag == 0x0112 && !f.value.empty() && f.value[0] == 6)
          f.value[0] = f.type == 2 ? static_cast<uint8_t>('0' + v) : v;
      return test::WithExif(jpeg, tiff.Build());
    };
  };
  auto xmp = [](std::string attributes, std::string content) {
    return [attributes, content](const std::vector<uint8_t>& jpeg, uint8_t v) {
      std::string a = attributes, c = content;
      for (std::string* text : {&a, &c})
        if (size_t at = text->find('#'); at != std::string::npos) (*text)[at] = char('0' + v);
      return WithXmp(jpeg, a, c);
    };
  };
  struct Case {
    const char* what;
    std::function<std::vector<uint8_t>(const std::vector<uint8_t>&, uint8_t)> build;
    bool read;  // --auto-orient reads it
    const char* before;
    const char* after;
  } cases[] = {
      {"EXIF short", exif({test::Short(0x0112, 6)}), true, "6\n", "1\n"},
      {"EXIF byte", exif({{0x0112, 1, 1, {6}, 1}}), true, "6\n", "1\n"},
      {"EXIF signed short", exif({{0x0112, 8, 1, {6, 0}, 2}}), true, "6\n", "1\n"},
      {"EXIF two values", exif({{0x0112, 3, 2, {6, 0, 3, 0}, 2}}), true, "6 3\n", "1 1\n"},
      {"EXIF twice", exif({test::Short(0x0112, 6), test::Short(0x0112, 3)}), true, "6\n3\n",
       "1\n1\n"},
      {"EXIF text", exif({{0x0112, 2, 2, {6, 0}, 1}}), true, "6\n", "1\n"},
      {"EXIF text of two characters", exif({test::Ascii(0x0112, "6x")}), false, "6x\n", "6x\n"},
      {"XMP attribute", xmp(tiff_ns + " tiff:Orientation=\"#\"", ""), false, "6\n", "1\n"},
      {"XMP attribute, spaces", xmp(tiff_ns + " tiff:Orientation = '#'", ""), false, "6\n", "1\n"},
      {"XMP attribute, new lines", xmp(tiff_ns + "\n tiff:Orientation\n=\n\"#\"", ""), false, "6\n",
       "1\n"},
      {"XMP element", xmp(tiff_ns, "<tiff:Orientation>#</tiff:Orientation>"), false, "6\n", "1\n"},
      {"XMP element, new lines", xmp(tiff_ns, "<tiff:Orientation>\n  #\n</tiff:Orientation>"),
       false, ".  6.\n", ".  1.\n"},
      {"XMP element with an attribute",
       xmp(tiff_ns, "<tiff:Orientation rdf:parseType='Literal'>#</tiff:Orientation>"), false, "6\n",
       "1\n"},
      {"XMP rdf:value", xmp(tiff_ns, "<tiff:Orientation rdf:value=\"#\"/>"), false, "6\n", "1\n"},
      {"XMP attribute, other prefix", xmp(other_ns + " t:Orientation=\"#\"", ""), false, "6\n",
       "1\n"},
      {"XMP element, other prefix", xmp(other_ns, "<t:Orientation>#</t:Orientation>"), false, "6\n",
       "1\n"},
  };
  test::TempDir dir;
  test::Cjpeg(test::SyntheticPicture(32, 48, false), "", dir / "plain.jpg");
  const std::vector<uint8_t> plain = test::ReadFileBytes(dir / "plain.jpg");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::WriteFileBytes(dir / "p.jpg", c.build(plain, 6));
    test::WriteFileBytes(dir / "one.jpg", c.build(plain, 1));
    EXPECT_EQ(Orientations(dir / "p.jpg"), c.before);
    TOptions orient;
    orient.orient = true;
    EXPECT_EQ(Convert(dir / "p.jpg", orient).lines,
              std::vector<std::string>{c.read ? "コピーのみ (p.jpg)" : "変換完了 (p.jpg)"});
    std::remove((dir / "p_PSP.jpg").c_str());
    TOptions keep;
    keep.keep = true;
    EXPECT_EQ(Convert(dir / "p.jpg", keep).lines, std::vector<std::string>{"変換完了 (p.jpg)"});
    EXPECT_EQ(Convert(dir / "one.jpg", keep).lines, std::vector<std::string>{"変換完了 (one.jpg)"});
    EXPECT_EQ(Orientations(dir / "p_PSP.jpg"), c.after);
    EXPECT_EQ(test::ReadFileBytes(dir / "p_PSP.jpg").size(),
              test::ReadFileBytes(dir / "one_PSP.jpg").size());
    std::remove((dir / "p_PSP.jpg").c_str());
    std::remove((dir / "one_PSP.jpg").c_str());
  }
}

// A picture of six flat cells, two across and three down (three across and two down when
// `landscape`), each of its own colour: any turn or mirror of it shows.
TPnm Cells(bool landscape) {
  constexpr uint8_t kColours[6][3] = {{230, 30, 30}, {30, 200, 40},   {40, 40, 220},
                                      {240, 220, 0}, {250, 250, 250}, {10, 10, 10}};
  constexpr int kCell = 24;
  const int across = landscape ? 3 : 2, down = landscape ? 2 : 3;
  TPnm picture{across * kCell, down * kCell, 3, {}};
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) {
      const uint8_t* colour = kColours[(y / kCell) * across + x / kCell];
      picture.samples.insert(picture.samples.end(), colour, colour + 3);
    }
  return picture;
}

// `shown` stored as orientation `value` shows it, tagged so: a JPEG with the tag in EXIF and
// in XMP, or a PNG with an eXIf chunk.
void StoreTagged(const std::string& path, const TPnm& shown, int value, bool png) {
  const int inverse = value == 6 ? 8 : value == 8 ? 6 : value;
  const TPnm stored = Apply(shown, OrientationFromExif(inverse));
  test::TTiff tiff;
  tiff.ifd0 = {test::Short(0x0112, static_cast<uint16_t>(value))};
  if (!png) {
    test::Cjpeg(stored, "-quality 100 -sample 1x1", path);
    const std::string xmp_orientation =
        "xmlns:tiff=\"http://ns.adobe.com/tiff/1.0/\" "
        "tiff:Orientation=\"" +
        std::to_string(value) + "\"";
    test::WriteFileBytes(
        path,
        test::WithExif(WithXmp(test::ReadFileBytes(path), xmp_orientation, ""), tiff.Build()));
    return;
  }
  std::vector<uint32_t> pixels;
  for (size_t i = 0; i < stored.samples.size(); i += 3)
    pixels.push_back(0xFF000000u | uint32_t(stored.samples[i]) << 16 |
                     uint32_t(stored.samples[i + 1]) << 8 | stored.samples[i + 2]);
  TBitmap bitmap;
  test::png::Fill(bitmap, stored.width, stored.height, pixels);
  WritePng(bitmap, path);
  std::vector<uint8_t> bytes = test::ReadFileBytes(path);
  const std::vector<uint8_t> chunk = test::png::Chunk("eXIf", tiff.Build());
  bytes.insert(bytes.begin() + 33, chunk.begin(), chunk.end());  // after the signature and IHDR
  test::WriteFileBytes(path, bytes);
}

// The picture as an EXIF-aware viewer shows it: ImageMagick's -auto-orient.
TPnm AsShownByImageMagick(const std::string& path, const test::TempDir& dir) {
  const std::string out = dir / "shown.ppm";
  EXPECT_EQ(test::RunCommand(test::ShellQuote(test::ImageMagick()) + " " + test::ShellQuote(path) +
                             " -auto-orient -depth 8 " + test::ShellQuote("ppm:" + out)),
            0);
  return test::ReadPnm(out);
}

// `picture` resized to `width` x `height` by ImageMagick.
TPnm Resized(const TPnm& picture, int width, int height, const test::TempDir& dir) {
  test::WritePnm(dir / "big.ppm", picture);
  test::RunCommand(test::ShellQuote(test::ImageMagick()) + " " + test::ShellQuote(dir / "big.ppm") +
                   " -resize " + std::to_string(width) + "x" + std::to_string(height) + "! " +
                   test::ShellQuote("ppm:" + (dir / "small.ppm")));
  return test::ReadPnm(dir / "small.ppm");
}

// With --auto-orient and --keep-metadata, every output written anew says orientation 1 in
// every tag it keeps, whatever its pixels did: the orientation was applied, also where the
// quarter turn undid it and the pixels stayed as stored. Every output shows the expected
// picture in an EXIF-aware viewer (a copy is the input itself). All eight orientations, pictures
// shown as portrait and as landscape, both directions, with and without a fit that shrinks; JPEG
// (EXIF and XMP) and PNG (eXIf, which a written PNG leaves out).
TEST(KeptOrientation, WrittenOutputsSayOneAndShowThePictureUpright) {
  KESTRUNE_REQUIRE_JPEG_TOOLS();
  if (!HaveExiftool()) GTEST_FAIL() << "exiftool not installed (libimage-exiftool-perl)";
  if (test::ImageMagick().empty()) GTEST_FAIL() << "ImageMagick not installed";
  const TFitBox box{20, 20};
  test::TempDir dir;
  std::vector<std::string> written;  // outputs whose tags must all say 1
  for (bool png : {false, true})
    for (int value = 1; value <= 8; ++value)
      for (bool landscape : {false, true})
        for (bool clockwise : {true, false})
          for (bool fit : {false, true}) {
            const std::string name = std::string(png ? "png" : "jpg") + std::to_string(value) +
                                     (landscape ? "L" : "P") + (clockwise ? "cw" : "ccw") +
                                     (fit ? "fit" : "");
            SCOPED_TRACE(name);
            const std::string input = dir / (name + (png ? ".png" : ".jpg"));
            const std::string output = dir / (name + (png ? "_PSP.png" : "_PSP.jpg"));
            const TPnm shown = Cells(landscape);
            StoreTagged(input, shown, value, png);
            TOptions settings;
            settings.orient = settings.keep = true;
            settings.direction = clockwise ? 0 : 1;
            if (fit) settings.fit = box;
            const test::FakeLog log = Convert(input, settings);
            const bool writes = !landscape || fit;
            EXPECT_EQ(log.lines, std::vector<std::string>{(writes ? "変換完了 (" : "コピーのみ (") +
                                                          test::png::BaseName(input) + ")"});
            if (writes) {
              written.push_back(output);
            } else {
              EXPECT_EQ(test::ReadFileBytes(output), test::ReadFileBytes(input));
              if (png) continue;  // ImageMagick does not apply a PNG's eXIf
            }
            TPnm expected = landscape ? shown : test::Rotate(shown, clockwise);
            if (fit) {
              const TFitBox size = FittedSize(expected.width, expected.height, box);
              expected = Resized(expected, size.Width, size.Height, dir);
            }
            const TPnm seen = AsShownByImageMagick(output, dir);
            ASSERT_EQ(seen.width, expected.width);
            ASSERT_EQ(seen.height, expected.height);
            // Flat cells: a wrong turn or mirror scores below 12 dB; the chroma of a JPEG and the
            // filters of a fit cost a few dB at the cells' edges.
            EXPECT_GE(test::Psnr(seen, expected), fit ? 18.0 : 24.0);
          }
  // One exiftool for every written output: each orientation tag it finds says 1, and the
  // JPEG outputs keep theirs in EXIF and in XMP.
  std::string quoted;
  for (const std::string& path : written) quoted += " " + test::ShellQuote(path);
  std::string report;
  test::RunCommand("exiftool -n -a -G1 -s -Orientation" + quoted, &report);
  int exif_tags = 0, xmp_tags = 0;
  for (size_t at = 0, end; at < report.size(); at = end + 1) {
    end = report.find('\n', at);
    const std::string line = report.substr(at, end - at);
    if (line.find("Orientation") == std::string::npos) continue;
    EXPECT_EQ(line.substr(line.rfind(':') + 1), " 1") << line;
    exif_tags += line.rfind("[IFD0]", 0) == 0;
    xmp_tags += line.rfind("[XMP-tiff]", 0) == 0;
  }
  EXPECT_EQ(exif_tags, 8 * 3 * 2);  // JPEG: every orientation, three written shapes, both ways
  EXPECT_EQ(xmp_tags, 8 * 3 * 2);
}

}  // namespace
}  // namespace kestrune
