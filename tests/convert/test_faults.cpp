// SPDX-License-Identifier: MIT
// What happens around the files themselves when something goes wrong: unusual inputs,
// outputs that cannot be written, a full disk. In every case the right error or log line,
// no existing output damaged, nothing partial or temporary left behind, the input unchanged.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <thread>

#include "GifTestSupport.h"
#include "JobTestSupport.h"
#include "convert/ConvertFile.h"
#include "formats/jpeg/JPEGImage.h"
#include "formats/png/PngWriter.h"
#include "picture/Bitmap.h"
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
  fs::create_symlink("/dev/null", dir / "null.png");
  fs::create_symlink("/dev/zero", dir / "zero.gif");
  struct Case {
    std::string name;
    const char* system_text;
  };
  for (const Case& c :
       {Case{"folder.bmp", "Is a directory"}, Case{"pipe.bmp", "Not a regular file"},
        Case{"link.bmp", "Is a directory"}, Case{"null.png", "Not a regular file"},
        Case{"zero.gif", "Not a regular file"}}) {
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
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"folder.bmp", "link.bmp", "null.png", "pipe.bmp",
                                                  "zero.gif"}));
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
  EXPECT_EQ(err, "kestrune-cli: tall.bmp: ストリームへの書き込みエラー. " + (dir / "tall_PSP.bmp") +
                     ": File too large.\n"
                     "kestrune-cli: wide.bmp: cannot copy to " +
                     (dir / "wide_PSP.bmp") + ": File too large\n" +
                     "kestrune-cli: 3 files: 1 turned, 2 failed\n");
  EXPECT_NE(out.find("コピーが失敗しました (wide.bmp)"), std::string::npos) << out;
  EXPECT_NE(out.find("変換完了 (small.bmp)"), std::string::npos) << out;
  EXPECT_EQ(ReadFileBytes(dir / "tall_PSP.bmp"), old_output);
  EXPECT_EQ(ReadFileBytes(dir / "tall.bmp"), input_before);
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"small.bmp", "small_PSP.bmp", "tall.bmp",
                                                  "tall_PSP.bmp", "wide.bmp"}));
}

// Every format's writer, refused by the file-size limit mid-file: the write error names the
// output and the system's reason, and nothing is left behind.
TEST(Faults, WriteErrorsNameTheOutputAndTheReason) {
  TempDir dir;
  TBitmap noise;
  noise.Allocate32(200, 300);
  for (int y = 0; y < noise.Height(); ++y)
    for (int x = 0; x < noise.Width(); ++x)
      reinterpret_cast<uint32_t*>(noise.ScanLine(y))[x] =
          static_cast<uint32_t>((x * 7919u) ^ (y * 104729u) ^ (x * y * 31u)) | 0xFF000000u;
  WritePng(noise, dir / "tall.png");
  TJPEGImage jpeg;
  jpeg.Assign(noise);
  jpeg.SaveToFile(dir / "tall.jpg");
  test::Bytes pixels(200 * 300);
  uint32_t seed = 1;
  for (uint8_t& pixel : pixels)
    pixel = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 16);
  test::WriteFileBytes(dir / "tall.gif", test::Cat({test::Header(200, 300, 7),
                                                    test::Descriptor(0, 0, 200, 300),
                                                    test::LiteralData(8, pixels),
                                                    {0x3B}}));
  const std::vector<std::string> inputs = dir.List();
  std::string out, err;
  int status =
      test::RunCommand("cd " + ShellQuote(dir.Path()) + " && ulimit -f 40 && " +
                           ShellQuote(test::CliPath()) + " --keep-going tall.png tall.jpg tall.gif",
                       &out, &err);
  EXPECT_EQ(status, 1);
  std::string expected;
  for (const char* extension : {"png", "jpg", "gif"})
    expected += "kestrune-cli: tall." + std::string(extension) +
                ": ストリームへの書き込みエラー. " + (dir / "tall_PSP.") + extension +
                ": File too large.\n";
  EXPECT_EQ(err, expected + "kestrune-cli: 3 files: 3 failed\n");
  EXPECT_EQ(out, "");
  EXPECT_EQ(dir.List(), inputs);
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

extern char** environ;

namespace kestrune {
namespace {

// kestrune-cli interrupted at any moment: by kill -9 (outputs are unnamed until whole, so
// nothing can remain), and by SIGINT, SIGTERM and SIGHUP also where the file system refuses
// unnamed files and hidden temporaries are used (its handlers remove them). Whatever the
// timing, each output is either absent or identical to that of an uninterrupted run, and no
// temporary remains. The inputs: a landscape file to copy, then a portrait PNG, whose
// compression keeps its output open for most of the run.
class InterruptedRun : public ::testing::Test {
 protected:
  void SetUp() override {
    // A landscape PNG as far as its header goes, which is all the job reads before copying.
    std::vector<uint8_t> wide = {0x89, 'P', 'N',  'G',  '\r', '\n', 0x1A, '\n', 0,    0,
                                 0,    13,  'I',  'H',  'D',  'R',  0,    0,    0x0B, 0xB8,
                                 0,    0,   0x05, 0xDC, 8,    2,    0,    0,    0};
    wide.resize(size_t{24} << 20);
    for (size_t i = 64; i < wide.size(); ++i) wide[i] = static_cast<uint8_t>(i * 31 + i / 4096);
    test::WriteFileBytes(dir / "wide.png", wide);
    TBitmap tall;
    tall.Allocate32(600, 1200);
    for (int y = 0; y < tall.Height(); ++y)
      for (int x = 0; x < tall.Width(); ++x)
        reinterpret_cast<uint32_t*>(tall.ScanLine(y))[x] =
            static_cast<uint32_t>((x * 7919u) ^ (y * 104729u) ^ (x * y)) | 0xFF000000u;
    WritePng(tall, dir / "tall.png");
  }

  // Starts kestrune-cli on both files, the named road forced when `named`.
  pid_t Start(bool named) {
    std::vector<std::string> env_strings;
    for (char** e = environ; *e; ++e) env_strings.push_back(*e);
    if (named) env_strings.push_back("KESTRUNE_NO_O_TMPFILE=1");
    std::vector<char*> env;
    for (std::string& s : env_strings) env.push_back(s.data());
    env.push_back(nullptr);
    std::string cli = test::CliPath(), wide = dir / "wide.png", tall = dir / "tall.png";
    char* argv[] = {cli.data(), wide.data(), tall.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    EXPECT_EQ(::posix_spawn(&pid, cli.c_str(), &actions, nullptr, argv, env.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
  }

  // Waits for the run to end; true when `signal_number` ended it, false when it finished.
  bool Await(pid_t pid, int signal_number) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFSIGNALED(status)) {
      EXPECT_EQ(WTERMSIG(status), signal_number);
      return true;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    return false;
  }

  // Checks that every output present is whole (the same bytes as in `reference`) and that
  // nothing else was left; removes them.
  void ExpectWholeOrNothing(const std::string& what) {
    for (const std::string& name : dir.List()) {
      if (name == "tall.png" || name == "wide.png") continue;
      if (name == "wide_PSP.png" || name == "tall_PSP.png") {
        EXPECT_EQ(test::RunCommand("cmp -s " + test::ShellQuote(reference / name) + " " +
                                   test::ShellQuote(dir / name)),
                  0)
            << what << ": partial " << name;
      } else {
        ADD_FAILURE() << what << ": left behind: " << name;
      }
      fs::remove(dir / name);
    }
  }

  test::TempDir dir;
  test::TempDir reference;  // the outputs of an uninterrupted run
};

TEST_F(InterruptedRun, NoPartialOrTemporaryFileRemains) {
  // The moments below are fractions of the time an uninterrupted run takes until its last
  // output is in place (the flush to disk that follows is not what is aimed at).
  const auto start = std::chrono::steady_clock::now();
  const pid_t first = Start(false);
  while (!test::FileExists(dir / "tall_PSP.png") && ::waitpid(first, nullptr, WNOHANG) == 0)
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  const auto work = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(Await(first, 0));
  for (const char* name : {"wide_PSP.png", "tall_PSP.png"})
    fs::rename(dir / name, reference / name);
  ASSERT_EQ(dir.List(), (std::vector<std::string>{"tall.png", "wide.png"}));

  struct Case {
    int signal_number;
    bool named;
    std::vector<double> at;
  };
  const Case cases[] = {
      {SIGKILL, false, {0.1, 0.3, 0.5, 0.7, 0.9, 1.1}},
      {SIGINT, false, {0.2, 0.8}},
      {SIGINT, true, {0.1, 0.5, 0.9}},
      {SIGTERM, true, {0.3, 0.7}},
      {SIGHUP, true, {0.4, 0.95}},
  };
  for (const Case& c : cases) {
    int interrupted = 0;
    for (double at : c.at) {
      const std::string what = std::string(strsignal(c.signal_number)) +
                               (c.named ? " (named temporaries)" : "") + " at " +
                               std::to_string(at);
      const pid_t pid = Start(c.named);
      std::this_thread::sleep_for(std::chrono::duration_cast<std::chrono::microseconds>(work * at));
      ::kill(pid, c.signal_number);
      interrupted += Await(pid, c.signal_number);
      ExpectWholeOrNothing(what);
    }
    EXPECT_GT(interrupted, 0) << strsignal(c.signal_number) << ": every run finished first";
  }
}

}  // namespace
}  // namespace kestrune
