// SPDX-License-Identifier: MIT
// Output files: written without a name and put in place only when whole, on every road (an
// unnamed O_TMPFILE file; the hidden temporary name used where a file system refuses those;
// the same without hard links or the no-replace rename, as on FAT and exFAT through FUSE);
// the copy that keeps mode and time and never replaces; the removal of hidden temporaries on
// fatal signals, and by later runs after kill -9; the flush of everything put in place.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <random>
#include <thread>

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

// The roads an output can take: the named one is what a file system without O_TMPFILE gets
// (bindfs, vfat and exfat in the kernel), the placeholder one what a file system without
// O_TMPFILE, hard links and the no-replace rename gets (FAT and exFAT through FUSE).
enum class TRoad { Unnamed, Named, Placeholder };

// Sets the variables that force `road` (in this process and the programs it starts).
void ForceRoad(TRoad road) {
  if (road != TRoad::Unnamed) ::setenv("KESTRUNE_NO_O_TMPFILE", "1", 1);
  if (road == TRoad::Placeholder) ::setenv("KESTRUNE_NO_LINK", "1", 1);
}
void UnforceRoads() {
  ::unsetenv("KESTRUNE_NO_O_TMPFILE");
  ::unsetenv("KESTRUNE_NO_LINK");
}

// The hidden temporaries in `names`.
std::vector<std::string> Hidden(const std::vector<std::string>& names) {
  std::vector<std::string> hidden;
  for (const std::string& name : names)
    if (name.rfind(".kestrune-", 0) == 0) hidden.push_back(name);
  return hidden;
}

class RoadTest : public ::testing::TestWithParam<TRoad> {
 protected:
  void SetUp() override { ForceRoad(GetParam()); }
  void TearDown() override { UnforceRoads(); }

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

INSTANTIATE_TEST_SUITE_P(Roads, RoadTest,
                         ::testing::Values(TRoad::Unnamed, TRoad::Named, TRoad::Placeholder),
                         [](const auto& info) {
                           return info.param == TRoad::Unnamed ? "Unnamed"
                                  : info.param == TRoad::Named ? "Named"
                                                               : "Placeholder";
                         });

TEST_P(RoadTest, AWrittenFileAppearsWholeOnlyWhenPutInPlace) {
  const std::vector<uint8_t> old_bytes = {'o', 'l', 'd'};
  const std::vector<uint8_t> new_bytes(300 * 1024, 'n');  // past the write-behind buffer
  WriteFileBytes(dir / "out.bmp", old_bytes);
  {
    TFileCreateStream stream(dir / "out.bmp");
    stream.WriteBuffer(new_bytes.data(), new_bytes.size());
    EXPECT_EQ(ReadFileBytes(dir / "out.bmp"), old_bytes);
    EXPECT_EQ(Temporaries(), GetParam() == TRoad::Unnamed ? 0u : 1u);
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

// A name of the temporaries' form, made up: `letters` then digits up to its length.
std::string TemporaryLike(const std::string& letters) {
  std::string name = std::string(kTemporaryStem) + letters;
  while (name.size() < sizeof kTemporaryStem - 1 + kTemporaryRandomLength) name += '7';
  return name + kTemporaryEnd;
}

// The first output made in a folder removes the hidden temporaries there that nobody holds
// (what a killed run left): files of the temporaries' exact form owned by the user running.
// Nothing else goes: not a user's own file whose name comes close to the form (the form of
// earlier versions among them), not a temporary a live writer holds, not one another user
// owns, not a symbolic link, folder or FIFO of that form. Later outputs in the same folder
// do not look again.
TEST_P(RoadTest, AbandonedTemporariesAreRemovedOnlyWhenNobodyHoldsThem) {
  TempDir elsewhere;
  WriteFileBytes(elsewhere / "victim", {'v'});
  const std::string held_name = TemporaryLike("held"), foreign = TemporaryLike("foreign");
  const std::string folder = TemporaryLike("dir"), fifo = TemporaryLike("fifo");
  const std::string link = TemporaryLike("link");
  std::vector<std::string> kept = {
      ".kestrune-",
      ".kestrune-abcdef",
      ".kestrune-backup",
      ".kestrune-notes.txt",
      ".kestrune-Ab12Cd",  // the six-character form of earlier versions
      ".kestrune-photos",
      ".kestrune-abcdefghijklmnop",
      TemporaryLike("Upper"),
      TemporaryLike("abc") + ".txt",
      "x" + TemporaryLike("abc"),
      held_name,
      foreign};
  for (const std::string& name : kept) WriteFileBytes(dir / name, {'k'});
  ASSERT_EQ(::chown((dir / foreign).c_str(), 65534, 65534), 0);  // the tests run as root
  ASSERT_EQ(::mkdir((dir / folder).c_str(), 0755), 0);
  ASSERT_EQ(::mkfifo((dir / fifo).c_str(), 0644), 0);
  ASSERT_EQ(::symlink((elsewhere / "victim").c_str(), (dir / link).c_str()), 0);
  kept.insert(kept.end(), {folder, fifo, link});
  const int held = ::open((dir / held_name).c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);  // as its writer holds a temporary in use
  for (const std::string& name : {TemporaryLike("abandoned"), TemporaryLike("q")})
    WriteFileBytes(dir / name, std::vector<uint8_t>(5000, 'a'));

  TFileCreateStream(dir / "out.bmp").Commit();
  kept.push_back("out.bmp");
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(dir.List(), kept);
  EXPECT_EQ(ReadFileBytes(elsewhere / "victim"), std::vector<uint8_t>{'v'});

  WriteFileBytes(dir / TemporaryLike("later"), {'l'});
  TFileCreateStream(dir / "again.bmp").Commit();
  EXPECT_TRUE(test::FileExists(dir / TemporaryLike("later")));
  ::close(held);
}

// A user's own files whose names come close to the temporaries' form stay through whole
// runs of kestrune-cli, whose outputs go into their folder, on this road.
TEST_P(RoadTest, UsersOwnFilesSurviveARun) {
  const std::vector<std::string> own = {".kestrune-",       ".kestrune-abcdef",
                                        ".kestrune-backup", ".kestrune-notes.txt",
                                        ".kestrune-Ab12Cd", ".kestrune-config"};
  TempDir in;
  test::WriteTestBmp(in / "tall.bmp", 4, 6);
  test::WriteTestBmp(in / "wide.bmp", 6, 4);
  for (const std::string& name : own) WriteFileBytes(dir / name, {'m', 'i', 'n', 'e'});
  std::string out;
  EXPECT_EQ(
      test::RunCommand(test::ShellQuote(test::CliPath()) + " --out-dir " +
                           test::ShellQuote(dir.Path()) + " " + test::ShellQuote(in / "tall.bmp") +
                           " " + test::ShellQuote(in / "wide.bmp"),
                       &out),
      0)
      << out;
  std::vector<std::string> expected = own;
  expected.insert(expected.end(), {"tall_PSP.bmp", "wide_PSP.bmp"});
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(dir.List(), expected);
  for (const std::string& name : own)
    EXPECT_EQ(ReadFileBytes(dir / name), (std::vector<uint8_t>{'m', 'i', 'n', 'e'})) << name;
}

// Where a placeholder claimed the name and the rename over it then fails, the placeholder is
// removed with the temporary: nothing is left under either name.
TEST(OutputFiles, AFailedRenameOverAPlaceholderLeavesNothing) {
  TempDir dir;
  ForceRoad(TRoad::Placeholder);
  TOutputFile out;
  ASSERT_EQ(out.Create(dir / "copy.bmp", 0644), 0);
  const std::vector<std::string> hidden = Hidden(dir.List());
  ASSERT_EQ(hidden.size(), 1u);
  ASSERT_EQ(::unlink((dir / hidden[0]).c_str()), 0);  // the rename now has nothing to move
  EXPECT_EQ(out.PutInPlace(TPlacement::NoReplace), ENOENT);
  UnforceRoads();
  EXPECT_EQ(dir.List(), std::vector<std::string>{});
}

// Runs `step` in a child process with the test hook that kills it (SIGKILL) between the two
// steps of a placement, where no handler can clean up.
template <typename TStep>
void KillBetweenSteps(TStep step) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::setenv("KESTRUNE_TEST_KILL_BEFORE_RENAME", "1", 1);
    step();
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
}

// kill -9 between the two steps: replacing on the unnamed road leaves the finished file
// under a hidden name (the old output intact), a copy on the placeholder road leaves the
// hidden file and an empty file under the copy's name. The next output made in the folder
// removes the hidden file; the placeholder stays, the one thing that road can leave.
TEST(OutputFiles, AKillBetweenTheTwoStepsLeavesWhatTheNextOutputRemoves) {
  const std::vector<uint8_t> old_bytes = {'o', 'l', 'd'};
  const std::vector<uint8_t> new_bytes(100 * 1024, 'n');
  {
    SCOPED_TRACE("replacing, unnamed road");
    TempDir dir;
    WriteFileBytes(dir / "out.bmp", old_bytes);
    KillBetweenSteps([&] {
      TFileCreateStream stream(dir / "out.bmp");
      stream.WriteBuffer(new_bytes.data(), new_bytes.size());
      stream.Commit();
    });
    const std::vector<std::string> hidden = Hidden(dir.List());
    ASSERT_EQ(hidden.size(), 1u);
    EXPECT_EQ(ReadFileBytes(dir / hidden[0]), new_bytes);
    TFileCreateStream(dir / "next.bmp").Commit();
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"next.bmp", "out.bmp"}));
    EXPECT_EQ(ReadFileBytes(dir / "out.bmp"), old_bytes);
  }
  {
    SCOPED_TRACE("copying, placeholder road");
    TempDir dir;
    WriteFileBytes(dir / "in.bmp", new_bytes);
    KillBetweenSteps([&] {
      ForceRoad(TRoad::Placeholder);
      CopyFileNoReplace(dir / "in.bmp", dir / "copy.bmp");
    });
    EXPECT_EQ(Hidden(dir.List()).size(), 1u);
    TFileCreateStream(dir / "next.bmp").Commit();
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"copy.bmp", "in.bmp", "next.bmp"}));
    EXPECT_TRUE(ReadFileBytes(dir / "copy.bmp").empty());
  }
}

// kill -9 at random moments of kestrune-cli -j 2 runs on the named road, whose temporaries
// have names: each run removes what the killed ones left when it makes its first output,
// and never touches a temporary that a live process holds.
TEST(OutputFiles, RunsRemoveWhatKilledRunsLeftButNotWhatLiveOnesHold) {
  TempDir in, out;
  std::vector<std::string> arguments = {test::CliPath(), "-j", "2", "--out-dir", out.Path()};
  for (int i = 0; i < 4; ++i) {
    arguments.push_back(in / ("p" + std::to_string(i) + ".bmp"));
    test::WriteTestBmp(arguments.back(), 1000, 1400);
  }
  const auto start = [&] {
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::setenv("KESTRUNE_NO_O_TMPFILE", "1", 1);
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 1);
      std::vector<char*> argv;
      for (std::string& argument : arguments) argv.push_back(argument.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    return pid;
  };
  const auto finish = [](pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
  };

  // A live writer's temporary, held from before the runs to after them.
  TOutputFile live;
  ForceRoad(TRoad::Named);
  ASSERT_EQ(live.Create(out / "live.bmp", 0644), 0);
  UnforceRoads();
  ASSERT_EQ(::write(live.Descriptor(), "live", 4), 4);
  const std::vector<std::string> live_temporary = Hidden(out.List());
  ASSERT_EQ(live_temporary.size(), 1u);

  ASSERT_EQ(finish(start()), 0);
  // Each killed run is stopped once one of its temporaries shows in the folder, after a
  // random extra wait, so the kill lands while outputs are being written however fast or
  // slow the machine is at the moment.
  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<int> extra_wait(0, 2000);
  const auto new_temporaries = [&] {
    size_t count = 0;
    for (const std::string& name : Hidden(out.List())) count += name != live_temporary[0];
    return count;
  };
  size_t left = 0;
  for (int kill = 0; kill < 30 && left == 0; ++kill) {
    const pid_t pid = start();
    int status = 0;
    bool ended = false;
    while (!ended && new_temporaries() == 0) {
      ended = ::waitpid(pid, &status, WNOHANG) == pid;
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    if (!ended) {
      std::this_thread::sleep_for(std::chrono::microseconds(extra_wait(random)));
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
    }
    left = new_temporaries();
  }
  ASSERT_GT(left, 0u) << "no kill left a temporary behind";
  EXPECT_EQ(finish(start()), 0);
  EXPECT_EQ(Hidden(out.List()), live_temporary);
  EXPECT_EQ(live.PutInPlace(TPlacement::Replace), 0);
  EXPECT_EQ(ReadFileBytes(out / "live.bmp"), (std::vector<uint8_t>{'l', 'i', 'v', 'e'}));
  EXPECT_EQ(Hidden(out.List()), std::vector<std::string>{});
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
