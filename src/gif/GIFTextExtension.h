// SPDX-License-Identifier: MIT
// TGIFTextExtension (label 0x01): the Plain Text Extension, its 13-byte text grid record and
// the text held as lines, one a data sub-block.
#pragma once

#include <cstdint>

#include "gif/GIFExtension.h"
#include "gif/GIFStreamIO.h"

namespace kestrune {

// Packed, exactly as stored: read the 16-bit fields by value; do not bind references or
// pointers to them (they may be misaligned).
#pragma pack(push, 1)
struct TGIFTextBlock {
  uint8_t TextBlockSize = 12;
  uint16_t GridLeft = 0;
  uint16_t GridTop = 0;
  uint16_t GridWidth = 0;
  uint16_t GridHeight = 0;
  uint8_t CharCellWidth = 0;
  uint8_t CharCellHeight = 0;
  uint8_t TextForeIndex = 0;
  uint8_t TextBackIndex = 0;
};
#pragma pack(pop)
static_assert(sizeof(TGIFTextBlock) == 13);

class TGIFTextExtension : public TGIFExtension {
 public:
  static constexpr uint8_t kLabel = 0x01;
  static const TGIFExtensionClass* StaticClass();
  using TGIFExtension::TGIFExtension;

  uint8_t ExtensionLabel() const override { return kLabel; }
  const TGIFExtensionClass* Class() const override { return StaticClass(); }
  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) override;

  TStringList TextLines;
  TGIFTextBlock TextBlock;
};

}  // namespace kestrune
