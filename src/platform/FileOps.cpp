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
    int error_number = 0;
    if (WriteFully(out, reinterpret_cast<const uint8_t*>(buffer), static_cast<size_t>(got),
                   error_number) != static_cast<size_t>(got))
      return error_number;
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

size_t WriteFully(int fd, const uint8_t* data, size_t count, int& error_number) {
  size_t done = 0;
  while (done < count) {
    ssize_t put = ::write(fd, data + done, count - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      error_number = put < 0 ? errno : EIO;
      break;
    }
    done += static_cast<size_t>(put);
  }
  return done;
}

TSmallFileRead ReadSmallRegularFile(const std::string& path, size_t max_bytes, std::string& bytes,
                                    int& error_number) {
  bytes.clear();
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) return TSmallFileRead::Missing;
    error_number = errno;
    return TSmallFileRead::Failed;
  }
  if (!S_ISREG(info.st_mode)) return TSmallFileRead::NotRegular;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return TSmallFileRead::Missing;
    error_number = errno;
    return TSmallFileRead::Failed;
  }
  TSmallFileRead result = TSmallFileRead::Read;
  if (::fstat(fd, &info) != 0) {
    error_number = errno;
    result = TSmallFileRead::Failed;
  } else if (!S_ISREG(info.st_mode)) {
    result = TSmallFileRead::NotRegular;
  } else if (info.st_size > static_cast<off_t>(max_bytes)) {
    result = TSmallFileRead::TooLarge;
  } else {
    bytes.resize(max_bytes + 1);
    size_t got = 0;
    while (got < bytes.size()) {
      const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        error_number = errno;
        result = TSmallFileRead::Failed;
        break;
      }
      if (n == 0) break;
      got += static_cast<size_t>(n);
    }
    bytes.resize(got);
    // Grown while being read, or a file whose size says nothing (some of /proc).
    if (result == TSmallFileRead::Read && got > max_bytes) result = TSmallFileRead::TooLarge;
  }
  ::close(fd);
  if (result != TSmallFileRead::Read) bytes.clear();
  return result;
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
