// SPDX-License-Identifier: MIT
// Pixel buffers: zeroed allocation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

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

}  // namespace
}  // namespace kestrune
