// SPDX-License-Identifier: MIT
// TGIFCommentExtension (label 0xFE): a comment held as lines, one a data sub-block.
#pragma once

#include <cstdint>

#include "gif/GIFExtension.h"
#include "gif/GIFStreamIO.h"

namespace kestrune {

class TGIFCommentExtension : public TGIFExtension {
 public:
  static constexpr uint8_t kLabel = 0xFE;
  static const TGIFExtensionClass* StaticClass();
  using TGIFExtension::TGIFExtension;

  uint8_t ExtensionLabel() const override { return kLabel; }
  const TGIFExtensionClass* Class() const override { return StaticClass(); }
  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) override;

  TStringList CommentLines;
};

}  // namespace kestrune
