// SPDX-License-Identifier: MIT
#include "gif/GIFCommentExtension.h"

namespace kestrune {

const TGIFExtensionClass* TGIFCommentExtension::StaticClass() {
  // Built once, on the first call; every later call, and so Class() of every comment extension,
  // returns the same pointer.
  static const TGIFExtensionClass cls{"TGIFCommentExtension", MakeExtension<TGIFCommentExtension>,
                                      ResolveToSelf};
  return &cls;
}

void TGIFCommentExtension::LoadFromStream(TStream& stream) {
  ReadIntroducer(stream);
  // The sub-blocks after the introducer become the lines of CommentLines.
  ReadTextBlocks(stream, CommentLines, KeptBlockMemory());
}

void TGIFCommentExtension::SaveToStream(TStream& stream) {
  WriteIntroducer(stream);
  WriteTextBlocks(stream, CommentLines);
}

}  // namespace kestrune
