// SPDX-License-Identifier: MIT
#include "platform/Display.h"

#include <atomic>

namespace kestrune {

namespace {
// A relaxed atomic is enough here: the flag stands alone, with no other data published alongside
// it that readers would need to see.
std::atomic<bool> screen_is_paletted{false};
}

bool ScreenIsPaletted() {
  return screen_is_paletted.load(std::memory_order_relaxed);
}
void SetScreenIsPaletted(bool paletted) {
  screen_is_paletted.store(paletted, std::memory_order_relaxed);
}

}  // namespace kestrune
