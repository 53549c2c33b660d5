// SPDX-License-Identifier: MIT
// TGIFBlock: one raw data sub-block, a length byte and that many bytes, as an unknown
// Application Extension holds its data.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/Streams.h"

namespace kestrune {

class TGIFBlock {
 public:
  explicit TGIFBlock(uint8_t length)
      : BlockLength(length), BlockBytes(std::make_unique<uint8_t[]>(length)) {}
  // BlockLength bytes ("Premature end of data" when fewer arrive).
  void LoadFromStream(TStream& stream);
  // The length byte, then the bytes.
  void SaveToStream(TStream& stream);

  uint8_t BlockLength;
  std::unique_ptr<uint8_t[]> BlockBytes;
};

}  // namespace kestrune
