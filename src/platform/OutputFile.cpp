// SPDX-License-Identifier: MIT
#include "platform/OutputFile.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fstream>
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

// Errors by which a file system (or an older kernel) says it cannot make unnamed files.
bool RefusesUnnamedFiles(int error_number) {
  return error_number == EOPNOTSUPP || error_number == EISDIR || error_number == EINVAL;
}

constexpr char kTemporaryPrefix[] = "/.kestrune-";

std::string RandomTemporaryName(const std::string& folder) {
  static constexpr char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char random[6] = {};
  if (::getrandom(random, sizeof random, 0) != sizeof random) {
    // Without randomness the name still differs from call to call; a clash is retried.
    static std::atomic<unsigned> counter{0};
    unsigned value = static_cast<unsigned>(::getpid()) * 2654435761u + ++counter;
    for (unsigned char& byte : random) byte = static_cast<unsigned char>(value >>= 5);
  }
  std::string name = folder + kTemporaryPrefix;
  for (unsigned char byte : random) name += kLetters[byte % (sizeof kLetters - 1)];
  return name;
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
  }
  if (fd_ < 0) {
    std::string name = folder + kTemporaryPrefix + "XXXXXX";
    TFatalSignalBlock block;
    fd_ = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd_ < 0) return errno;
    temp_slot_ = RegisterTemporaryName(name);
    temp_path_ = std::move(name);
  }
  ::fchmod(fd_, mode & 07777);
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
    const std::string hidden = RandomTemporaryName(folder);
    const int slot = RegisterTemporaryName(hidden);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, hidden.c_str(), AT_SYMLINK_FOLLOW) != 0) {
      const int error_number = errno;
      UnregisterTemporaryName(slot);
      if (error_number == EEXIST) continue;
      return error_number;
    }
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
  int result;
  if (placement == TPlacement::Replace) {
    result = ::rename(temp_path_.c_str(), target_.c_str());
  } else {
    result = ::renameat2(AT_FDCWD, temp_path_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE);
    if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
      // A file system without the no-replace rename: a hard link never replaces either.
      result = ::link(temp_path_.c_str(), target_.c_str());
      if (result == 0) ::unlink(temp_path_.c_str());
    }
  }
  if (result != 0) return errno;
  UnregisterTemporaryName(std::exchange(temp_slot_, -1));
  temp_path_.clear();
  return 0;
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
