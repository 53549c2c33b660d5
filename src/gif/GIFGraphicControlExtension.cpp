// SPDX-License-Identifier: MIT
#include "gif/GIFGraphicControlExtension.h"

#include <cstring>

#include "gif/GIFColorMap.h"
#include "gif/GIFMessages.h"
#include "gif/GIFSubImage.h"
#include "platform/Warnings.h"

namespace kestrune {

const TGIFExtensionClass* TGIFGraphicControlExtension::StaticClass() {
  static const TGIFExtensionClass cls{"TGIFGraphicControlExtension",
                                      MakeExtension<TGIFGraphicControlExtension>, ResolveToSelf};
  return &cls;
}

TGIFGraphicControlExtension::TGIFGraphicControlExtension(TGIFSubImage* owner_frame)
    : TGIFExtension(owner_frame) {
  // Claims the frame's ControlExtension only while it is empty, so the first graphic control
  // extension made for a frame keeps the slot.
  if (OwnerFrame && !OwnerFrame->ControlExtension) OwnerFrame->ControlExtension = this;
}

TGIFGraphicControlExtension::~TGIFGraphicControlExtension() {
  if (!OwnerFrame) return;
  if (OwnerFrame->ControlExtension == this) OwnerFrame->ControlExtension = nullptr;
  if (Transparent()) OwnerFrame->HasTransparency = false;
}

void TGIFGraphicControlExtension::LoadFromStream(TStream& stream) {
  ReadIntroducer(stream);
  uint8_t block[sizeof ControlBlock];
  // Reads at most the six bytes of the packed block and copies only what arrived; on short data
  // the fields past the last byte read keep their earlier values.
  const size_t count = stream.ReadUpTo(block, sizeof block);
  std::memcpy(&ControlBlock, block, count);
  // A short block warns and never raises HasTransparency, even when the flags byte it did read has
  // bit 0 set.
  if (count < sizeof block) {
    ReportWarning(kWarningSeverity, gif::kPrematureEndText);
  } else if (ControlBlock.ControlFlags & 0x01) {
    if (OwnerFrame) OwnerFrame->HasTransparency = true;
  }
}

void TGIFGraphicControlExtension::SaveToStream(TStream& stream) {
  WriteIntroducer(stream);
  // The packed struct goes out byte for byte as held, six bytes from the block size to the
  // terminator, right after 0x21 and the 0xF9 label.
  stream.Write(&ControlBlock, sizeof(ControlBlock));
}

void TGIFGraphicControlExtension::SetTransparent(bool transparent) {
  if (transparent) {
    ControlBlock.ControlFlags |= 0x01;
    if (OwnerFrame) OwnerFrame->HasTransparency = true;
  } else {
    ControlBlock.ControlFlags &= static_cast<uint8_t>(~0x01);
  }
}

void TGIFGraphicControlExtension::SetTransparentIndex(uint8_t index) {
  TGIFColorMap* map = OwnerFrame ? OwnerFrame->EffectiveColorMap() : nullptr;
  if (map && map->EntryCount != 0 && index >= map->EntryCount) {
    // The stored index falls back to 0, which lies inside any table with at least one entry.
    ReportWarning(kWarningSeverity, gif::kInvalidColorIndexText);
    index = 0;
  }
  ControlBlock.TransparentIndex = index;
}

void TGIFGraphicControlExtension::SetUserInput(bool user_input) {
  if (user_input)
    ControlBlock.ControlFlags |= 0x02;
  else
    ControlBlock.ControlFlags &= static_cast<uint8_t>(~0x02);
}

void TGIFGraphicControlExtension::SetDisposal(int disposal) {
  ControlBlock.ControlFlags =
      static_cast<uint8_t>((ControlBlock.ControlFlags & ~0x1C) | ((disposal & 0x07) << 2));
}

}  // namespace kestrune
