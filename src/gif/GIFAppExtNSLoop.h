// SPDX-License-Identifier: MIT
// TGIFAppExtNSLoop: the looping Application Extension ("NETSCAPE2.0", also read as
// "ANIMEXTS1.0"): a loop count and, when set, a buffer size.
#pragma once

#include <cstdint>

#include "gif/GIFApplicationExtension.h"

namespace kestrune {

class TGIFAppExtNSLoop : public TGIFApplicationExtension {
 public:
  static const TGIFExtensionClass* StaticClass();
  // Sets AppIdent to "NETSCAPE2.0".
  explicit TGIFAppExtNSLoop(TGIFSubImage* owner_frame);

  const TGIFExtensionClass* Class() const override { return StaticClass(); }
  // Sub-blocks of a kind byte (bits 2-0) and its field: kind 1 the loop count (2 bytes),
  // kind 2 the buffer size (4 bytes), "Invalid GIF data" when the sub-block is too short for
  // its kind; other kinds and bytes left over are skipped.
  void ReadAppData(TStream& stream) override;
  // Sub-block 1 is the loop count; sub-block 2, the buffer size, only when it is set.
  void WriteAppData(TStream& stream) override;

  uint16_t LoopCount = 0;
  uint32_t BufferBytes = 0;
};

}  // namespace kestrune
