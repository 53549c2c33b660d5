// SPDX-License-Identifier: MIT
// One libFuzzer target; KESTRUNE_FUZZ_TARGET names the entry it drives.
#include <cstring>

#include "FuzzEntries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const kestrune::fuzz::TEntry entry = [] {
    for (const auto& target : kestrune::fuzz::Targets())
      if (std::strcmp(target.name, KESTRUNE_FUZZ_TARGET) == 0) return target.entry;
    return kestrune::fuzz::TEntry{nullptr};
  }();
  entry(data, size);
  return 0;
}
