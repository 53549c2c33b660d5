// SPDX-License-Identifier: MIT
#include "gif/GIFTextExtension.h"

namespace kestrune {

// One class record, built on first call and shared by every instance, pairing the class name with
// this type's factory.
const TGIFExtensionClass* TGIFTextExtension::StaticClass() {
  static const TGIFExtensionClass cls{"TGIFTextExtension", MakeExtension<TGIFTextExtension>,
                                      ResolveToSelf};
  return &cls;
}

void TGIFTextExtension::LoadFromStream(TStream& stream) {
  ReadIntroducer(stream);
  ReadExact(stream, &TextBlock, sizeof TextBlock);
  ReadTextBlocks(stream, TextLines, KeptBlockMemory());
}

// Writes in the order LoadFromStream reads: introducer, the 13 raw record bytes, then the text
// lines as sub-blocks.
void TGIFTextExtension::SaveToStream(TStream& stream) {
  WriteIntroducer(stream);
  stream.Write(&TextBlock, sizeof(TextBlock));
  WriteTextBlocks(stream, TextLines);
}

}  // namespace kestrune
