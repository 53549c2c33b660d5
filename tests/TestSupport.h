// SPDX-License-Identifier: MIT
// Helpers shared by the test suites.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "convert/ActivityLog.h"
#include "convert/JobInterfaces.h"

namespace kestrune {
// gtest prints a warning as its code and arguments.
inline void PrintTo(const TWarning& warning, std::ostream* out) {
  *out << WarningIdName(warning.Id);
  for (long long number : warning.Numbers) *out << " " << number;
  if (!warning.Text.empty()) *out << " \"" << warning.Text << "\"";
}
}  // namespace kestrune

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

// Settings as the window shows them at start, every field changeable, with a record of
// the order in which the job read them.
struct FakeSettings : IJobSettings {
  bool beside_input = true;
  std::string out_dir;
  int add_psp = 1;
  int direction = 0;
  int jpeg_level = 10;
  std::vector<std::string> reads;
  bool RadioButton1Checked() override {
    reads.push_back("RadioButton1");
    return beside_input;
  }
  std::string txtOutputDirText() override {
    reads.push_back("txtOutputDir");
    return out_dir;
  }
  int cmbAddPSPIndex() override {
    reads.push_back("cmbAddPSP");
    return add_psp;
  }
  int cmbDirectionIndex() override {
    reads.push_back("cmbDirection");
    return direction;
  }
  int cmbJpegCompLevelIndex() override {
    reads.push_back("cmbJpegCompLevel");
    return jpeg_level;
  }
};

// A log that keeps the outcomes as their messages ("変換完了 (a.jpg)", no time stamps), the
// warnings, and the failed copies as "OUTPUT: REASON".
struct FakeLog : IJobLog {
  std::vector<std::string> lines;
  std::vector<TWarning> warnings;
  std::vector<std::string> copy_failures;
  void Logged(TOutcome outcome, const std::string& file_name) override {
    lines.push_back(LogMessage(outcome, file_name));
  }
  void Warn(const TWarning& warning) override { warnings.push_back(warning); }
  void CopyFailed(const std::string& output_path, int error_number) override {
    copy_failures.push_back(output_path + ": " + std::strerror(error_number));
  }
};

// A warning of the job's vocabulary, shortly: W(TWarningId::GifFramesDropped, {12}).
inline TWarning W(TWarningId id, std::vector<long long> numbers = {}, std::string text = {}) {
  return {id, std::move(numbers), std::move(text)};
}

}  // namespace kestrune::test
