// SPDX-License-Identifier: MIT
// Replays every input the fuzzers ever found trouble with (tests/data/fuzz-regressions/
// <target>/): each must now go through its entry point without a crash or sanitizer report.
#include <filesystem>
#include <iostream>

#include "FuzzEntries.h"
#include "TestSupport.h"

namespace kestrune {
namespace {

namespace fs = std::filesystem;

TEST(FuzzRegressions, EveryKeptInputPasses) {
  const fs::path root = fs::path(KESTRUNE_SOURCE_DIR) / "tests/data/fuzz-regressions";
  int replayed = 0;
  for (const auto& target : fuzz::Targets()) {
    std::error_code missing;
    for (const auto& entry : fs::directory_iterator(root / target.name, missing)) {
      if (!entry.is_regular_file()) continue;
      SCOPED_TRACE(entry.path().string());
      std::vector<uint8_t> bytes = test::ReadFileBytes(entry.path().string());
      target.entry(bytes.data(), bytes.size());
      ++replayed;
    }
  }
  std::cout << replayed << " kept inputs replayed\n";
}

}  // namespace
}  // namespace kestrune
