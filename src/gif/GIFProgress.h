// SPDX-License-Identifier: MIT
// Progress notifications of long codec operations (loading, saving, converting, rendering),
// and MulDiv, the rounding every percentage and frame placement of the codec uses.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>

namespace kestrune {

enum class TProgressStage { psStarting, psRunning, psEnding };

// Sender, stage, percent, redraw, message.
using TProgressEvent = std::function<void(const void* sender, TProgressStage, int percent,
                                          bool redraw, const std::string& message)>;

// a * b / c rounded to the nearest integer, halves away from zero; -1 when c is 0.
inline int MulDiv(int64_t a, int64_t b, int64_t c) {
  if (c == 0) return -1;
  const int64_t p = a * b;
  const int64_t q = (std::llabs(p) * 2 + std::llabs(c)) / (2 * std::llabs(c));
  return static_cast<int>((p < 0) != (c < 0) ? -q : q);
}

}  // namespace kestrune
