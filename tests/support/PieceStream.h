// SPDX-License-Identifier: MIT
// A memory stream that hands out its bytes in small pieces, for the reader suites.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/Streams.h"

namespace kestrune::test {

// Read hands out at most `piece` bytes a call (0: all that is asked), as a pipe may. The
// stream contract of Streams.h allows it; readers must not take it for the end of the data.
class PieceStream : public TMemoryStream {
 public:
  PieceStream(std::vector<uint8_t> bytes, size_t piece)
      : TMemoryStream(std::move(bytes)), piece_(piece) {}
  size_t Read(void* buffer, size_t count) override {
    return TMemoryStream::Read(buffer, piece_ ? std::min(count, piece_) : count);
  }

 private:
  size_t piece_;
};

// The piece sizes the reader suites run with: whole reads, then 1, 13 and 255 bytes.
inline constexpr size_t kPieceSizes[] = {0, 1, 13, 255};

}  // namespace kestrune::test
