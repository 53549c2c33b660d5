// SPDX-License-Identifier: MIT
// Helpers shared by the test suites.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kestrune::test {

// A fresh folder under $TMPDIR, removed with everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  // Names in the folder, sorted (to check that nothing stray was left behind).
  std::vector<std::string> List() const;

 private:
  std::string path_;
};

std::vector<uint8_t> ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);
bool FileExists(const std::string& path);
// Writes a width x height BMP (24 or 32 bits) whose pixel at column x, row y (from the top)
// is y << 12 | x: every position tells where it came from.
void WriteTestBmp(const std::string& path, int width, int height, int bits = 24);

// The test corpus of public pictures (tests/data/corpus), or "" when it is absent.
std::string CorpusDir();
// Every file under corpus/<sub> with one of the given lower-case extensions, sorted.
std::vector<std::string> CorpusFiles(const std::string& sub,
                                     const std::vector<std::string>& extensions);

// The corpus is part of the repository: a test that needs it fails, never skips, without it.
#define KESTRUNE_REQUIRE_CORPUS()                                      \
  do {                                                                 \
    if (::kestrune::test::CorpusDir().empty())                         \
      GTEST_FAIL() << "test corpus not found at " KESTRUNE_CORPUS_DIR; \
  } while (0)

// Runs a shell command; returns its exit status and fills its standard output / error.
int RunCommand(const std::string& command, std::string* out = nullptr, std::string* err = nullptr);
// Quotes a string for the shell.
std::string ShellQuote(const std::string& text);
// The built kestrune-cli.
std::string CliPath();
// ImageMagick's decoder, when installed: `convert-im6.q16`; "" otherwise.
std::string ImageMagick();

}  // namespace kestrune::test
