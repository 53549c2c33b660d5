// SPDX-License-Identifier: MIT
#include "cli/ConfigFile.h"

#include "platform/FileOps.h"
#include "platform/UserConfig.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace kestrune {

namespace {

// Carriage return is among the spaces so that a file with CRLF line ends trims to the same words
// as one with LF ends.
constexpr const char* kSpaces = " \t\r";

// Strips spaces, tabs and carriage returns from both ends, and gives "" for a text of nothing
// else: " quality 90\r" becomes "quality 90".
std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(kSpaces);
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(kSpaces) - first + 1);
}

// A configuration file is a few lines; a larger one is not one.
constexpr size_t kMaxConfigBytes = 64 * 1024;
constexpr const char* kTooLarge = "larger than 64 KiB";
constexpr const char* kNotRegular = "not a regular file";

}  // namespace

std::string ConfigFilePath() {
  return UserConfigPath("kestrune-cli.conf");
}

bool ReadConfigWords(const std::string& path, std::vector<TConfigWord>& words, std::string& error) {
  // An empty path, which ConfigFilePath gives when no folder is known, counts as no file at all.
  if (path.empty()) return false;
  std::string bytes;
  int error_number = 0;
  switch (ReadSmallRegularFile(path, kMaxConfigBytes, bytes, error_number)) {
    case TSmallFileRead::Missing:
      return false;
    case TSmallFileRead::Read:
      break;
    case TSmallFileRead::NotRegular:
      error = kNotRegular;
      return true;
    case TSmallFileRead::TooLarge:
      error = kTooLarge;
      return true;
    case TSmallFileRead::Failed:
      error = std::strerror(error_number);
      return true;
  }
  int number = 0;
  // Each '\n' ends a line. A last line without one is still read, and a closing '\n' adds no empty
  // line, because the loop stops once start reaches the size.
  for (size_t start = 0; start < bytes.size();) {
    size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    const std::string line = bytes.substr(start, end - start);
    start = end + 1;
    ++number;
    // A zero byte on any line refuses the whole file: the words of earlier lines are cleared, so
    // the caller gets the error and no words.
    if (line.find('\0') != std::string::npos) {
      error = "line " + std::to_string(number) + ": holds a zero byte";
      words.clear();
      return true;
    }
    const std::string text = Trim(line);
    // The '#' test runs on the trimmed text, so an indented "  # note" is skipped too.
    if (text.empty() || text[0] == '#') continue;
    // The name ends at the first space or tab, and the rest, trimmed, is the value with its inner
    // spaces kept: "--out-dir  /media/psp/PICTURE" gives "--out-dir=/media/psp/PICTURE", and a
    // line "quality" with no value gives "--quality".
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
