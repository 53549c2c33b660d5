// SPDX-License-Identifier: MIT
// Output files: written without a name and put in place only when whole, on both roads (an
// unnamed O_TMPFILE file, and the hidden temporary name used where a file system refuses
// those); the copy that keeps mode and time and never replaces; the removal of hidden
// temporaries on fatal signals; the flush of everything put in place.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "TestSupport.h"
#include "platform/Exceptions.h"
#include "platform/FileCreateStream.h"
#include "platform/FileOps.h"
#include "platform/OutputSync.h"
#include "platform/TemporaryNames.h"

namespace kestrune {
namespace {

using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

// The two roads an output can take; the named one is what a file system without O_TMPFILE
// gets.
enum class TRoad { Unnamed, Named };

class RoadTest : public ::testing::TestWithParam<TRoad> {
 protected:
  void SetUp() override {
    if (GetParam() == TRoad::Named) ::setenv("KESTRUNE_NO_O_TMPFILE", "1", 1);
  }
  void TearDown() override { ::unsetenv("KESTRUNE_NO_O_TMPFILE"); }

  // The folder's names other than the hidden temporary one the named road shows while a
  // file is written.
  std::vector<std::string> Visible() const {
    std::vector<std::string> names;
    for (const std::string& name : dir.List())
      if (name.rfind(".kestrune-", 0) != 0) names.push_back(name);
    return names;
  }
  size_t Temporaries() const { return dir.List().size() - Visible().size(); }

  TempDir dir;
};

INSTANTIATE_TEST_SUITE_P(Roads, RoadTest, ::testing::Values(TRoad::Unnamed, TRoad::Named),
                         [](const auto& info) {
                           return info.param == TRoad::Unnamed ? "Unnamed" : "Named";
                         });

TEST_P(RoadTest, AWrittenFileAppearsWholeOnlyWhenPutInPlace) {
  const std::vector<uint8_t> old_bytes = {'o', 'l', 'd'};
  const std::vector<uint8_t> new_bytes(300 * 1024, 'n');  // past the write-behind buffer
  WriteFileBytes(dir / "out.bmp", old_bytes);
  {
    TFileCreateStream stream(dir / "out.bmp");
    stream.WriteBuffer(new_bytes.data(), new_bytes.size());
    EXPECT_EQ(ReadFileBytes(dir / "out.bmp"), old_bytes);
    EXPECT_EQ(Temporaries(), GetParam() == TRoad::Named ? 1u : 0u);
  }  // dropped without Commit
  EXPECT_EQ(dir.List(), std::vector<std::string>{"out.bmp"});
  EXPECT_EQ(ReadFileBytes(dir / "out.bmp"), old_bytes);

  // Finished but kept unnamed, then put in place later, after another output.
  TOutputFile kept;
  {
    TFileCreateStream stream(dir / "out.bmp");
    stream.WriteBuffer(new_bytes.data(), new_bytes.size());
    kept = stream.Finish();
  }
  TFileCreateStream other(dir / "new.bmp");
  other.WriteBuffer("x", 1);
  other.Commit();
  EXPECT_EQ(Visible(), (std::vector<std::string>{"new.bmp", "out.bmp"}));
  EXPECT_EQ(ReadFileBytes(dir / "out.bmp"), old_bytes);
  EXPECT_EQ(kept.PutInPlace(TPlacement::Replace), 0);
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"new.bmp", "out.bmp"}));
  EXPECT_EQ(ReadFileBytes(dir / "out.bmp"), new_bytes);

  struct stat st;
  ASSERT_EQ(::stat((dir / "new.bmp").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, NewFileMode());
}

TEST_P(RoadTest, OutputsThatCannotBePlacedLeaveNothing) {
  ::mkdir((dir / "taken.bmp").c_str(), 0755);  // a folder where the output should go
  TFileCreateStream onto_folder(dir / "taken.bmp");
  onto_folder.WriteBuffer("x", 1);
  EXPECT_THROW(onto_folder.Commit(), EFCreateError);
  try {
    TFileCreateStream nowhere(dir / "missing/out.bmp");
    ADD_FAILURE() << "created";
  } catch (const EFCreateError& e) {
    EXPECT_EQ(e.Message(), "ファイル \"" + (dir / "missing/out.bmp") +
                               "\". No such file or directory を作成できません");
  }
  EXPECT_EQ(dir.List(), std::vector<std::string>{"taken.bmp"});
}

// The copy keeps the permission bits (never the set-ID bits) and the modification time, and
// never replaces an existing file.
TEST_P(RoadTest, CopyKeepsModeAndTimeAndNeverReplaces) {
  const std::vector<uint8_t> bytes(200 * 1024 + 7, 'p');
  const struct timespec y2001[2] = {{978307200, 0}, {978307200, 123456789}};  // 2001-01-01
  for (mode_t mode : {mode_t{0600}, mode_t{0754}, mode_t{04755}}) {
    SCOPED_TRACE(mode);
    WriteFileBytes(dir / "in.bmp", bytes);
    ASSERT_EQ(::chmod((dir / "in.bmp").c_str(), mode), 0);
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "in.bmp").c_str(), y2001, 0), 0);
    ASSERT_EQ(CopyFileNoReplace(dir / "in.bmp", dir / "out.bmp"), 0);
    EXPECT_EQ(ReadFileBytes(dir / "out.bmp"), bytes);
    struct stat st;
    ASSERT_EQ(::stat((dir / "out.bmp").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode & 0777);
    EXPECT_EQ(st.st_mtim.tv_sec, y2001[1].tv_sec);
    EXPECT_EQ(st.st_mtim.tv_nsec, y2001[1].tv_nsec);

    WriteFileBytes(dir / "in.bmp", {'n', 'e', 'w'});
    EXPECT_EQ(CopyFileNoReplace(dir / "in.bmp", dir / "out.bmp"), EEXIST);
    EXPECT_EQ(ReadFileBytes(dir / "out.bmp"), bytes);
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"in.bmp", "out.bmp"}));
    ::unlink((dir / "out.bmp").c_str());
  }
  EXPECT_EQ(CopyFileNoReplace(dir / "in.bmp", dir / "missing/out.bmp"), ENOENT);
  EXPECT_EQ(CopyFileNoReplace(dir / "gone.bmp", dir / "out.bmp"), ENOENT);
  EXPECT_EQ(CopyFileNoReplace(dir / "in.bmp", dir / (std::string(300, 'n') + ".bmp")),
            ENAMETOOLONG);
  EXPECT_EQ(dir.List(), std::vector<std::string>{"in.bmp"});
}

// Hidden temporaries of the named road (and of the replacing step of the unnamed road) are
// removed by the handlers of SIGINT, SIGTERM and SIGHUP, and the process still ends by the
// signal.
TEST_P(RoadTest, FatalSignalsRemoveTemporaries) {
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal_number);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      RemoveTemporariesOnFatalSignals();
      TFileCreateStream stream(dir / "out.bmp");
      stream.WriteBuffer("partial", 7);
      ::raise(signal_number);
      ::_exit(0);  // not reached when the handler ends the process
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << status;
    EXPECT_EQ(dir.List(), std::vector<std::string>{});
  }
}

// Where the kernel will not copy between the two files (another file system, or a file
// whose size the file system does not know in advance), the plain read/write loop does.
TEST(OutputFiles, CopyFallsBackToReadAndWrite) {
  TempDir dir;
  const std::string proc_file = "/proc/version";  // size 0 to stat, text to read
  std::string proc_text;
  ASSERT_EQ(test::RunCommand("cat " + proc_file, &proc_text), 0);
  ASSERT_EQ(CopyFileNoReplace(proc_file, dir / "version"), 0);
  const std::vector<uint8_t> copied = ReadFileBytes(dir / "version");
  EXPECT_EQ(std::string(copied.begin(), copied.end()), proc_text);

  struct stat shm, here;
  if (::stat("/dev/shm", &shm) != 0 || ::stat(dir.Path().c_str(), &here) != 0 ||
      shm.st_dev == here.st_dev)
    GTEST_SKIP() << "no second file system at /dev/shm";
  const std::string elsewhere = "/dev/shm/kestrune-copy-" + std::to_string(::getpid());
  std::vector<uint8_t> bytes(1 << 20);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 256);
  WriteFileBytes(elsewhere, bytes);
  EXPECT_EQ(CopyFileNoReplace(elsewhere, dir / "far.bmp"), 0);
  ::unlink(elsewhere.c_str());
  EXPECT_EQ(ReadFileBytes(dir / "far.bmp"), bytes);
}

// Every output put in place waits for the one flush at the end of the batch.
TEST(OutputFiles, PlacedOutputsAwaitOneFlush) {
  TempDir dir;
  EXPECT_EQ(SyncPlacedOutputs(), 0);
  EXPECT_FALSE(OutputsAwaitingSync());
  WriteFileBytes(dir / "in.bmp", {1, 2, 3});
  ASSERT_EQ(CopyFileNoReplace(dir / "in.bmp", dir / "a.bmp"), 0);
  TFileCreateStream stream(dir / "b.bmp");
  stream.Commit();
  EXPECT_TRUE(OutputsAwaitingSync());
  EXPECT_EQ(SyncPlacedOutputs(), 0);
  EXPECT_FALSE(OutputsAwaitingSync());
}

}  // namespace
}  // namespace kestrune
