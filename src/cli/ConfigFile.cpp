// SPDX-License-Identifier: MIT
#include "ConfigFile.h"

#include "platform/UserConfig.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace kestrune {

namespace {

constexpr const char* kSpaces = " \t\r";

std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(kSpaces);
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(kSpaces) - first + 1);
}

// A configuration file is a few lines; a larger one is not one.
constexpr std::streamoff kMaxConfigBytes = 64 * 1024;

}  // namespace

std::string ConfigFilePath() {
  return UserConfigPath("kestrune-cli.conf");
}

bool ReadConfigWords(const std::string& path, std::vector<TConfigWord>& words, std::string& error) {
  if (path.empty()) return false;
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    if (errno == ENOENT) return false;
    error = std::strerror(errno);
    return true;
  }
  std::string line;
  int number = 0;
  std::streamoff bytes = 0;
  while (std::getline(file, line)) {
    ++number;
    bytes += static_cast<std::streamoff>(line.size()) + 1;
    if (bytes > kMaxConfigBytes) {
      error = "larger than 64 KiB";
      words.clear();
      return true;
    }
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
  if (file.bad()) {
    error = std::strerror(errno ? errno : EIO);
    words.clear();
  }
  return true;
}

}  // namespace kestrune
