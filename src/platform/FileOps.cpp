// SPDX-License-Identifier: MIT
#include "platform/FileOps.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/Exceptions.h"

namespace kestrune {

namespace {

// Closes the descriptor when the scope ends.
struct TDescriptor {
  int fd;
  ~TDescriptor() {
    if (fd >= 0) ::close(fd);
  }
};

// Errors by which copy_file_range says it cannot copy between these two files (another
// file system, a kernel without it, a file system that refuses it): the plain loop can.
bool CopyRangeRefused(int error_number) {
  return error_number == EXDEV || error_number == EINVAL || error_number == EOPNOTSUPP ||
         error_number == ENOSYS || error_number == EBADF || error_number == EPERM;
}

// Copies from the current position of `in` to its end. Returns 0 or an errno value.
int CopyRest(int in, int out, off_t size) {
  off_t copied = 0;
  for (;;) {
    ssize_t moved = ::copy_file_range(in, nullptr, out, nullptr, size_t{1} << 30, 0);
    if (moved > 0) {
      copied += moved;
      continue;
    }
    if (moved < 0 && errno == EINTR) continue;
    // Some file systems answer 0 at once for files whose size they do not know in advance;
    // the loop below reads those to their end.
    if (moved == 0 && (copied != 0 || size == 0)) return 0;
    if (moved < 0 && !CopyRangeRefused(errno)) return errno;
    break;
  }
  char buffer[128 * 1024];
  for (;;) {
    ssize_t got = ::read(in, buffer, sizeof buffer);
    if (got == 0) return 0;
    if (got < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    for (ssize_t done = 0; done < got;) {
      ssize_t put = ::write(out, buffer + done, static_cast<size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) return errno;
      if (put == 0) return EIO;
      done += put;
    }
  }
}

}  // namespace

int OpenRegularFileForReading(const std::string& path, bool* not_regular) {
  if (not_regular) *not_regular = false;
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
    if (not_regular && !S_ISDIR(st.st_mode)) *not_regular = true;
    errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

int WriteCopy(const std::string& from, const std::string& to, TOutputFile& out) {
  TDescriptor in{OpenRegularFileForReading(from)};
  if (in.fd < 0) return errno;
  struct stat st;
  if (::fstat(in.fd, &st) != 0) return errno;
  // Only the permission bits travel: set-user-ID, set-group-ID and sticky bits are dropped,
  // as a copy made by someone else must not carry them.
  if (int error_number = out.Create(to, st.st_mode & 0777)) return error_number;
  if (int error_number = CopyRest(in.fd, out.Descriptor(), st.st_size)) {
    out.Discard();
    return error_number;
  }
  // The modification time last, as writing sets it; the access time is now.
  const struct timespec times[2] = {{0, UTIME_NOW}, st.st_mtim};
  ::futimens(out.Descriptor(), times);
  return 0;
}

int CopyFileNoReplace(const std::string& from, const std::string& to) {
  TOutputFile out;
  if (int error_number = WriteCopy(from, to, out)) return error_number;
  return out.PutInPlace(TPlacement::NoReplace);
}

std::string FullPath(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  std::vector<char> cwd(4096);
  while (!::getcwd(cwd.data(), cwd.size())) {
    if (errno != ERANGE)
      throw EOSError(std::string("the current folder cannot be found: ") + std::strerror(errno));
    cwd.resize(cwd.size() * 2);
  }
  const std::string base = cwd.data();
  return base == "/" ? "/" + path : base + "/" + path;
}

int MakeFolderWithParents(const std::string& path, std::string* failed) {
  if (path.empty()) return 0;
  const auto fail = [&](const std::string& part, int error) {
    if (failed) *failed = part;
    return error;
  };
  for (size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
    const std::string part = path.substr(0, end);
    if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return fail(part, errno);
    if (end == std::string::npos) break;
  }
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return fail(path, errno);
  if (!S_ISDIR(info.st_mode)) return fail(path, ENOTDIR);
  return 0;
}

std::string ResolvedPath(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                                        : path.substr(0, slash);
  char* resolved = ::realpath(folder.c_str(), nullptr);
  if (!resolved) return path;
  std::string result = resolved;
  std::free(resolved);
  if (result != "/") result += '/';
  return result + path.substr(slash == std::string::npos ? 0 : slash + 1);
}

std::vector<std::string> LinkChain(const std::string& path) {
  constexpr size_t kMaxLinks = 40;  // as many as the system follows before ELOOP
  std::vector<std::string> chain{ResolvedPath(path)};
  std::vector<char> target(PATH_MAX);
  while (chain.size() <= kMaxLinks) {
    const std::string& name = chain.back();
    const ssize_t length = ::readlink(name.c_str(), target.data(), target.size());
    // Not a link, no such name yet, or a target longer than any the system accepts.
    if (length <= 0 || static_cast<size_t>(length) >= target.size()) break;
    std::string next(target.data(), static_cast<size_t>(length));
    if (next[0] != '/') next = name.substr(0, name.find_last_of('/') + 1) + next;
    chain.push_back(ResolvedPath(next));
  }
  return chain;
}

}  // namespace kestrune
