// SPDX-License-Identifier: MIT
#include "gif/GIFUnknownAppExtension.h"

#include "gif/GIFStreamIO.h"

namespace kestrune {

const TGIFExtensionClass* TGIFUnknownAppExtension::StaticClass() {
  static const TGIFExtensionClass cls{
      "TGIFUnknownAppExtension", MakeExtension<TGIFUnknownAppExtension>, ResolveAppExtensionClass};
  return &cls;
}

void TGIFUnknownAppExtension::ReadAppData(TStream& stream) {
  RawBlocks.clear();
  TFramesMemory* kept = KeptBlockMemory();
  uint8_t length = 0;
  while (ReadOneByte(stream, &length) && length != 0) {
    // The block, its bytes (each with its allocation's bookkeeping) and two pointers of the
    // list, for its growth.
    if (kept) kept->Take(sizeof(TGIFBlock) + 16 + length + 16 + 2 * sizeof(RawBlocks[0]));
    auto block = std::make_unique<TGIFBlock>(length);
    block->LoadFromStream(stream);
    RawBlocks.push_back(std::move(block));
  }
}

void TGIFUnknownAppExtension::WriteAppData(TStream& stream) {
  for (const auto& block : RawBlocks) block->SaveToStream(stream);
  PutByte(stream, kBlockTerminator);
}

}  // namespace kestrune
