// SPDX-License-Identifier: MIT
// TGIFUnknownAppExtension: an Application Extension whose identifier has no class of its
// own; its data sub-blocks are held as they were read and written back unchanged.
#pragma once

#include <memory>
#include <vector>

#include "gif/GIFApplicationExtension.h"
#include "gif/GIFBlock.h"

namespace kestrune {

class TGIFUnknownAppExtension : public TGIFApplicationExtension {
 public:
  static const TGIFExtensionClass* StaticClass();
  using TGIFApplicationExtension::TGIFApplicationExtension;

  const TGIFExtensionClass* Class() const override { return StaticClass(); }
  // Sub-blocks up to the terminator or the end of the data; a sub-block cut short raises
  // "Premature end of data".
  void ReadAppData(TStream& stream) override;
  void WriteAppData(TStream& stream) override;

  std::vector<std::unique_ptr<TGIFBlock>> RawBlocks;
};

}  // namespace kestrune
