// SPDX-License-Identifier: MIT
// TGIFGraphicControlExtension (label 0xF9): disposal, user input, delay and the transparent
// colour of the frame it precedes. The first one constructed for a frame becomes the
// frame's ControlExtension.
#pragma once

#include <cstdint>

#include "gif/GIFExtension.h"

namespace kestrune {

// Packed, exactly as stored: read the 16-bit fields by value; do not bind references or
// pointers to them (they may be misaligned).
#pragma pack(push, 1)
struct TGIFControlBlock {
  uint8_t ControlBlockSize = 4;
  uint8_t ControlFlags = 0;  // bits 4-2 disposal, bit 1 user input, bit 0 transparency
  uint16_t DelayHundredths = 0;
  uint8_t TransparentIndex = 0;
  uint8_t ControlTerminator = 0;
};
#pragma pack(pop)
static_assert(sizeof(TGIFControlBlock) == 6);

class TGIFGraphicControlExtension : public TGIFExtension {
 public:
  static constexpr uint8_t kLabel = 0xF9;
  static const TGIFExtensionClass* StaticClass();
  // Becomes the frame's ControlExtension when the frame has none yet.
  explicit TGIFGraphicControlExtension(TGIFSubImage* owner_frame);
  // Clears the frame's ControlExtension (when it is this) and, when this extension marks
  // transparency, the frame's HasTransparency.
  ~TGIFGraphicControlExtension() override;

  uint8_t ExtensionLabel() const override { return kLabel; }
  const TGIFExtensionClass* Class() const override { return StaticClass(); }
  // The 6 bytes as stored, whatever the size byte says; fewer warn "Premature end of data".
  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) override;

  bool Transparent() const { return ControlBlock.ControlFlags & 0x01; }
  void SetTransparent(bool transparent);  // also sets the frame's HasTransparency
  uint8_t TransparentIndex() const { return ControlBlock.TransparentIndex; }
  // Checked against the frame's EffectiveColorMap: out of range warns and stores 0.
  void SetTransparentIndex(uint8_t index);
  bool UserInput() const { return ControlBlock.ControlFlags & 0x02; }
  void SetUserInput(bool user_input);
  int Disposal() const { return (ControlBlock.ControlFlags >> 2) & 0x07; }
  void SetDisposal(int disposal);
  uint16_t Delay() const { return ControlBlock.DelayHundredths; }
  void SetDelay(uint16_t hundredths) { ControlBlock.DelayHundredths = hundredths; }

  TGIFControlBlock ControlBlock;
};

}  // namespace kestrune
