// SPDX-License-Identifier: MIT
#include "gif/GIFApplicationExtension.h"

#include "gif/GIFException.h"
#include "gif/GIFMessages.h"
#include "gif/GIFRegistry.h"
#include "gif/GIFStreamIO.h"
#include "gif/GIFUnknownAppExtension.h"

namespace kestrune {

// Reads the block size. A 10-byte identifier always maps to TGIFUnknownAppExtension. An 11-byte
// one is looked up in the registry, falling back to the unknown class. Any other size, or a short
// 11-byte read, rewinds to start and returns self; a missing size byte or a short 10-byte read
// gives null. Only the fallback path restores the position.
const TGIFExtensionClass* ResolveAppExtensionClass(const TGIFExtensionClass* self,
                                                   TStream& stream) {
  const int64_t start = stream.Position();
  uint8_t size = 0;
  if (!ReadOneByte(stream, &size)) return nullptr;
  if (size == 10) {
    uint8_t ident[10];
    return stream.ReadUpTo(ident, sizeof ident) == sizeof ident
               ? TGIFUnknownAppExtension::StaticClass()
               : nullptr;
  }
  if (size == 11) {
    TGIFAppIdent ident{};
    if (stream.ReadUpTo(ident.data(), ident.size()) == ident.size()) {
      const TGIFExtensionClass* cls = AppExtensionRegistry().ClassForKey(ident);
      return cls ? cls : TGIFUnknownAppExtension::StaticClass();
    }
  }
  stream.SetPosition(start);
  return self;
}

const TGIFExtensionClass* TGIFApplicationExtension::StaticClass() {
  // The base class's factory creates TGIFUnknownAppExtension.
  static const TGIFExtensionClass cls{
      "TGIFApplicationExtension", MakeExtension<TGIFUnknownAppExtension>, ResolveAppExtensionClass};
  return &cls;
}

void TGIFApplicationExtension::LoadFromStream(TStream& stream) {
  ReadIntroducer(stream);
  uint8_t size = 0;
  if (!ReadOneByte(stream, &size)) RaiseGifError(gif::kPrematureEndText);
  // A 10-byte identifier fills the first 10 bytes and zeroes the last. Sizes under 10 are refused,
  // and bytes past the 11 of a larger block are skipped, e.g. 3 for size 14.
  if (size == 10) {
    ReadExact(stream, AppIdent.data(), 10);
    AppIdent[10] = 0;
  } else if (size < 10) {
    RaiseGifError(gif::kUnsupportedAppBlockSizeText);
  } else {
    ReadExact(stream, AppIdent.data(), AppIdent.size());
    stream.Seek(size - 11, TSeekOrigin::soCurrent);
  }
  ReadAppData(stream);
}

void TGIFApplicationExtension::SaveToStream(TStream& stream) {
  WriteIntroducer(stream);
  // The size written is AppIdent's own, so an identifier read from a 10-byte block is written in
  // the full-size block, ending with the 0 set when it was read.
  PutByte(stream, static_cast<uint8_t>(AppIdent.size()));
  stream.Write(AppIdent.data(), AppIdent.size());
  WriteAppData(stream);
}

}  // namespace kestrune
