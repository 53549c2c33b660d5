// What happens around the files themselves when something goes wrong: unusual inputs,
// outputs that cannot be written, a full disk. In every case the right error or log line,
// no existing output damaged, nothing partial or temporary left behind, the input unchanged.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>

#include "TestSupport.h"
#include "convert/ConvertFile.h"
#include "formats/Bitmap.h"
#include "platform/Exceptions.h"

namespace kestrune {
namespace {

namespace fs = std::filesystem;
using test::FakeLog;
using test::FakeSettings;
using test::ReadFileBytes;
using test::ShellQuote;
using test::TempDir;

std::string OpenErrorText(const std::string& path, const char* system_text) {
  return "ファイル \"" + path + "\". " + system_text + " は開けません";
}

TEST(Faults, InputsThatAreNotRegularFilesRaiseTheOpenError) {
  TempDir dir;
  fs::create_directory(dir / "folder.bmp");
  ASSERT_EQ(::mkfifo((dir / "pipe.bmp").c_str(), 0600), 0);  // no writer: must not block
  fs::create_directory_symlink(dir / "folder.bmp", dir / "link.bmp");
  struct Case {
    std::string name;
    const char* system_text;
  };
  for (const Case& c : {Case{"folder.bmp", "Is a directory"}, Case{"pipe.bmp", "Invalid argument"},
                        Case{"link.bmp", "Is a directory"}}) {
    FakeSettings settings;
    FakeLog log;
    try {
      ConvertFile(dir / c.name, settings, log);
      ADD_FAILURE() << c.name << " was handled";
    } catch (const EFOpenError& e) {
      EXPECT_EQ(e.Message(), OpenErrorText(dir / c.name, c.system_text));
    }
    EXPECT_TRUE(log.lines.empty());
  }
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"folder.bmp", "link.bmp", "pipe.bmp"}));
}

TEST(Faults, UnusualNamesConvert) {
  TempDir dir;
  const std::string names[] = {"with space.bmp", "-leading.bmp", "bad\xff\xfe name.bmp",
                               "日本語.BMP"};
  FakeSettings settings;
  FakeLog log;
  for (const std::string& name : names) {
    test::WriteTestBmp(dir / name, 2, 3);
    ConvertFile(dir / name, settings, log);
    EXPECT_EQ(log.lines.back(), "変換完了 (" + name + ")");
  }
  EXPECT_TRUE(test::FileExists(dir / "bad\xff\xfe name_PSP.bmp"));
  EXPECT_TRUE(test::FileExists(dir / "日本語_PSP.BMP"));
}

// An input whose name fits but whose output name is longer than the file system allows.
TEST(Faults, OutputNameTooLong) {
  TempDir dir;
  const std::string stem(NAME_MAX - 4, 'n');
  FakeSettings settings;
  FakeLog log;
  test::WriteTestBmp(dir / (stem + ".bmp"), 2, 3);
  try {
    ConvertFile(dir / (stem + ".bmp"), settings, log);
    ADD_FAILURE() << "written";
  } catch (const EFCreateError& e) {
    EXPECT_NE(e.Message().find("File name too long を作成できません"), std::string::npos)
        << e.Message();
  }
  const std::string wide = std::string(NAME_MAX - 4, 'w');
  test::WriteTestBmp(dir / (wide + ".bmp"), 3, 2);
  ConvertFile(dir / (wide + ".bmp"), settings, log);
  EXPECT_EQ(log.lines, std::vector<std::string>{"コピーが失敗しました (" + wide + ".bmp)"});
  EXPECT_EQ(dir.List().size(), 2u);  // the two inputs, nothing else
}

TEST(Faults, OutputFolderNotWritable) {
  TempDir dir;
  test::WriteTestBmp(dir / "tall.bmp", 2, 3);
  test::WriteTestBmp(dir / "wide.bmp", 3, 2);
  FakeSettings settings;
  settings.beside_input = false;
  settings.out_dir = "/proc";  // not writable, even for root
  FakeLog log;
  EXPECT_THROW(ConvertFile(dir / "tall.bmp", settings, log), EFCreateError);
  ConvertFile(dir / "wide.bmp", settings, log);
  EXPECT_EQ(log.lines, std::vector<std::string>{"コピーが失敗しました (wide.bmp)"});
}

// A file-size limit in a child process stands in for a full disk: the turned picture
// fails with the write error, an existing output keeps its bytes, the copy fails cleanly,
// and the next file is handled.
TEST(Faults, FileSizeLimitWhileWriting) {
  TempDir dir;
  test::WriteTestBmp(dir / "tall.bmp", 100, 200);  // 80 KB turned
  test::WriteTestBmp(dir / "wide.bmp", 200, 100);  // 80 KB copy
  test::WriteTestBmp(dir / "small.bmp", 2, 3);
  const std::vector<uint8_t> old_output = {'o', 'l', 'd'};
  test::WriteFileBytes(dir / "tall_PSP.bmp", old_output);
  const auto input_before = ReadFileBytes(dir / "tall.bmp");
  std::string out, err;
  int status = test::RunCommand("cd " + ShellQuote(dir.Path()) + " && ulimit -f 40 && " +
                                    ShellQuote(test::CliPath()) +
                                    " --keep-going tall.bmp wide.bmp small.bmp",
                                &out, &err);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(err, "ストリームへの書き込みエラー.\n");
  EXPECT_NE(out.find("コピーが失敗しました (wide.bmp)"), std::string::npos) << out;
  EXPECT_NE(out.find("変換完了 (small.bmp)"), std::string::npos) << out;
  EXPECT_EQ(ReadFileBytes(dir / "tall_PSP.bmp"), old_output);
  EXPECT_EQ(ReadFileBytes(dir / "tall.bmp"), input_before);
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"small.bmp", "small_PSP.bmp", "tall.bmp",
                                                  "tall_PSP.bmp", "wide.bmp"}));
}

int OpenDescriptors() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

// Many files in one process: no descriptor is left open from file to file (leaks of memory
// are caught by the sanitizer at exit).
TEST(Faults, NoDescriptorGrowthOverManyFiles) {
  TempDir dir;
  test::WriteTestBmp(dir / "t.bmp", 2, 3);
  test::WriteTestBmp(dir / "w.bmp", 3, 2);
  test::WriteFileBytes(dir / "bad.bmp", {'x'});
  FakeSettings settings;
  FakeLog log;
  const int before = OpenDescriptors();
  for (int i = 0; i < 300; ++i) {
    ConvertFile(dir / "t.bmp", settings, log);
    ConvertFile(dir / "w.bmp", settings, log);
    EXPECT_THROW(ConvertFile(dir / "bad.bmp", settings, log), EReadError);
  }
  EXPECT_EQ(OpenDescriptors(), before);
  EXPECT_EQ(log.lines.size(), 600u);
}

}  // namespace
}  // namespace kestrune

namespace kestrune {
namespace {

// Peak resident memory, in KiB, of kestrune-cli converting `count` small files in one call.
long PeakOfOneCall(const test::TempDir& dir, int count) {
  std::string list;
  for (int i = 0; i < count; ++i) list += " f" + std::to_string(i) + (i % 2 ? ".bmp" : ".txt");
  std::string out, err;
  // The sanitizer's quarantine would hold freed memory back and hide what the job keeps.
  int status = test::RunCommand(
      "cd " + test::ShellQuote(dir.Path()) +
          " && ASAN_OPTIONS=quarantine_size_mb=0:detect_leaks=1 /usr/bin/time -f %M " +
          test::ShellQuote(test::CliPath()) + list + " >/dev/null",
      &out, &err);
  EXPECT_EQ(status, 0) << err;
  return std::atol(err.substr(err.find_last_of('\n', err.size() - 2) + 1).c_str());
}

// Thousands of files in one call: every file is handled, nothing leaks (the sanitizer's
// leak check runs at exit), and the peak memory does not grow with the number of files.
TEST(Faults, ThousandsOfFilesInOneCall) {
  if (!test::FileExists("/usr/bin/time")) GTEST_SKIP() << "/usr/bin/time not installed";
  test::TempDir dir;
  for (int i = 0; i < 2000; ++i) {
    if (i % 2)
      test::WriteTestBmp(dir / ("f" + std::to_string(i) + ".bmp"), 2, 3);
    else
      test::WriteFileBytes(dir / ("f" + std::to_string(i) + ".txt"), {'x'});
  }
  const long few = PeakOfOneCall(dir, 100);
  const long many = PeakOfOneCall(dir, 2000);
  EXPECT_LT(many - few, 16 * 1024)
      << "peak " << few << " KiB for 100 files, " << many << " KiB for 2000";
  EXPECT_TRUE(test::FileExists(dir / "f1999_PSP.bmp"));
}

}  // namespace
}  // namespace kestrune
