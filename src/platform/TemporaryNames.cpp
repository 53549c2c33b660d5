// SPDX-License-Identifier: MIT
#include "platform/TemporaryNames.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace kestrune {

namespace {

enum TSlotState : int { kFree = 0, kFilling = 1, kInUse = 2 };

struct TSlot {
  std::atomic<int> state{kFree};
  char path[PATH_MAX] = {};  // initialised, so the table is zeroed memory, not a constructor
};

static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads the slot states");

// Enough for every output that can be in flight at once: kestrune-cli -j holds up to two
// finished outputs per thread, at most 64 threads, while they wait for their turn.
constexpr int kSlots = 192;
TSlot slots[kSlots];

// Threads inside a TFatalSignalBlock, and whether a fatal signal's handler has begun. A
// block holds back the signals on its own thread only; with several threads the handler may
// run on another one while a block is between creating a hidden file and registering it. The
// handler therefore waits for the blocks in force to end (up to a bound, in case a block waits
// on something the interrupted thread holds), and no block begins once it runs.
std::atomic<int> blocks_in_force{0};
std::atomic<bool> ending{false};
constexpr long kBlockWaitNanoseconds = 2'000'000'000;

constexpr int kFatalSignals[] = {SIGINT, SIGTERM, SIGHUP};

sigset_t FatalSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal_number : kFatalSignals) sigaddset(&set, signal_number);
  return set;
}

long long NowNanoseconds() {
  struct timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1'000'000'000LL + now.tv_nsec;
}

void OnFatalSignal(int signal_number) {
  ending.store(true);
  const long long give_up = NowNanoseconds() + kBlockWaitNanoseconds;
  while (blocks_in_force.load() != 0 && NowNanoseconds() < give_up) sched_yield();
  RemoveTemporaryNames();
  // Die of the same signal, so that the parent sees what it would have seen without us.
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  sigaction(signal_number, &default_action, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal_number);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  raise(signal_number);
}

}  // namespace

TFatalSignalBlock::TFatalSignalBlock() {
  const sigset_t set = FatalSignalSet();
  pthread_sigmask(SIG_BLOCK, &set, &previous_);
  blocks_in_force.fetch_add(1);
  if (ending.load()) {
    // The process is ending by a signal whose handler runs on another thread: create nothing
    // more, and wait to be ended with it.
    blocks_in_force.fetch_sub(1);
    for (;;) ::pause();
  }
}

TFatalSignalBlock::~TFatalSignalBlock() {
  blocks_in_force.fetch_sub(1);
  pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

int RegisterTemporaryName(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
  for (int i = 0; i < kSlots; ++i) {
    int expected = kFree;
    if (!slots[i].state.compare_exchange_strong(expected, kFilling)) continue;
    std::memcpy(slots[i].path, path.c_str(), path.size() + 1);
    slots[i].state.store(kInUse, std::memory_order_release);
    return i;
  }
  return -1;
}

void UnregisterTemporaryName(int slot) {
  if (slot >= 0 && slot < kSlots) slots[slot].state.store(kFree, std::memory_order_release);
}

void RemoveTemporaryNames() noexcept {
  for (TSlot& slot : slots)
    if (slot.state.load(std::memory_order_acquire) == kInUse) ::unlink(slot.path);
}

bool IsTemporaryName(const char* name) {
  constexpr size_t kStem = sizeof kTemporaryStem - 1;
  constexpr size_t kEnd = sizeof kTemporaryEnd - 1;
  if (std::strncmp(name, kTemporaryStem, kStem) != 0) return false;
  for (size_t i = kStem; i < kStem + kTemporaryRandomLength; ++i) {
    const char c = name[i];
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  }
  const char* end = name + kStem + kTemporaryRandomLength;
  return std::strncmp(end, kTemporaryEnd, kEnd) == 0 && end[kEnd] == '\0';
}

std::string TemporaryNameIn(const std::string& folder) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  constexpr size_t kLetterCount = 26;  // the first character is always one of the letters
  unsigned char random[kTemporaryRandomLength] = {};
  if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
    // Without randomness the name still differs from call to call; a clash is retried.
    static std::atomic<unsigned long long> counter{0};
    unsigned long long value = (static_cast<unsigned long long>(::getpid()) << 32) ^
                               (++counter * 0x9E3779B97F4A7C15ull) ^
                               static_cast<unsigned long long>(NowNanoseconds());
    for (unsigned char& byte : random) {
      byte = static_cast<unsigned char>(value);
      value = value * 6364136223846793005ull + 1442695040888963407ull;
      value ^= value >> 29;
    }
  }
  std::string name = folder == "/" ? "/" : folder + "/";
  name += kTemporaryStem;
  name += kLetters[random[0] % kLetterCount];
  for (size_t i = 1; i < kTemporaryRandomLength; ++i)
    name += kLetters[random[i] % (sizeof kLetters - 1)];
  name += kTemporaryEnd;
  return name;
}

namespace {

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Takes the exclusive lock that tells other runs the file is in use. False when, before the
// lock was taken, another run found the file unheld and removed it (`path` is then no longer
// this file). A file system that refuses locks keeps every temporary: nobody removes them.
bool HoldTemporary(int fd, const std::string& path) {
  while (::flock(fd, LOCK_EX) != 0)
    if (errno != EINTR) return true;
  struct stat held, named;
  return ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 && SameFile(held, named);
}

}  // namespace

int CreateTemporaryFile(const std::string& folder, TTemporaryFile& file) {
  file = TTemporaryFile{};
  TFatalSignalBlock block;
  constexpr int kFlags = O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string path = TemporaryNameIn(folder);
    const int fd = ::open(path.c_str(), kFlags, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return errno;
    }
    // Between its creation and the lock, another run may find the file unheld and remove it;
    // the name is then made anew.
    if (!HoldTemporary(fd, path)) {
      ::close(fd);
      continue;
    }
    file.Descriptor = fd;
    file.Slot = RegisterTemporaryName(path);
    file.Path = std::move(path);
    return 0;
  }
  return EEXIST;
}

void RemoveTemporaryFile(TTemporaryFile& file) noexcept {
  TFatalSignalBlock block;
  if (!file.Path.empty()) ::unlink(file.Path.c_str());
  UnregisterTemporaryName(file.Slot);
  if (file.Descriptor >= 0) ::close(file.Descriptor);
  file = TTemporaryFile{};
}

namespace {

// Outcome of trying one name.
enum class TSweep { Removed, Kept, NoLocks };

TSweep RemoveIfAbandoned(int folder, const char* name) {
  struct stat seen;
  if (::fstatat(folder, name, &seen, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(seen.st_mode) ||
      seen.st_uid != ::geteuid())
    return TSweep::Kept;
  // Opened only to be locked: never through a symbolic link, never blocking. A temporary
  // whose mode forbids reading (a copy of a write-only picture) is opened for writing, which
  // changes nothing without O_TRUNC.
  constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  int fd = ::openat(folder, name, O_RDONLY | kFlags);
  if (fd < 0 && errno == EACCES) fd = ::openat(folder, name, O_WRONLY | kFlags);
  if (fd < 0) return TSweep::Kept;
  TSweep result = TSweep::Kept;
  struct stat held, now;
  if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && SameFile(held, seen)) {
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      if (errno != EWOULDBLOCK && errno != EINTR) result = TSweep::NoLocks;
    } else if (::fstatat(folder, name, &now, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(now, held) &&
               ::unlinkat(folder, name, 0) == 0) {
      result = TSweep::Removed;
    }
  }
  ::close(fd);
  return result;
}

}  // namespace

int RemoveAbandonedTemporaries(const std::string& folder) {
  DIR* listing = ::opendir(folder.c_str());
  if (!listing) return 0;
  int removed = 0;
  while (const struct dirent* entry = ::readdir(listing)) {
    if (!IsTemporaryName(entry->d_name)) continue;
    if (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN) continue;
    const TSweep result = RemoveIfAbandoned(::dirfd(listing), entry->d_name);
    if (result == TSweep::NoLocks) break;
    removed += result == TSweep::Removed;
  }
  ::closedir(listing);
  return removed;
}

void RemoveTemporariesOnFatalSignals() {
  for (int signal_number : kFatalSignals) {
    struct sigaction previous {};
    sigaction(signal_number, nullptr, &previous);
    if (previous.sa_handler == SIG_IGN) continue;  // e.g. SIGHUP under nohup stays ignored
    struct sigaction action {};
    action.sa_handler = OnFatalSignal;
    action.sa_mask = FatalSignalSet();  // one handler at a time
    sigaction(signal_number, &action, nullptr);
  }
}

}  // namespace kestrune
