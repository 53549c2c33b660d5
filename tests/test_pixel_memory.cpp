// SPDX-License-Identifier: MIT
// Pixel buffers: zeroed allocation and the thread that faults a buffer's pages in ahead of
// its writer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "platform/PageFaultAhead.h"
#include "platform/PixelMemory.h"

namespace kestrune {
namespace {

constexpr size_t kMiB = 1024 * 1024;

// Sizes around the huge-page boundary, where the buffer changes how it is had; each one
// after a buffer of the same size that was written and freed, so reused memory is covered.
TEST(PixelMemory, ZeroedBuffersReadZeroEvenWhenMemoryIsReused) {
  for (const size_t size : {size_t{0}, size_t{100}, 2 * kMiB - 1, 2 * kMiB, 5 * kMiB + 3}) {
    SCOPED_TRACE(size);
    {
      TPixelMemory dirty = AllocatePixelMemory(size);
      std::memset(dirty.get(), 0xAB, size);
    }
    TPixelMemory zeroed = AllocateZeroedPixelMemory(size);
    ASSERT_NE(zeroed.get(), nullptr);
    EXPECT_TRUE(std::all_of(zeroed.get(), zeroed.get() + size, [](uint8_t b) { return b == 0; }));
  }
}

// The helper never changes what the buffer holds: a writer racing it keeps every byte it
// wrote, and the bytes it did not write read zero. An odd offset and size leave partial
// pages at both ends; the tiny buffer starts no thread at all.
TEST(PixelMemory, FaultingAheadLeavesTheWritersBytes) {
  for (const size_t size : {size_t{1000}, 24 * kMiB + 5}) {
    SCOPED_TRACE(size);
    TPixelMemory memory = AllocateZeroedPixelMemory(size + 1);
    uint8_t* buffer = memory.get() + 1;
    const size_t written = size - size / 3;
    {
      const TPageFaultAhead ahead(buffer, size);
      for (size_t i = 0; i < written; ++i) buffer[i] = static_cast<uint8_t>(i % 251 + 1);
    }
    size_t wrong = 0;
    for (size_t i = 0; i < size; ++i)
      wrong += buffer[i] != (i < written ? static_cast<uint8_t>(i % 251 + 1) : 0);
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(memory[0], 0);
  }
}

}  // namespace
}  // namespace kestrune
