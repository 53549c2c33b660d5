#include "platform/FileOps.h"

#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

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

std::string FolderForTemporary(const std::string& target) {
  size_t slash = target.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return target.substr(0, slash);
}

}  // namespace

int OpenRegularFileForReading(const std::string& path) {
  // O_NONBLOCK keeps a FIFO without writer from blocking the open; it is cleared again for
  // the regular file that remains.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return -1;
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    int error_number = errno;
    ::close(fd);
    errno = error_number;
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

int CreateTemporaryBeside(const std::string& target, std::string& temp_path) {
  std::string name = FolderForTemporary(target) + "/.kestrune-XXXXXX";
  int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return -1;
  static const mode_t umask_value = CurrentUmask();
  ::fchmod(fd, 0666 & ~umask_value);
  temp_path = name;
  return fd;
}

bool CopyFileNoOverwrite(const std::string& from, const std::string& to) {
  int in = OpenRegularFileForReading(from);
  if (in < 0) return false;
  int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
  if (out < 0) {
    ::close(in);
    return false;
  }
  bool ok = true;
  char buffer[128 * 1024];
  for (;;) {
    // sendfile copies inside the kernel; fall back to read/write where it is refused.
    ssize_t moved = ::sendfile(out, in, nullptr, 1 << 30);
    if (moved > 0) continue;
    if (moved == 0) break;
    if (errno == EINTR) continue;
    if (errno != EINVAL && errno != ENOSYS) {
      ok = false;
      break;
    }
    ssize_t got;
    while ((got = ::read(in, buffer, sizeof buffer)) != 0) {
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        ok = false;
        break;
      }
      for (ssize_t done = 0; done < got;) {
        ssize_t put = ::write(out, buffer + done, static_cast<size_t>(got - done));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
          ok = false;
          break;
        }
        done += put;
      }
      if (!ok) break;
    }
    break;
  }
  ::close(in);
  if (::close(out) != 0) ok = false;
  if (!ok) ::unlink(to.c_str());
  return ok;
}

}  // namespace kestrune
