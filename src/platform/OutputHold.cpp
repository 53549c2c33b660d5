// SPDX-License-Identifier: MIT
#include "platform/OutputHold.h"

namespace kestrune {

namespace {
// The innermost live hold of this thread; each hold keeps the one it covers in outer_, so the
// holds on a thread form a stack.
thread_local TOutputHold* current_hold = nullptr;
}

TOutputHold::TOutputHold(std::vector<TOutputFile>& into) : into_(into), outer_(current_hold) {
  current_hold = this;
}

// Restores the covered hold, so holds must end in the reverse order of their making.
TOutputHold::~TOutputHold() {
  current_hold = outer_;
}

bool TOutputHold::Keep(TOutputFile& file) {
  if (!current_hold) return false;
  current_hold->into_.push_back(std::move(file));
  return true;
}

}  // namespace kestrune
