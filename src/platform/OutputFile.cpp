// SPDX-License-Identifier: MIT
#include "platform/OutputFile.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <set>
#include <utility>

#include "platform/OutputSync.h"
#include "platform/TemporaryNames.h"

namespace kestrune {

namespace {

// The process's umask, read without changing it (umask(2) can only be read by setting it,
// which would race with other threads creating files).
mode_t CurrentUmask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) == 0)
      return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
  }
  return 022;
}

std::string FolderOf(const std::string& target) {
  size_t slash = target.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return target.substr(0, slash);
}

// Unnamed files can be switched off (KESTRUNE_NO_O_TMPFILE=1), so that the road taken where
// a file system refuses them can be exercised on one that does not. An unnamed file is linked
// into place through /proc/self/fd; where /proc is not mounted (some chroots), the named road
// is taken too.
bool UnnamedFilesWanted() {
  static const bool proc_mounted = ::access("/proc/self/fd", X_OK) == 0;
  const char* off = std::getenv("KESTRUNE_NO_O_TMPFILE");
  return proc_mounted && (!off || !*off || std::string(off) == "0");
}

// Hard links and the no-replace rename can be switched off too (KESTRUNE_NO_LINK=1), so that
// the road of a file system that has neither (FAT and exFAT through FUSE) can be exercised.
bool LinksWanted() {
  const char* off = std::getenv("KESTRUNE_NO_LINK");
  return !off || !*off || std::string(off) == "0";
}

// Errors by which link(2) says the file system has no hard links.
bool RefusesLinks(int error_number) {
  return error_number == EPERM || error_number == EOPNOTSUPP || error_number == ENOSYS;
}

// Test hook, read only here: KESTRUNE_TEST_KILL_BEFORE_RENAME=1 ends the process with SIGKILL
// between the two steps of a placement (hidden name or placeholder made, rename not yet
// done), the moment where only a later run can clean up.
void TestHookKillBeforeRename() {
  if (const char* hook = std::getenv("KESTRUNE_TEST_KILL_BEFORE_RENAME"); hook && *hook == '1')
    ::raise(SIGKILL);
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Each folder is cleared of abandoned temporaries once per process, when the first output is
// made there.
void RemoveAbandonedTemporariesOnce(const std::string& folder) {
  static std::mutex mutex;
  static auto* const done = new std::set<std::string>;  // never destroyed: outlives every thread
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (!done->insert(folder).second) return;
  }
  RemoveAbandonedTemporaries(folder);
}

// Errors by which a file system (or an older kernel) says it cannot make unnamed files.
bool RefusesUnnamedFiles(int error_number) {
  return error_number == EOPNOTSUPP || error_number == EISDIR || error_number == EINVAL;
}

}  // namespace

mode_t NewFileMode() {
  static const mode_t umask_value = CurrentUmask();
  return 0666 & ~umask_value;
}

TOutputFile::TOutputFile(TOutputFile&& other) noexcept
    : target_(std::move(other.target_)),
      temp_path_(std::exchange(other.temp_path_, {})),
      temp_slot_(std::exchange(other.temp_slot_, -1)),
      fd_(std::exchange(other.fd_, -1)) {}

TOutputFile& TOutputFile::operator=(TOutputFile&& other) noexcept {
  if (this != &other) {
    Discard();
    target_ = std::move(other.target_);
    temp_path_ = std::exchange(other.temp_path_, {});
    temp_slot_ = std::exchange(other.temp_slot_, -1);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

int TOutputFile::Create(const std::string& target, mode_t mode) {
  Discard();
  target_ = target;
  const std::string folder = FolderOf(target);
  if (UnnamedFilesWanted()) {
    fd_ = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd_ < 0 && !RefusesUnnamedFiles(errno)) return errno;
    // Held from birth, so that the hidden name it may get when replacing is covered too.
    if (fd_ >= 0)
      while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
  }
  if (fd_ < 0) {
    TTemporaryFile temp;
    if (int error_number = CreateTemporaryFile(folder, temp)) return error_number;
    fd_ = temp.Descriptor;
    temp_slot_ = temp.Slot;
    temp_path_ = std::move(temp.Path);
  }
  ::fchmod(fd_, mode & 07777);
  NoteOutputFolder(folder);
  RemoveAbandonedTemporariesOnce(folder);
  return 0;
}

int TOutputFile::PutInPlace(TPlacement placement) {
  if (fd_ < 0) return EBADF;
  const int error = temp_path_.empty() ? LinkUnnamed(placement) : RenameNamed(placement);
  if (error == 0) NoteOutputPlaced(fd_, target_);
  Discard();
  return error;
}

int TOutputFile::LinkUnnamed(TPlacement placement) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd_);
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target_.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
  if (errno != EEXIST || placement == TPlacement::NoReplace) return errno;
  // Replacing: the file gets a hidden name beside the target, which is then renamed over
  // it in one step. The hidden name lives for two system calls, with the fatal signals held
  // back and the name registered for their handler.
  TFatalSignalBlock block;
  const std::string folder = FolderOf(target_);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string hidden = TemporaryNameIn(folder);
    const int slot = RegisterTemporaryName(hidden);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, hidden.c_str(), AT_SYMLINK_FOLLOW) != 0) {
      const int error_number = errno;
      UnregisterTemporaryName(slot);
      if (error_number == EEXIST) continue;
      return error_number;
    }
    TestHookKillBeforeRename();
    int error_number = 0;
    if (::rename(hidden.c_str(), target_.c_str()) != 0) {
      error_number = errno;
      ::unlink(hidden.c_str());
    }
    UnregisterTemporaryName(slot);
    return error_number;
  }
  return EEXIST;
}

int TOutputFile::RenameNamed(TPlacement placement) {
  TFatalSignalBlock block;
  int error_number = 0;
  if (placement == TPlacement::Replace) {
    if (::rename(temp_path_.c_str(), target_.c_str()) != 0) error_number = errno;
  } else {
    error_number = RenameNoReplace();
  }
  if (error_number != 0) return error_number;
  UnregisterTemporaryName(std::exchange(temp_slot_, -1));
  temp_path_.clear();
  return 0;
}

int TOutputFile::RenameNoReplace() {
  if (LinksWanted()) {
    if (::renameat2(AT_FDCWD, temp_path_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE) == 0)
      return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system without the no-replace rename: a hard link never replaces either.
    if (::link(temp_path_.c_str(), target_.c_str()) == 0) {
      ::unlink(temp_path_.c_str());
      return 0;
    }
    if (!RefusesLinks(errno)) return errno;
  }
  return RenameOverPlaceholder();
}

// Without hard links and without the no-replace rename (FAT and exFAT through FUSE), nothing
// puts a file under a name only if the name is free in one step. The name is claimed first
// with an empty file that creating refuses to put over an existing one (O_EXCL), and the
// complete file is then renamed over that placeholder. An existing file is never replaced;
// but should the process die between the two steps in a way no handler sees (kill -9, power
// loss), an empty file remains under the output's name. The fatal signals are held back from
// the first step to the end. The placeholder stays open until then, so that its identity
// stays known and a failed rename removes it and nothing else.
int TOutputFile::RenameOverPlaceholder() {
  const int placeholder =
      ::open(target_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0600);
  if (placeholder < 0) return errno;
  TestHookKillBeforeRename();
  int error_number = 0;
  if (::rename(temp_path_.c_str(), target_.c_str()) != 0) {
    error_number = errno;
    struct stat made, named;
    if (::fstat(placeholder, &made) == 0 && ::lstat(target_.c_str(), &named) == 0 &&
        SameFile(made, named))
      ::unlink(target_.c_str());
  }
  ::close(placeholder);
  return error_number;
}

void TOutputFile::Discard() noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_path_.empty()) {
    TFatalSignalBlock block;
    ::unlink(temp_path_.c_str());
    UnregisterTemporaryName(std::exchange(temp_slot_, -1));
    temp_path_.clear();
  }
}

}  // namespace kestrune
