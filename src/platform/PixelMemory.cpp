#include "platform/PixelMemory.h"

#include <sys/mman.h>

#include <cstdlib>

#include "platform/Exceptions.h"

namespace kestrune {

namespace {
constexpr size_t kHugePage = 2 * 1024 * 1024;
// From this size on a buffer gets a whole huge page: clearing one 2 MiB page costs less
// than the sixty-four 4 KiB page faults a quarter of it would take.
constexpr size_t kHugePageFrom = 256 * 1024;
}  // namespace

void TPixelMemoryDeleter::operator()(uint8_t* memory) const noexcept {
  std::free(memory);
}

TPixelMemory AllocatePixelMemory(size_t size) {
  if (size == 0) size = 1;
  void* memory = nullptr;
  if (size >= kHugePageFrom) {
    size_t rounded = (size + kHugePage - 1) / kHugePage * kHugePage;
    memory = std::aligned_alloc(kHugePage, rounded);
    if (memory) ::madvise(memory, rounded, MADV_HUGEPAGE);
  } else {
    memory = std::malloc(size);
  }
  if (!memory) throw EOutOfMemory(kOutOfMemoryText);
  return TPixelMemory(static_cast<uint8_t*>(memory));
}

}  // namespace kestrune
