// SPDX-License-Identifier: MIT
#include "cli/ConfigFile.h"

#include "platform/UserConfig.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace kestrune {

namespace {

constexpr const char* kSpaces = " \t\r";

std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(kSpaces);
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(kSpaces) - first + 1);
}

// A configuration file is a few lines; a larger one is not one.
constexpr size_t kMaxConfigBytes = 64 * 1024;
constexpr const char* kTooLarge = "larger than 64 KiB";
constexpr const char* kNotRegular = "not a regular file";

// The whole of the file at `path` into `bytes`, at most kMaxConfigBytes of it. Only a
// regular file is read (a symbolic link is followed and what it leads to is judged): a FIFO
// would block, a device might never end. The kind is checked before opening, so that no
// device is even opened, and again on the open descriptor, which is what gets read; the open
// cannot block on a FIFO put there in between (O_NONBLOCK). No more than one byte past the
// limit is ever read, whatever size the file claims. 0 when there is no file, 1 when it
// was read, -1 with `error` set otherwise.
int ReadWhole(const std::string& path, std::string& bytes, std::string& error) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) return 0;
    error = std::strerror(errno);
    return -1;
  }
  if (!S_ISREG(info.st_mode)) {
    error = kNotRegular;
    return -1;
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return 0;
    error = std::strerror(errno);
    return -1;
  }
  int result = 1;
  if (::fstat(fd, &info) != 0) {
    error = std::strerror(errno);
    result = -1;
  } else if (!S_ISREG(info.st_mode)) {
    error = kNotRegular;
    result = -1;
  } else if (info.st_size > static_cast<off_t>(kMaxConfigBytes)) {
    error = kTooLarge;
    result = -1;
  } else {
    bytes.resize(kMaxConfigBytes + 1);
    size_t got = 0;
    while (got < bytes.size()) {
      const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        error = std::strerror(errno);
        result = -1;
        break;
      }
      if (n == 0) break;
      got += static_cast<size_t>(n);
    }
    bytes.resize(got);
    // Grown while being read, or a file whose size says nothing (some of /proc).
    if (result == 1 && got > kMaxConfigBytes) {
      error = kTooLarge;
      result = -1;
    }
  }
  ::close(fd);
  if (result < 0) bytes.clear();
  return result;
}

}  // namespace

std::string ConfigFilePath() {
  return UserConfigPath("kestrune-cli.conf");
}

bool ReadConfigWords(const std::string& path, std::vector<TConfigWord>& words, std::string& error) {
  if (path.empty()) return false;
  std::string bytes;
  const int read = ReadWhole(path, bytes, error);
  if (read <= 0) return read < 0;
  int number = 0;
  for (size_t start = 0; start < bytes.size();) {
    size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    const std::string line = bytes.substr(start, end - start);
    start = end + 1;
    ++number;
    if (line.find('\0') != std::string::npos) {
      error = "line " + std::to_string(number) + ": holds a zero byte";
      words.clear();
      return true;
    }
    const std::string text = Trim(line);
    if (text.empty() || text[0] == '#') continue;
    const size_t space = text.find_first_of(kSpaces);
    std::string name = text.substr(0, space);
    if (name.rfind("--", 0) == 0) name.erase(0, 2);
    // Built by appending: GCC 12 at -O3 takes "--" + name for an overlapping copy.
    std::string word("--");
    word.append(name);
    if (space != std::string::npos) word.append("=").append(Trim(text.substr(space)));
    words.push_back({word, number});
  }
  return true;
}

}  // namespace kestrune
