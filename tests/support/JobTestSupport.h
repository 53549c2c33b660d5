// SPDX-License-Identifier: MIT
// Helpers of the suites of the job: settings and a log that record what the job reads and
// tells, and warnings in short.
#pragma once

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "TestSupport.h"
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
