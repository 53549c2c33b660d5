// SPDX-License-Identifier: MIT
#include "platform/PixelMemory.h"

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>

#include "platform/Exceptions.h"

namespace kestrune {

namespace {
constexpr size_t kHugePage = 2 * 1024 * 1024;

size_t WholeHugePages(size_t size) {
  return size / kHugePage * kHugePage;
}

size_t RoundedToHugePages(size_t size) {
  const size_t whole = WholeHugePages(size);
  return whole == size ? size : whole + kHugePage;
}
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
    const size_t whole = WholeHugePages(size);
    const size_t rounded = RoundedToHugePages(size);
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

// A large buffer spans whole pages (it starts on a huge-page boundary and its length is
// rounded up to huge pages), all of them private anonymous memory: dropping them with
// MADV_DONTNEED makes every page read as zero until written, without touching one. Where the
// system refuses, the buffer is cleared by hand.
TPixelMemory AllocateZeroedPixelMemory(size_t size) {
  if (size < kHugePage) {
    void* memory = std::calloc(size == 0 ? 1 : size, 1);
    if (!memory) throw EOutOfMemory(kOutOfMemoryText);
    return TPixelMemory(static_cast<uint8_t*>(memory));
  }
  TPixelMemory memory = AllocatePixelMemory(size);
  if (::madvise(memory.get(), RoundedToHugePages(size), MADV_DONTNEED) != 0)
    std::memset(memory.get(), 0, size);
  return memory;
}

}  // namespace kestrune
