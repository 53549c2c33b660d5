// SPDX-License-Identifier: MIT
#include "platform/PageFaultAhead.h"

#include <sys/mman.h>
#include <unistd.h>

namespace kestrune {

namespace {
// One huge page per request: small enough that a stop request is seen soon, large enough
// that a request costs nothing next to the clearing it asks for.
constexpr size_t kStep = 2 * 1024 * 1024;
}  // namespace

TPageFaultAhead::TPageFaultAhead(uint8_t* memory, size_t size) {
  if (size < kStep) return;
  const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  // Only the whole pages inside the buffer: the partial ones at its ends may be shared with
  // other allocations, which must not be touched.
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(memory) + page - 1) / page * page;
  const uintptr_t end = (reinterpret_cast<uintptr_t>(memory) + size) / page * page;
  if (end <= begin) return;
  try {
    thread_ = std::thread([this, begin, end] {
      for (uintptr_t at = begin; at < end && !stop_.load(std::memory_order_relaxed); at += kStep) {
        const size_t length = end - at < kStep ? end - at : kStep;
        if (::madvise(reinterpret_cast<void*>(at), length, MADV_POPULATE_WRITE) != 0) break;
      }
    });
  } catch (...) {
    // No thread: the writer faults its own pages in.
  }
}

TPageFaultAhead::~TPageFaultAhead() {
  if (!thread_.joinable()) return;
  stop_.store(true, std::memory_order_relaxed);
  thread_.join();
}

}  // namespace kestrune
