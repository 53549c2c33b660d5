// SPDX-License-Identifier: MIT
// The batch runner without a front end: what it tells, in which order, for files one after
// another and several at once alike; the stop after an error and --keep-going's going on; a
// file that is an earlier file's output; the plan of who waits for whom; inputs made absolute,
// and refused when there is no current folder to make them absolute with.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "GifTestSupport.h"
#include "JobTestSupport.h"
#include "convert/BatchRunner.h"
#include "platform/Exceptions.h"
#include "platform/FileOps.h"

namespace kestrune {
namespace {

using test::TempDir;

// Outputs beside the input (or in OutDir), "_PSP" suffix, clockwise: read from several
// threads at once.
struct TBesideSettings : IJobSettings {
  std::string OutDir;
  bool RadioButton1Checked() override { return OutDir.empty(); }
  std::string txtOutputDirText() override { return OutDir; }
  int cmbAddPSPIndex() override { return 1; }
  int cmbDirectionIndex() override { return 0; }
  int cmbJpegCompLevelIndex() override { return 10; }
};

// Everything the batch tells, as text, in the order told.
class TRecordingFront : public IBatchFront {
 public:
  std::vector<std::string> Events;
  std::vector<size_t> Asked;      // the files whose settings were asked for
  size_t NoSettingsAt = kNoWait;  // the file for which the front end stops the batch
  std::string Strip;              // taken out of every message (a test folder)

  IJobSettings* SettingsFor(size_t index) override {
    Asked.push_back(index);
    return index == NoSettingsAt ? nullptr : &settings_;
  }
  void FileBegins(size_t index) override { Events.push_back("begin " + std::to_string(index)); }
  void Logged(TOutcome outcome, const std::string& file_name) override {
    Events.push_back("log " + LogMessage(outcome, file_name));
  }
  void Warn(const TWarning& warning) override {
    std::string text = WarningIdName(warning.Id);
    for (long long number : warning.Numbers) text += " " + std::to_string(number);
    Events.push_back("warn " + text);
  }
  void CopyFailed(const std::string&, int error_number) override {
    Events.push_back("copy failed " + std::string(std::strerror(error_number)));
  }
  void FileFailed(size_t index, const std::string& message) override {
    std::string text = message;
    for (size_t at; !Strip.empty() && (at = text.find(Strip)) != std::string::npos;)
      text.erase(at, Strip.size());
    Events.push_back("failed " + std::to_string(index) + ": " + text);
  }
  void SetOutDir(const std::string& folder) { settings_.OutDir = folder; }
  void FlushFailed(const std::string& where, int) override {
    Events.push_back("flush failed " + where);
  }

 private:
  TBesideSettings settings_;
};

std::vector<std::string> InDir(const TempDir& dir, const std::vector<std::string>& names) {
  std::vector<std::string> paths;
  for (const std::string& name : names) paths.push_back(dir / name);
  return paths;
}

void WriteTwoFrameGif(const std::string& path) {
  using test::Bytes;
  const Bytes frame = test::Cat({test::Descriptor(0, 0, 2, 3), test::LiteralData(2, Bytes(6, 1))});
  test::WriteFileBytes(path, test::Cat({test::Header(2, 3), frame, frame, {0x3B}}));
}

struct TBatchCase {
  const char* Name;
  std::function<void(const TempDir&)> Make;
  std::vector<std::string> Inputs;
  bool KeepGoing;
  std::vector<std::string> Events;                      // what the batch tells
  std::vector<std::string> Made;                        // the names the batch added to the folder
  std::function<void(const TempDir&)> Check = nullptr;  // more to check afterwards
};

// Each case runs one file after another and three at once: both tell the same, in input
// order, and leave the same files. The large first picture lets later files finish first.
TEST(BatchRunner, TellsInInputOrderAndStopsAsTold) {
  const std::vector<TBatchCase> cases = {
      {"an error stops the batch",
       [](const TempDir& dir) {
         test::WriteTestBmp(dir / "big.bmp", 600, 800);
         test::WriteFileBytes(dir / "bad.bmp", std::vector<uint8_t>(40, 'x'));
         test::WriteTestBmp(dir / "wide.bmp", 3, 2);
       },
       {"big.bmp", "bad.bmp", "wide.bmp"},
       false,
       {"begin 0", "log 変換完了 (big.bmp)", "begin 1", "failed 1: ビットマップイメージが不正です"},
       {"big_PSP.bmp"}},
      {"keep going: the files after the error come",
       [](const TempDir& dir) {
         test::WriteTestBmp(dir / "big.bmp", 600, 800);
         test::WriteFileBytes(dir / "bad.bmp", std::vector<uint8_t>(40, 'x'));
         test::WriteTestBmp(dir / "wide.bmp", 3, 2);
       },
       {"big.bmp", "bad.bmp", "wide.bmp"},
       true,
       {"begin 0", "log 変換完了 (big.bmp)", "begin 1", "failed 1: ビットマップイメージが不正です",
        "begin 2", "log コピーのみ (wide.bmp)"},
       {"big_PSP.bmp", "wide_PSP.bmp"}},
      {"a later file's warnings come at its turn, before its log line",
       [](const TempDir& dir) {
         test::WriteTestBmp(dir / "big.bmp", 600, 800);
         WriteTwoFrameGif(dir / "anim.gif");
         test::WriteFileBytes(dir / "notes.txt", {'x'});
       },
       {"big.bmp", "anim.gif", "notes.txt"},
       false,
       {"begin 0", "log 変換完了 (big.bmp)", "begin 1", "warn GifFramesDropped 2",
        "log 変換完了 (anim.gif)", "begin 2", "log 対象外ファイル (notes.txt)"},
       {"anim_PSP.gif", "big_PSP.bmp"}},
      {"an earlier output read as a later input, by name and through a link",
       [](const TempDir& dir) {
         test::WriteTestBmp(dir / "x.bmp", 600, 800);
         std::filesystem::create_symlink("x_PSP.bmp", dir / "link.bmp");
       },
       {"x.bmp", "x_PSP.bmp", "link.bmp"},
       false,
       {"begin 0", "log 変換完了 (x.bmp)", "begin 1", "log コピーのみ (x_PSP.bmp)", "begin 2",
        "log コピーのみ (link.bmp)"},
       {"link_PSP.bmp", "x_PSP.bmp", "x_PSP_PSP.bmp"},
       [](const TempDir& dir) {  // the copies are this batch's output, byte for byte
         const std::vector<uint8_t> made = test::ReadFileBytes(dir / "x_PSP.bmp");
         EXPECT_TRUE(test::ReadFileBytes(dir / "x_PSP_PSP.bmp") == made);
         EXPECT_TRUE(test::ReadFileBytes(dir / "link_PSP.bmp") == made);
       }},
  };
  for (const TBatchCase& c : cases) {
    for (int jobs : {1, 3}) {
      SCOPED_TRACE(std::string(c.Name) + ", jobs " + std::to_string(jobs));
      TempDir dir;
      c.Make(dir);
      std::vector<std::string> expected = dir.List();
      expected.insert(expected.end(), c.Made.begin(), c.Made.end());
      std::sort(expected.begin(), expected.end());
      TRecordingFront front;
      TBatchOptions options;
      options.Jobs = jobs;
      options.KeepGoing = c.KeepGoing;
      const TBatchResult result = RunBatch(InDir(dir, c.Inputs), options, front);
      EXPECT_EQ(front.Events, c.Events);
      EXPECT_EQ(dir.List(), expected);
      size_t failed = 0;
      for (const std::string& event : c.Events) failed += event.rfind("failed ", 0) == 0;
      EXPECT_EQ(result.Failed, failed);
      EXPECT_EQ(result.FlushError, 0);
      if (c.Check) c.Check(dir);
    }
  }
}

// A batch never replaces an output it put in place itself: a later file with that output fails,
// naming the earlier input, and the first output stays as it was, under any spelling of the
// name and on either road, one file after another and three at once. A file whose namesake
// failed, or whose output existed before the batch, goes its usual way; an output read as a
// later input is still read.
TEST(BatchRunner, NeverReplacesItsOwnOutput) {
  const struct {
    const char* Name;
    std::function<void(const TempDir&)> Make;
    std::string OutDir;  // in the test folder; "" beside the inputs
    std::vector<std::string> Inputs;
    std::vector<std::string> Events;
    std::string Kept;  // the output that must be what Inputs[0] alone makes
  } cases[] = {
      {"turned, two folders into one",
       [](const TempDir& dir) {
         test::WriteTestBmp(dir / "a/x.bmp", 2, 3);
         test::WriteTestBmp(dir / "b/x.bmp", 4, 6);
         test::WriteTestBmp(dir / "c.bmp", 2, 3);
       },
       "out",
       {"a/x.bmp", "b/x.bmp", "c.bmp"},
       {"begin 0", "log 変換完了 (x.bmp)", "begin 1",
        "failed 1: output /out/x_PSP.bmp was already written from /a/x.bmp in this run", "begin 2",
        "log 変換完了 (c.bmp)"},
       "out/x_PSP.bmp"},
      {"copied, two folders into one",
       [](const TempDir& dir) {
         test::WriteTestBmp(dir / "a/x.bmp", 3, 2);
         test::WriteTestBmp(dir / "b/x.bmp", 6, 4);
       },
       "out",
       {"a/x.bmp", "b/x.bmp"},
       {"begin 0", "log コピーのみ (x.bmp)", "begin 1",
        "failed 1: output /out/x_PSP.bmp was already written from /a/x.bmp in this run"},
       "out/x_PSP.bmp"},
      {"the same file under other spellings and through a linked folder",
       [](const TempDir& dir) {
         test::WriteTestBmp(dir / "a/x.bmp", 2, 3);
         std::filesystem::create_directory_symlink("a", dir / "link");
       },
       "",
       {"a/x.bmp", "a/./x.bmp", "link/x.bmp"},
       {"begin 0", "log 変換完了 (x.bmp)", "begin 1",
        "failed 1: output /a/./x_PSP.bmp was already written from /a/x.bmp in this run", "begin 2",
        "failed 2: output /link/x_PSP.bmp was already written from /a/x.bmp in this run"},
       "a/x_PSP.bmp"},
      {"a namesake that failed put nothing in place",
       [](const TempDir& dir) {
         test::WriteFileBytes(dir / "a/x.bmp", std::vector<uint8_t>(40, 'x'));
         test::WriteTestBmp(dir / "b/x.bmp", 2, 3);
       },
       "out",
       {"a/x.bmp", "b/x.bmp"},
       {"begin 0", "failed 0: ビットマップイメージが不正です", "begin 1", "log 変換完了 (x.bmp)"},
       ""},
      {"an output from before the batch is replaced, and the new one read as a later input",
       [](const TempDir& dir) {
         test::WriteTestBmp(dir / "a/x.bmp", 2, 3);
         test::WriteFileBytes(dir / "a/x_PSP.bmp", {'o', 'l', 'd'});
       },
       "",
       {"a/x.bmp", "a/x_PSP.bmp"},
       {"begin 0", "log 変換完了 (x.bmp)", "begin 1", "log コピーのみ (x_PSP.bmp)"},
       "a/x_PSP.bmp"},
  };
  for (const auto& c : cases) {
    for (int jobs : {1, 3}) {
      SCOPED_TRACE(std::string(c.Name) + ", jobs " + std::to_string(jobs));
      TempDir dir;
      std::filesystem::create_directories(dir / "a");
      std::filesystem::create_directories(dir / "b");
      std::filesystem::create_directories(dir / "out");
      c.Make(dir);
      TRecordingFront front;
      front.Strip = dir.Path();
      if (!c.OutDir.empty()) front.SetOutDir(dir / c.OutDir);
      TBatchOptions options;
      options.Jobs = jobs;
      options.KeepGoing = true;
      RunBatch(InDir(dir, c.Inputs), options, front);
      EXPECT_EQ(front.Events, c.Events);
      if (c.Kept.empty()) continue;
      TempDir alone;  // what the first input makes in a batch of its own
      std::filesystem::copy_file(dir / c.Inputs[0], alone / "x.bmp");
      TRecordingFront alone_front;
      RunBatch({alone / "x.bmp"}, {}, alone_front);
      EXPECT_TRUE(test::ReadFileBytes(dir / c.Kept) == test::ReadFileBytes(alone / "x_PSP.bmp"));
    }
  }
}

// Who waits for whom: the last earlier file whose output a file reads, under any spelling or
// through a link, or whose output it makes too; an input named before the file that makes it
// waits for nothing.
TEST(BatchRunner, PlanWaitsForTheLastEarlierMakerOfTheInput) {
  constexpr size_t N = kNoWait;
  const struct {
    const char* Name;
    std::vector<std::string> Inputs;
    std::vector<size_t> WaitsFor;
  } cases[] = {
      {"by name", {"x.bmp", "y.bmp", "x_PSP.bmp"}, {N, N, 0}},
      {"by another spelling", {"x.bmp", "sub/../x_PSP.bmp"}, {N, 0}},
      {"through a link", {"x.bmp", "link.bmp"}, {N, 0}},
      {"named before its maker", {"x_PSP.bmp", "x.bmp"}, {N, N}},
      {"the last of two makers", {"x.bmp", "x.bmp", "x_PSP.bmp"}, {N, 0, 1}},
      {"makes what an earlier file makes", {"x.bmp", "y.bmp", "sub/../x.bmp"}, {N, N, 0}},
      {"a type the job does not handle makes nothing", {"a.txt", "a_PSP.txt"}, {N, N}},
  };
  TempDir dir;
  std::filesystem::create_directory(dir / "sub");
  std::filesystem::create_symlink("x_PSP.bmp", dir / "link.bmp");
  TBesideSettings settings;
  for (const auto& c : cases) {
    std::vector<IJobSettings*> each(c.Inputs.size(), &settings);
    const std::vector<TBatchItem> plan = PlanBatch(InDir(dir, c.Inputs), each);
    std::vector<size_t> waits;
    for (const TBatchItem& item : plan) waits.push_back(item.WaitsFor);
    EXPECT_EQ(waits, c.WaitsFor) << c.Name;
  }
  const std::vector<TBatchItem> plan = PlanBatch({dir / "x.bmp"}, {&settings});
  EXPECT_EQ(plan[0].OutputPath, dir / "x_PSP.bmp");
}

// A front end that gives no settings for a file (the window closing) stops the batch there:
// the files before it are handled, none from it on, and the outputs are flushed all the same.
TEST(BatchRunner, NoSettingsStopsTheBatchBeforeThatFile) {
  for (int jobs : {1, 3}) {
    TempDir dir;
    test::WriteTestBmp(dir / "a.bmp", 2, 3);
    test::WriteTestBmp(dir / "b.bmp", 2, 3);
    test::WriteTestBmp(dir / "c.bmp", 2, 3);
    TRecordingFront front;
    front.NoSettingsAt = 1;
    TBatchOptions options;
    options.Jobs = jobs;
    RunBatch(InDir(dir, {"a.bmp", "b.bmp", "c.bmp"}), options, front);
    EXPECT_EQ(front.Events, (std::vector<std::string>{"begin 0", "log 変換完了 (a.bmp)"})) << jobs;
    EXPECT_EQ(front.Asked, (std::vector<size_t>{0, 1})) << jobs;
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"a.bmp", "a_PSP.bmp", "b.bmp", "c.bmp"}));
  }
}

// Relative inputs are joined to the current folder byte for byte; without one (it was
// removed) the file fails with the reason, never read or written elsewhere, and with
// KeepGoing the absolute inputs after it are handled.
TEST(BatchRunner, InputsAreMadeAbsoluteOrRefused) {
  TempDir dir;
  const int saved = ::open(".", O_RDONLY | O_DIRECTORY);
  ASSERT_GE(saved, 0);
  ASSERT_EQ(::chdir(dir.Path().c_str()), 0);
  EXPECT_EQ(FullPath("a b/写真.bmp"), dir / "a b/写真.bmp");
  EXPECT_EQ(FullPath("/x/../y.bmp"), "/x/../y.bmp");
  ASSERT_EQ(::chdir("/"), 0);
  EXPECT_EQ(FullPath("y.bmp"), "/y.bmp");

  std::filesystem::create_directory(dir / "gone");
  test::WriteTestBmp(dir / "gone/tall.bmp", 2, 3);
  test::WriteTestBmp(dir / "wide.bmp", 3, 2);
  ASSERT_EQ(::chdir((dir / "gone").c_str()), 0);
  std::filesystem::remove_all(dir / "gone");
  EXPECT_THROW(FullPath("tall.bmp"), EOSError);
  for (int jobs : {1, 3}) {
    TRecordingFront front;
    TBatchOptions options;
    options.Jobs = jobs;
    options.KeepGoing = true;
    RunBatch({"tall.bmp", dir / "wide.bmp"}, options, front);
    EXPECT_EQ(
        front.Events,
        (std::vector<std::string>{
            "begin 0", "failed 0: the current folder cannot be found: No such file or directory",
            "begin 1", "log コピーのみ (wide.bmp)"}))
        << jobs;
    std::filesystem::remove(dir / "wide_PSP.bmp");
  }
  EXPECT_FALSE(test::FileExists("/tall_PSP.bmp"));
  ASSERT_EQ(::fchdir(saved), 0);
  ::close(saved);
}

}  // namespace
}  // namespace kestrune
