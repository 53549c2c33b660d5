#include "platform/PixelMemory.h"

#include <sys/mman.h>

#include <cstdlib>

#include "platform/Exceptions.h"

namespace kestrune {

namespace {
constexpr size_t kHugePage = 2 * 1024 * 1024;
}

void TPixelMemoryDeleter::operator()(uint8_t* memory) const noexcept {
  std::free(memory);
}

TPixelMemory AllocatePixelMemory(size_t size) {
  if (size == 0) size = 1;
  void* memory = nullptr;
  if (size >= kHugePage) {
    size_t rounded = (size + kHugePage - 1) / kHugePage * kHugePage;
    memory = std::aligned_alloc(kHugePage, rounded);
    if (memory) ::madvise(memory, rounded, MADV_HUGEPAGE);
  } else {
    memory = std::malloc(size);
  }
  if (!memory) throw EOutOfMemory("メモリが不足しています");
  return TPixelMemory(static_cast<uint8_t*>(memory));
}

}  // namespace kestrune
