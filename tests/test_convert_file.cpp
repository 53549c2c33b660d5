// The conversion job: naming, the portrait test, turn or copy, log lines, errors, and the
// order in which it reads the settings.
#include <cstdlib>
#include <filesystem>

#include "TestSupport.h"
#include "convert/ActivityLog.h"
#include "convert/ConvertFile.h"
#include "convert/OutputNaming.h"
#include "formats/Bitmap.h"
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
  // Takes four bytes per pixel, so the bitmap must be 32-bit.
  return reinterpret_cast<const uint32_t*>(bitmap.ScanLine(y))[x];
}

TEST(OutputNaming, SplitsAndNames) {
  struct Case {
    std::string path;
    int add_psp;
    std::string folder, name, extension;
  };
  // add_psp 1 adds a "_PSP" suffix and add_psp 0 adds a "PSP_" prefix. OutputName keeps the
  // extension's case, and only LowerAscii folds it.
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
  // The folder and the name are joined with "/" and nothing is collapsed: a root folder gives
  // "//", and an empty folder gives a path starting at "/".
  EXPECT_EQ(JoinOutputPath("/", "x_PSP.bmp"), "//x_PSP.bmp");
  EXPECT_EQ(JoinOutputPath("", "x_PSP.bmp"), "/x_PSP.bmp");
  // Only ASCII letters change; the UTF-8 bytes before ".BMP" stay as they are.
  EXPECT_EQ(LowerAscii("\xE3\x81\x82.BMP"), "\xE3\x81\x82.bmp");
}

// TZ is pinned to UTC so that the local-time formatting gives the same stamp on every machine. A
// stamp is date, time and two spaces; an empty message keeps the trailing spaces.
TEST(ActivityLog, LineFormat) {
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  const std::time_t morning = 1170493507;  // 2007-02-03 09:05:07 UTC
  EXPECT_EQ(FormatLogLine(morning, "変換完了 (a.jpg)"), "2007-02-03 09:05:07  変換完了 (a.jpg)");
  EXPECT_EQ(FormatLogLine(morning, ""), "2007-02-03 09:05:07  ");
}

// A period is added after a letter or a multibyte character. It is not added after '.', after '!',
// or to empty text.
TEST(ErrorText, PeriodRule) {
  EXPECT_EQ(DisplayErrorText(""), "");
  EXPECT_EQ(DisplayErrorText("done."), "done.");
  EXPECT_EQ(DisplayErrorText("done!"), "done!");  // '!' sorts before '.'
  EXPECT_EQ(DisplayErrorText("Unsupported PixelFormat"), "Unsupported PixelFormat.");
  EXPECT_EQ(DisplayErrorText("ビットマップイメージが不正です"), "ビットマップイメージが不正です.");
}

// Each test gets a fresh folder, settings that record in `reads` the name of each setting read,
// and a log that collects `lines`.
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
  // With the output placed beside the input, the output-folder setting is never read. Compare
  // MissingOutputFolder, where txtOutputDir follows RadioButton1.
  EXPECT_EQ(settings.reads,
            (std::vector<std::string>{"RadioButton1", "cmbAddPSP", "cmbDirection"}));
  TBitmap out;
  out.LoadFromFile(dir / "IMG_PSP.BMP");
  ASSERT_EQ(out.Width(), 300);
  ASSERT_EQ(out.Height(), 200);
  // The input is written as 24-bit but comes out 32-bit.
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
  // 0 selects the "PSP_" prefix and direction 1 turns counter-clockwise, so the 2x3 source comes
  // out 3 wide.
  settings.add_psp = 0;
  settings.direction = 1;
  Convert(dir / "PSP_x.bmp");
  TBitmap out;
  out.LoadFromFile(dir / "PSP_PSP_x.bmp");
  ASSERT_EQ(out.Width(), 3);
  EXPECT_EQ(PixelAt(out, 0, 0), 1u);        // source top-right
  EXPECT_EQ(PixelAt(out, 2, 1), 2u << 12);  // source bottom-left
}

TEST_F(ConvertFileTest, NotPortraitIsCopiedOnceAndNeverOverwritten) {
  // A square picture and a landscape one are both copied, not turned. The second run finds the
  // output already there and logs a failed copy, and the output keeps the input's bytes.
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
  // An existing output is replaced by each turned result: 54 + 4 * 2 * 4 = 86 bytes, with no
  // temporary file left in the folder.
  test::WriteFileBytes(dir / "a_PSP.bmp", {'o', 'l', 'd'});
  Convert(dir / "a.bmp");
  Convert(dir / "a.bmp");
  EXPECT_EQ(log.lines, (std::vector<std::string>{"変換完了 (a.bmp)", "変換完了 (a.bmp)"}));
  EXPECT_EQ(std::filesystem::file_size(dir / "a_PSP.bmp"), 54u + 4 * 8);
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"a.bmp", "a_PSP.bmp"}));
}

TEST_F(ConvertFileTest, OtherExtensionsAreNotHandled) {
  // Only the extension decides whether a file is handled: each file starts with "BM", but none of
  // them is turned or copied, and none gets an output.
  for (const char* name : {"notes.txt", "a.jpeg", "README", "x.tif"}) {
    test::WriteFileBytes(dir / name, {'B', 'M'});
    Convert(dir / name);
  }
  EXPECT_EQ(log.lines,
            (std::vector<std::string>{"対象外ファイル (notes.txt)", "対象外ファイル (a.jpeg)",
                                      "対象外ファイル (README)", "対象外ファイル (x.tif)"}));
  EXPECT_EQ(dir.List().size(), 4u);
}

// Load and open failures leave the job as exceptions, not log lines. Their messages carry no final
// period, and the missing file's message includes the system's text.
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

TEST_F(ConvertFileTest, MissingOutputFolder) {
  test::WriteTestBmp(dir / "tall.bmp", 2, 3);
  test::WriteTestBmp(dir / "wide.bmp", 3, 2);
  // A missing output folder makes the turn throw EFCreateError naming the output path, while the
  // copy only logs its failure. The settings are read again, in the same order, for each file.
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
  // A folder with the output's name blocks the write; the check below shows that nothing was put
  // inside it.
  std::filesystem::create_directory(dir / "tall_PSP.bmp");
  EXPECT_THROW(Convert(dir / "tall.bmp"), EFCreateError);
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"tall.bmp", "tall_PSP.bmp"}));
  EXPECT_TRUE(std::filesystem::is_empty(dir / "tall_PSP.bmp"));
}

TEST_F(ConvertFileTest, EmptyBmpIsCopied) {
  // An empty .bmp takes the copy path instead of failing to load.
  test::WriteFileBytes(dir / "x.bmp", {});
  Convert(dir / "x.bmp");
  EXPECT_EQ(log.lines, std::vector<std::string>{"コピーのみ (x.bmp)"});
  EXPECT_TRUE(FileExists(dir / "x_PSP.bmp"));
}

}  // namespace
}  // namespace kestrune
