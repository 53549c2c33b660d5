// SPDX-License-Identifier: MIT
// The conversion job: naming, the portrait test, turn or copy, log lines, errors, and the
// order in which it reads the settings.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>

#include "JobTestSupport.h"
#include "convert/ActivityLog.h"
#include "convert/ConvertFile.h"
#include "convert/FileRoad.h"
#include "convert/FitBox.h"
#include "convert/OutputNaming.h"
#include "formats/bmp/BmpReader.h"
#include "picture/Bitmap.h"
#include "platform/EscapedText.h"
#include "platform/Exceptions.h"

namespace kestrune {
namespace {

using test::FakeLog;
using test::FakeSettings;
using test::FileExists;
using test::ReadFileBytes;
using test::TempDir;

// Writes a width x height BMP at `bits` (24 or 32) whose pixel (x, y) is y << 12 | x.
uint32_t PixelAt(const TBitmap& bitmap, int x, int y) {
  return reinterpret_cast<const uint32_t*>(bitmap.ScanLine(y))[x];
}

TEST(OutputNaming, SplitsAndNames) {
  struct Case {
    std::string path;
    int add_psp;
    std::string folder, name, extension;
  };
  const Case cases[] = {
      {"/pics/IMG.BMP", 1, "/pics", "IMG_PSP.BMP", ".bmp"},
      {"/pics/Photo.JPG", 0, "/pics", "PSP_Photo.JPG", ".jpg"},
      {"/pics/PSP_x.bmp", 0, "/pics", "PSP_PSP_x.bmp", ".bmp"},
      {"/x.bmp", 1, "/", "x_PSP.bmp", ".bmp"},  // a file in the root: output "//x_PSP.bmp"
      {"/a.b/notes", 1, "/a.b", "n_PSP", ""},   // no extension; a dot in the folder is not one
      {"/d/a:b.png", 1, "/d", "a:b_PSP.png", ".png"},  // a colon is an ordinary byte
      {"rel.gif", 1, "", "rel_PSP.gif", ".gif"},
  };
  for (const Case& c : cases) {
    TPathParts parts = SplitPath(c.path);
    EXPECT_EQ(parts.Folder, c.folder) << c.path;
    EXPECT_EQ(OutputName(parts, c.add_psp), c.name) << c.path;
    EXPECT_EQ(LowerAscii(parts.Extension), c.extension) << c.path;
  }
  EXPECT_EQ(JoinOutputPath("/", "x_PSP.bmp"), "//x_PSP.bmp");
  EXPECT_EQ(JoinOutputPath("", "x_PSP.bmp"), "/x_PSP.bmp");
  EXPECT_EQ(LowerAscii("\xE3\x81\x82.BMP"), "\xE3\x81\x82.bmp");
}

TEST(ActivityLog, LineFormat) {
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  const std::time_t morning = 1170493507;  // 2007-02-03 09:05:07 UTC
  EXPECT_EQ(FormatLogLine(morning, "変換完了 (a.jpg)"), "2007-02-03 09:05:07  変換完了 (a.jpg)");
  EXPECT_EQ(FormatLogLine(morning, ""), "2007-02-03 09:05:07  ");
}

TEST(ErrorText, PeriodRule) {
  EXPECT_EQ(DisplayErrorText(""), "");
  EXPECT_EQ(DisplayErrorText("done."), "done.");
  EXPECT_EQ(DisplayErrorText("done!"), "done!");  // '!' sorts before '.'
  EXPECT_EQ(DisplayErrorText("Unsupported PixelFormat"), "Unsupported PixelFormat.");
  EXPECT_EQ(DisplayErrorText("ビットマップイメージが不正です"), "ビットマップイメージが不正です.");
  // Control characters of a file name in a message are shown escaped; the period rule looks
  // at the message as it was.
  EXPECT_EQ(DisplayErrorText("ファイル \"/a\nb.bmp\". x"), "ファイル \"/a\\nb.bmp\". x.");
  EXPECT_EQ(DisplayErrorText("tab\t"), "tab\\t");
}

// Control characters can neither split a log line nor reach a terminal: C0 and DEL, the
// UTF-8 C1 controls and the line and paragraph separators are escaped; everything else, a
// backslash and bytes that are not UTF-8 included, is kept.
TEST(EscapedText, ControlCharactersAreEscaped) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain 日本語.bmp", "plain 日本語.bmp"},
      {"a\nb", "a\\nb"},
      {"\r\t\x1b[31m\x7f", "\\r\\t\\x1b[31m\\x7f"},
      {"c1 \xc2\x9b \xc2\x85 \xc2\xa0", "c1 \\u009b \\u0085 \xc2\xa0"},  // NBSP stays
      {"ls \xe2\x80\xa8 ps \xe2\x80\xa9 \xe2\x80\xa6", "ls \\u2028 ps \\u2029 \xe2\x80\xa6"},
      {"back\\slash \xff\xfe \xc2", "back\\slash \xff\xfe \xc2"},
  };
  for (const auto& [text, shown] : cases) EXPECT_EQ(EscapeControls(text), shown) << shown;
  EXPECT_EQ(FormatLogLine(0, "変換完了 (a\nb.bmp)").substr(19), "  変換完了 (a\\nb.bmp)");
}

class ConvertFileTest : public ::testing::Test {
 protected:
  TempDir dir;
  FakeSettings settings;
  FakeLog log;
  void Convert(const std::string& path) { ConvertFile(path, settings, log); }
};

TEST_F(ConvertFileTest, PortraitBmpTurnedClockwiseBesideTheInput) {
  test::WriteTestBmp(dir / "IMG.BMP", 200, 300);
  Convert(dir / "IMG.BMP");
  EXPECT_EQ(log.lines, std::vector<std::string>{"変換完了 (IMG.BMP)"});
  EXPECT_EQ(settings.reads,
            (std::vector<std::string>{"RadioButton1", "cmbAddPSP", "cmbDirection"}));
  TBitmap out;
  LoadBmpFile(dir / "IMG_PSP.BMP", out);
  ASSERT_EQ(out.Width(), 300);
  ASSERT_EQ(out.Height(), 200);
  EXPECT_EQ(out.PixelFormat(), TPixelFormat::pf32bit);
  // Clockwise: source (c, r) lands at (H - 1 - r, c); fourth bytes 0.
  EXPECT_EQ(PixelAt(out, 299, 0), 0u);
  EXPECT_EQ(PixelAt(out, 0, 0), 299u << 12);
  EXPECT_EQ(PixelAt(out, 10, 150), static_cast<uint32_t>((299 - 10) << 12 | 150));
  // The written file is the exact 54-byte-header form.
  EXPECT_EQ(std::filesystem::file_size(dir / "IMG_PSP.BMP"), 54u + 4 * 300 * 200);
}

TEST_F(ConvertFileTest, CounterClockwiseAndPrefix) {
  test::WriteTestBmp(dir / "PSP_x.bmp", 2, 3, 32);
  settings.add_psp = 0;
  settings.direction = 1;
  Convert(dir / "PSP_x.bmp");
  TBitmap out;
  LoadBmpFile(dir / "PSP_PSP_x.bmp", out);
  ASSERT_EQ(out.Width(), 3);
  EXPECT_EQ(PixelAt(out, 0, 0), 1u);        // source top-right
  EXPECT_EQ(PixelAt(out, 2, 1), 2u << 12);  // source bottom-left
}

TEST_F(ConvertFileTest, NotPortraitIsCopiedOnceAndNeverOverwritten) {
  for (auto [w, h] : {std::pair{300, 300}, std::pair{300, 200}}) {
    std::string name = "p" + std::to_string(h) + ".bmp";
    test::WriteTestBmp(dir / name, w, h);
    Convert(dir / name);
    Convert(dir / name);
    std::string out = dir / ("p" + std::to_string(h) + "_PSP.bmp");
    EXPECT_EQ(ReadFileBytes(out), ReadFileBytes(dir / name));
  }
  EXPECT_EQ(log.lines,
            (std::vector<std::string>{"コピーのみ (p300.bmp)", "コピーが失敗しました (p300.bmp)",
                                      "コピーのみ (p200.bmp)", "コピーが失敗しました (p200.bmp)"}));
}

TEST_F(ConvertFileTest, TurnedPictureReplacesAnExistingOutput) {
  test::WriteTestBmp(dir / "a.bmp", 2, 4);
  test::WriteFileBytes(dir / "a_PSP.bmp", {'o', 'l', 'd'});
  Convert(dir / "a.bmp");
  Convert(dir / "a.bmp");
  EXPECT_EQ(log.lines, (std::vector<std::string>{"変換完了 (a.bmp)", "変換完了 (a.bmp)"}));
  EXPECT_EQ(std::filesystem::file_size(dir / "a_PSP.bmp"), 54u + 4 * 8);
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"a.bmp", "a_PSP.bmp"}));
}

TEST_F(ConvertFileTest, OtherExtensionsAreNotHandled) {
  for (const char* name : {"notes.txt", "a.jpeg", "README", "x.tif"}) {
    test::WriteFileBytes(dir / name, {'B', 'M'});
    Convert(dir / name);
  }
  EXPECT_EQ(log.lines,
            (std::vector<std::string>{"対象外ファイル (notes.txt)", "対象外ファイル (a.jpeg)",
                                      "対象外ファイル (README)", "対象外ファイル (x.tif)"}));
  EXPECT_EQ(dir.List().size(), 4u);
}

TEST_F(ConvertFileTest, ErrorsLeaveTheJobWithoutLogOrOutput) {
  test::WriteFileBytes(dir / "fake.bmp", std::vector<uint8_t>(100, 'x'));
  try {
    Convert(dir / "fake.bmp");
    FAIL() << "loaded";
  } catch (const EInvalidGraphic& e) {
    EXPECT_EQ(e.Message(), "ビットマップイメージが不正です");
  }
  try {
    Convert(dir / "missing.bmp");
    FAIL() << "opened";
  } catch (const EFOpenError& e) {
    EXPECT_EQ(e.Message(),
              "ファイル \"" + (dir / "missing.bmp") + "\". No such file or directory は開けません");
  }
  EXPECT_TRUE(log.lines.empty());
  EXPECT_EQ(dir.List(), std::vector<std::string>{"fake.bmp"});
}

// Settings that also record the options read.
struct ModeSettings : FakeSettings {
  TOptionValues options;
  ModeSettings() {
    options.Lossless = options.KeepMetadata = options.AutoOrient = options.Recursive = true;
  }
  TOptionValues Options() override {
    reads.push_back("Options");
    return options;
  }
};

// The road a file takes is read from the settings once, in one order: the names, the
// direction, the JPEG quality for a JPEG file, then the options, of which the road keeps only
// those the file's kind reads (another stays off). A fit drops a lossless turn.
TEST(FileRoad, SettingsReadIntoTheRoad) {
  const std::vector<std::string> names = {"RadioButton1", "cmbAddPSP", "cmbDirection"};
  auto plus = [&](std::initializer_list<const char*> more) {
    std::vector<std::string> reads = names;
    reads.insert(reads.end(), more.begin(), more.end());
    return reads;
  };
  struct Case {
    const char* path;
    TFitBox fit;
    TFileKind kind;
    std::vector<std::string> reads;
    const char* output;
    bool lossless, keep, orient;
  } cases[] = {
      {"/p/a.bmp", {}, TFileKind::Bmp, plus({"Options"}), "/p/a_PSP.bmp", false, false, false},
      {"/p/A.JPG",
       {},
       TFileKind::Jpeg,
       plus({"cmbJpegCompLevel", "Options"}),
       "/p/A_PSP.JPG",
       true,
       true,
       true},
      {"/p/A.JPG",
       {480, 272},
       TFileKind::Jpeg,
       plus({"cmbJpegCompLevel", "Options"}),
       "/p/A_PSP.JPG",
       false,
       true,
       true},
      {"/p/b.Png", {}, TFileKind::Png, plus({"Options"}), "/p/b_PSP.Png", true, false, true},
      {"/p/c.gif", {}, TFileKind::Gif, plus({"Options"}), "/p/c_PSP.gif", true, false, false},
      {"/p/c.gif",
       {480, 272},
       TFileKind::Gif,
       plus({"Options"}),
       "/p/c_PSP.gif",
       false,
       false,
       false},
      // Whether a ".jpeg" file is read depends on an option (--other-formats): off here.
      {"/p/d.jpeg",
       {},
       TFileKind::NotHandled,
       plus({"Options"}),
       "/p/d._PSP.jpeg",
       false,
       false,
       false},
      {"/p/e.txt", {}, TFileKind::NotHandled, names, "/p/e_PSP.txt", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + (c.fit.On() ? " with a fit" : ""));
    ModeSettings settings;
    settings.jpeg_level = 7;
    settings.direction = 1;
    settings.options.Fit = c.fit;
    const TFileRoad road = ReadFileRoad(c.path, settings);
    EXPECT_EQ(settings.reads, c.reads);
    EXPECT_EQ(road.Kind, c.kind);
    EXPECT_EQ(road.InputPath, c.path);
    EXPECT_EQ(road.OutputPath, c.output);
    EXPECT_EQ(road.Folder, "/p");
    EXPECT_FALSE(road.Clockwise);
    EXPECT_EQ(road.JpegQuality, c.kind == TFileKind::Jpeg ? 70 : 100);
    EXPECT_EQ(road.Options.Lossless, c.lossless);
    EXPECT_EQ(road.Options.KeepMetadata, c.keep);
    EXPECT_EQ(road.Options.AutoOrient, c.orient);
    EXPECT_EQ(road.Options.Fit, c.fit);
    EXPECT_FALSE(road.Options.Recursive);  // the batch's, not a file's
  }
  // Another folder and the prefix; the names alone stop before the direction.
  ModeSettings settings;
  settings.beside_input = false;
  settings.out_dir = "/out";
  settings.add_psp = 0;
  const TFileRoad road = ReadFileNames("/p/A.JPG", settings);
  EXPECT_EQ(settings.reads,
            (std::vector<std::string>{"RadioButton1", "txtOutputDir", "cmbAddPSP"}));
  EXPECT_EQ(road.FileName, "A.JPG");
  EXPECT_EQ(road.OutputName, "PSP_A.JPG");
  EXPECT_EQ(road.OutputPath, "/out/PSP_A.JPG");
}

// The box a fit names, and the size a picture takes in it: the side that meets its edge
// first sets the scale, the other is rounded, nothing is enlarged and nothing is lost.
TEST(FitBox, NamesNumbersAndFittedSizes) {
  const struct {
    const char* text;
    std::optional<TFitBox> box;
  } boxes[] = {
      {"psp", TFitBox{480, 272}},
      {"VITA", TFitBox{960, 544}},
      {"720p", TFitBox{1280, 720}},
      {"1080P", TFitBox{1920, 1080}},
      {"800x480", TFitBox{800, 480}},
      {"1X65535", TFitBox{1, 65535}},
      {"", std::nullopt},
      {"psp2", std::nullopt},
      {"800", std::nullopt},
      {"0x10", std::nullopt},
      {"10x0", std::nullopt},
      {"65536x10", std::nullopt},
      {"-1x10", std::nullopt},
      {"10x10x10", std::nullopt},
      {" 10x10", std::nullopt},
      {"x10", std::nullopt},
      {"10x", std::nullopt},
      {"+10x10", std::nullopt},
  };
  for (const auto& c : boxes) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseFitBox(c.text), c.box);
  }
  EXPECT_EQ(FitBoxText({800, 480}), "800x480");
  const struct {
    int w, h;
    TFitBox box, fitted;
  } sizes[] = {
      {4032, 3024, {480, 272}, {363, 272}},  // height meets its edge first
      {3024, 4032, {272, 480}, {272, 363}},  // a turned portrait
      {4000, 1000, {480, 272}, {480, 120}},  // width first
      {480, 272, {480, 272}, {480, 272}},    // fits exactly
      {100, 50, {480, 272}, {100, 50}},      // never enlarged
      {60000, 1, {480, 272}, {480, 1}},      // a side never shrinks below one pixel
      {1, 60000, {480, 272}, {1, 272}},
      {481, 273, {480, 272}, {479, 272}},
      {65535, 65535, {1, 1}, {1, 1}},
      {500, 300, {}, {500, 300}},  // no box: the picture's own size
  };
  for (const auto& c : sizes) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    EXPECT_EQ(FittedSize(c.w, c.h, c.box), c.fitted);
  }
}

TEST_F(ConvertFileTest, MissingOutputFolder) {
  test::WriteTestBmp(dir / "tall.bmp", 2, 3);
  test::WriteTestBmp(dir / "wide.bmp", 3, 2);
  settings.beside_input = false;
  settings.out_dir = dir / "nowhere";
  const std::string out = dir / "nowhere/tall_PSP.bmp";
  try {
    Convert(dir / "tall.bmp");
    FAIL() << "created";
  } catch (const EFCreateError& e) {
    EXPECT_EQ(e.Message(), "ファイル \"" + out + "\". No such file or directory を作成できません");
  }
  Convert(dir / "wide.bmp");
  EXPECT_EQ(log.lines, std::vector<std::string>{"コピーが失敗しました (wide.bmp)"});
  EXPECT_EQ(settings.reads, (std::vector<std::string>{
                                "RadioButton1", "txtOutputDir", "cmbAddPSP", "cmbDirection",
                                "RadioButton1", "txtOutputDir", "cmbAddPSP", "cmbDirection"}));
}

// An output that cannot be put in place (here a folder of that name) raises the create
// error and leaves neither a partial file nor a temporary behind.
TEST_F(ConvertFileTest, FailedWriteLeavesNothingBehind) {
  test::WriteTestBmp(dir / "tall.bmp", 2, 3);
  std::filesystem::create_directory(dir / "tall_PSP.bmp");
  EXPECT_THROW(Convert(dir / "tall.bmp"), EFCreateError);
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"tall.bmp", "tall_PSP.bmp"}));
  EXPECT_TRUE(std::filesystem::is_empty(dir / "tall_PSP.bmp"));
}

// An input that does not exist or cannot be read is the same error whatever its format (a
// missing .png is not a failed copy), raised before anything is written.
TEST_F(ConvertFileTest, InputThatCannotBeOpenedIsAnErrorWhateverItsFormat) {
  std::filesystem::create_directory(dir / "folder.png");
  struct Case {
    const char* name;
    const char* system_text;
  };
  for (const Case& c :
       {Case{"gone.bmp", "No such file or directory"},
        Case{"gone.JPG", "No such file or directory"},
        Case{"gone.png", "No such file or directory"},
        Case{"gone.gif", "No such file or directory"}, Case{"folder.png", "Is a directory"}}) {
    try {
      Convert(dir / c.name);
      ADD_FAILURE() << c.name << " was handled";
    } catch (const EFOpenError& e) {
      EXPECT_EQ(e.Message(),
                "ファイル \"" + (dir / c.name) + "\". " + c.system_text + " は開けません");
    }
  }
  EXPECT_TRUE(log.lines.empty());
  EXPECT_EQ(dir.List(), std::vector<std::string>{"folder.png"});
}

// An empty output folder (the window's folder box left empty, or an input path without a
// folder) names no folder at all: the output cannot be created, and nothing is written, at
// the root least of all. Files of other types are still only logged.
TEST_F(ConvertFileTest, EmptyOutputFolderNeverMeansTheRoot) {
  const std::string stem = "kestrune-root-test-" + std::to_string(::getpid());
  test::WriteTestBmp(dir / (stem + ".bmp"), 2, 3);
  test::WriteTestBmp(dir / (stem + ".gif"), 3, 2);  // any content: nothing is read
  settings.beside_input = false;
  settings.out_dir = "";
  for (const std::string& input : {dir / (stem + ".bmp"), dir / (stem + ".gif"),
                                   stem + ".bmp" /* relative: no folder to keep */}) {
    SCOPED_TRACE(input);
    settings.beside_input = input[0] != '/';
    const std::string extension = input.substr(input.size() - 4);
    try {
      Convert(input);
      ADD_FAILURE() << "handled";
    } catch (const EFCreateError& e) {
      EXPECT_EQ(e.Message(), "ファイル \"" + stem + "_PSP" + extension +
                                 "\". No such file or directory を作成できません");
    }
    EXPECT_FALSE(FileExists("/" + stem + "_PSP" + extension));
  }
  settings.beside_input = false;
  Convert(dir / "notes.txt");
  EXPECT_EQ(log.lines, std::vector<std::string>{"対象外ファイル (notes.txt)"});
  EXPECT_EQ(dir.List().size(), 2u);
}

// The copy keeps the input's permission bits and modification time: a private picture
// stays private.
TEST_F(ConvertFileTest, CopyKeepsModeAndModificationTime) {
  test::WriteTestBmp(dir / "wide.bmp", 3, 2);
  ASSERT_EQ(::chmod((dir / "wide.bmp").c_str(), 0600), 0);
  const struct timespec y2001[2] = {{978307200, 0}, {978307200, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "wide.bmp").c_str(), y2001, 0), 0);
  Convert(dir / "wide.bmp");
  struct stat st;
  ASSERT_EQ(::stat((dir / "wide_PSP.bmp").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_mtim.tv_sec, 978307200);
}

// A copy that fails for another reason than an existing output keeps its log line, tells
// the front end why, and the job goes on.
TEST_F(ConvertFileTest, CopyFailuresCarryTheirReason) {
  test::WriteTestBmp(dir / "wide.bmp", 3, 2);
  const std::string long_name = std::string(NAME_MAX - 4, 'w') + ".bmp";
  test::WriteTestBmp(dir / long_name, 3, 2);
  Convert(dir / "wide.bmp");
  Convert(dir / "wide.bmp");  // the output exists: no reason to give
  Convert(dir / long_name);
  settings.beside_input = false;
  settings.out_dir = dir / "nowhere";
  Convert(dir / "wide.bmp");
  EXPECT_EQ(log.lines,
            (std::vector<std::string>{"コピーのみ (wide.bmp)", "コピーが失敗しました (wide.bmp)",
                                      "コピーが失敗しました (" + long_name + ")",
                                      "コピーが失敗しました (wide.bmp)"}));
  EXPECT_EQ(log.copy_failures,
            (std::vector<std::string>{
                dir / (std::string(NAME_MAX - 4, 'w') + "_PSP.bmp: File name too long"),
                dir / "nowhere/wide_PSP.bmp: No such file or directory"}));
}

TEST_F(ConvertFileTest, EmptyBmpIsCopied) {
  test::WriteFileBytes(dir / "x.bmp", {});
  Convert(dir / "x.bmp");
  EXPECT_EQ(log.lines, std::vector<std::string>{"コピーのみ (x.bmp)"});
  EXPECT_TRUE(FileExists(dir / "x_PSP.bmp"));
}

}  // namespace
// The job hands the BMP reader's warning on to its log and turns the picture all the same.
TEST(BmpBranch, ShortPixelDataReachesTheJobLog) {
  TempDir dir;
  test::WriteTestBmp(dir / "s.bmp", 2, 3);
  std::vector<uint8_t> bytes = test::ReadFileBytes(dir / "s.bmp");
  bytes.resize(54 + 8);  // the headers and one row of three (2 x 24 bits, padded to 8 bytes)
  test::WriteFileBytes(dir / "s.bmp", bytes);
  FakeSettings settings;
  FakeLog log;
  ConvertFile(dir / "s.bmp", settings, log);
  EXPECT_EQ(log.lines, std::vector<std::string>{"変換完了 (s.bmp)"});
  EXPECT_EQ(log.warnings,
            std::vector<TWarning>{test::W(TWarningId::BmpPixelDataEndsEarly, {1, 3})});
}

}  // namespace kestrune
