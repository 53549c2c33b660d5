// SPDX-License-Identifier: MIT
// Pixel buffers. Large pictures are allocated 2 MiB-aligned and advised for transparent huge
// pages: first touch of a fresh 48 MB buffer then costs a few hundred page faults instead of
// twelve thousand, which is most of the time a quarter turn would otherwise take.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace kestrune {

struct TPixelMemoryDeleter {
  void operator()(uint8_t* memory) const noexcept;
};

using TPixelMemory = std::unique_ptr<uint8_t[], TPixelMemoryDeleter>;

// Allocates `size` bytes (contents undefined); raises EOutOfMemory when it cannot.
TPixelMemory AllocatePixelMemory(size_t size);

// Allocates `size` bytes set to zero. A large buffer is handed back to the system first, so
// its pages come in zeroed on first touch instead of being written twice (once by the
// system, once here).
TPixelMemory AllocateZeroedPixelMemory(size_t size);

}  // namespace kestrune
