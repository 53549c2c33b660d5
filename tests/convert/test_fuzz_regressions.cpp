// SPDX-License-Identifier: MIT
// Replays the fuzzers' inputs: every input the fuzzers ever found trouble with
// (tests/data/fuzz-regressions/<target>/) and every file of the seed corpus (tests/data/corpus)
// goes once through every entry point FuzzEntries lists, whatever target it was found or kept
// for. Each must go through without a crash, an abort or a sanitizer report.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>

#include "FuzzEntries.h"
#include "JobTestSupport.h"

namespace kestrune {
namespace fuzz {
// The entry's name in test names and messages (instead of the structure's bytes).
void PrintTo(const TTarget& target, std::ostream* out) {
  *out << target.name;
}
}  // namespace fuzz

namespace {

namespace fs = std::filesystem;

// Every regular file under tests/data/<folder>, sorted, so that a failure names the same
// input on every run.
std::vector<fs::path> FilesUnder(const char* folder) {
  std::vector<fs::path> files;
  std::error_code missing;
  const fs::path root = fs::path(KESTRUNE_SOURCE_DIR) / "tests/data" / folder;
  for (const auto& entry : fs::recursive_directory_iterator(root, missing))
    if (entry.is_regular_file()) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

// The kept reproducers of every target, then every corpus file.
std::vector<fs::path> ReplayedInputs() {
  std::vector<fs::path> inputs = FilesUnder("fuzz-regressions");
  const std::vector<fs::path> corpus = FilesUnder("corpus");
  // The corpus holds about a thousand files; far fewer means the folder was not found.
  EXPECT_GT(corpus.size(), 500u);
  inputs.insert(inputs.end(), corpus.begin(), corpus.end());
  return inputs;
}

std::vector<fuzz::TTarget> AllTargets() {
  return fuzz::Targets();
}

class FuzzReplay : public ::testing::TestWithParam<fuzz::TTarget> {};

TEST_P(FuzzReplay, EverySeedAndKeptInputPasses) {
  KESTRUNE_REQUIRE_CORPUS();
  const std::vector<fs::path> inputs = ReplayedInputs();
  const auto start = std::chrono::steady_clock::now();
  for (const fs::path& input : inputs) {
    SCOPED_TRACE(input.string());
    const std::vector<uint8_t> bytes = test::ReadFileBytes(input.string());
    GetParam().entry(bytes.data(), bytes.size());
  }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  std::cout << inputs.size() << " inputs replayed through " << GetParam().name << " in "
            << took.count() << " s\n";
}

INSTANTIATE_TEST_SUITE_P(Entries, FuzzReplay, ::testing::ValuesIn(AllTargets()),
                         [](const ::testing::TestParamInfo<fuzz::TTarget>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace kestrune
