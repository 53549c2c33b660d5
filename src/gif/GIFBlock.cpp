// SPDX-License-Identifier: MIT
#include "gif/GIFBlock.h"

#include "gif/GIFStreamIO.h"

namespace kestrune {

void TGIFBlock::LoadFromStream(TStream& stream) {
  ReadExact(stream, BlockBytes.get(), BlockLength);
}

// The length byte goes out first so a reader knows how many bytes follow; BlockLength cannot
// exceed 255.
void TGIFBlock::SaveToStream(TStream& stream) {
  PutByte(stream, BlockLength);
  stream.Write(BlockBytes.get(), BlockLength);
}

}  // namespace kestrune
