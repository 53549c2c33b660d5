// SPDX-License-Identifier: MIT
#include "gif/GIFAppExtNSLoop.h"

#include "gif/GIFException.h"
#include "gif/GIFMessages.h"
#include "gif/GIFRegistry.h"
#include "gif/GIFStreamIO.h"

namespace kestrune {

// The class record for this extension: its name, a factory that makes TGIFAppExtNSLoop, and
// ResolveAppExtensionClass to pick the class from the stream.
const TGIFExtensionClass* TGIFAppExtNSLoop::StaticClass() {
  static const TGIFExtensionClass cls{"TGIFAppExtNSLoop", MakeExtension<TGIFAppExtNSLoop>,
                                      ResolveAppExtensionClass};
  return &cls;
}

TGIFAppExtNSLoop::TGIFAppExtNSLoop(TGIFSubImage* owner_frame)
    : TGIFApplicationExtension(owner_frame) {
  AppIdent = MakeAppIdent("NETSCAPE2.0");
}

void TGIFAppExtNSLoop::ReadAppData(TStream& stream) {
  uint8_t length = 0;
  uint8_t kind = 0;
  // Stops at the zero-length terminator or when the stream ends. For example, length 3 with kind 1
  // leaves rest 2 for the loop count and nothing to skip.
  while (ReadOneByte(stream, &length) && length != 0 && ReadOneByte(stream, &kind)) {
    int rest = length - 1;
    uint8_t field[4];
    switch (kind & 0x07) {
      case 1:
        if (rest < 2) RaiseGifError(gif::kInvalidDataText);
        ReadExact(stream, field, 2);
        LoopCount = GetLE16(field);
        rest -= 2;
        break;
      case 2:
        if (rest < 4) RaiseGifError(gif::kInvalidDataText);
        ReadExact(stream, field, 4);
        BufferBytes =
            static_cast<uint32_t>(GetLE16(field)) | static_cast<uint32_t>(GetLE16(field + 2)) << 16;
        rest -= 4;
        break;
      default:
        break;
    }
    // Skips whatever the sub-block holds beyond the field just read, or all of it for an unknown
    // kind.
    stream.Seek(rest, TSeekOrigin::soCurrent);
  }
}

void TGIFAppExtNSLoop::WriteAppData(TStream& stream) {
  // Length 3 is the kind byte plus a two-byte loop count; the buffer sub-block's 5 is the kind
  // byte plus four bytes, low half first.
  PutByte(stream, 3);
  PutByte(stream, 1);
  PutLE16(stream, LoopCount);
  if (BufferBytes != 0) {
    PutByte(stream, 5);
    PutByte(stream, 2);
    PutLE16(stream, static_cast<uint16_t>(BufferBytes));
    PutLE16(stream, static_cast<uint16_t>(BufferBytes >> 16));
  }
  PutByte(stream, kBlockTerminator);
}

}  // namespace kestrune
