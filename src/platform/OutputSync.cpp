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
  int Descriptor;       // a folder on that file system, for syncfs
  std::string Path;     // the first output put in place there, to name it in a message
  bool Placed = false;  // an output was put in place there
};

std::mutex noted_mutex;
std::vector<TNotedFileSystem> noted;

int OpenFolder(const std::string& folder) {
  return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The entry of `device`, or null. The caller holds noted_mutex.
TNotedFileSystem* Find(dev_t device) {
  for (TNotedFileSystem& file_system : noted)
    if (file_system.Device == device) return &file_system;
  return nullptr;
}

}  // namespace

void NoteOutputFolder(const std::string& folder) {
  struct stat st;
  if (::stat(folder.c_str(), &st) != 0) return;
  std::lock_guard lock(noted_mutex);
  if (Find(st.st_dev)) return;
  const int fd = OpenFolder(folder);
  if (fd >= 0) noted.push_back({st.st_dev, fd, {}});
}

void NoteOutputPlaced(int fd, const std::string& path) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return;
  std::lock_guard lock(noted_mutex);
  TNotedFileSystem* file_system = Find(st.st_dev);
  if (!file_system) {
    const int folder = OpenFolder(FolderOf(path));
    if (folder < 0) return;
    file_system = &noted.emplace_back(TNotedFileSystem{st.st_dev, folder, {}});
  }
  file_system->Placed = true;
  if (file_system->Path.empty()) file_system->Path = path;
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
    if (file_system.Placed && ::syncfs(file_system.Descriptor) != 0 && first_error == 0) {
      first_error = errno;
      if (failed_path) *failed_path = file_system.Path;
    }
    ::close(file_system.Descriptor);
  }
  return first_error;
}

bool OutputsAwaitingSync() {
  std::lock_guard lock(noted_mutex);
  for (const TNotedFileSystem& file_system : noted)
    if (file_system.Placed) return true;
  return false;
}

}  // namespace kestrune
