// SPDX-License-Identifier: MIT
#include "platform/OutputSync.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <vector>

namespace kestrune {

namespace {

struct TNotedFileSystem {
  dev_t Device;
  int Descriptor;    // a descriptor on that file system, for syncfs
  std::string Path;  // the first output noted there, to name it in a message
};

std::mutex noted_mutex;
std::vector<TNotedFileSystem> noted;

}  // namespace

void NoteOutputPlaced(int fd, const std::string& path) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return;
  std::lock_guard lock(noted_mutex);
  for (const TNotedFileSystem& file_system : noted)
    if (file_system.Device == st.st_dev) return;
  int kept = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (kept >= 0) noted.push_back({st.st_dev, kept, path});
}

int SyncPlacedOutputs(std::string* failed_path) {
  std::vector<TNotedFileSystem> to_sync;
  {
    std::lock_guard lock(noted_mutex);
    to_sync.swap(noted);
  }
  int first_error = 0;
  for (const TNotedFileSystem& file_system : to_sync) {
    // syncfs reports the write-back errors of the file system since the descriptor was
    // opened, so a failed write of any output shows up here.
    if (::syncfs(file_system.Descriptor) != 0 && first_error == 0) {
      first_error = errno;
      if (failed_path) *failed_path = file_system.Path;
    }
    ::close(file_system.Descriptor);
  }
  return first_error;
}

bool OutputsAwaitingSync() {
  std::lock_guard lock(noted_mutex);
  return !noted.empty();
}

}  // namespace kestrune
