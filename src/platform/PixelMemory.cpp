// SPDX-License-Identifier: MIT
#include "platform/PixelMemory.h"

#include <sys/mman.h>

#include <cstdlib>

#include "platform/Exceptions.h"

namespace kestrune {

namespace {
constexpr size_t kHugePage = 2 * 1024 * 1024;
}  // namespace

void TPixelMemoryDeleter::operator()(uint8_t* memory) const noexcept {
  std::free(memory);
}

// Buffers of a huge page or more start on a huge-page boundary and their whole huge pages are
// advised for transparent huge pages: clearing one 2 MiB page costs less than the 512 small
// page faults it replaces. The last, partial huge page stays in small pages, so a buffer
// never makes more than its own size (to a small page) resident: the frames of a GIF are
// counted against their budget by their size, and many small buffers must not each cost a
// whole huge page. Smaller buffers come from malloc.
TPixelMemory AllocatePixelMemory(size_t size) {
  if (size == 0) size = 1;
  void* memory = nullptr;
  if (size >= kHugePage) {
    const size_t whole = size / kHugePage * kHugePage;
    const size_t rounded = whole == size ? size : whole + kHugePage;
    memory = std::aligned_alloc(kHugePage, rounded);
    if (memory) {
      ::madvise(memory, whole, MADV_HUGEPAGE);
      if (rounded > whole)
        ::madvise(static_cast<uint8_t*>(memory) + whole, kHugePage, MADV_NOHUGEPAGE);
    }
  } else {
    memory = std::malloc(size);
  }
  if (!memory) throw EOutOfMemory(kOutOfMemoryText);
  return TPixelMemory(static_cast<uint8_t*>(memory));
}

}  // namespace kestrune
