// SPDX-License-Identifier: MIT
// TGIFTrailer: the one byte 0x3B that ends a GIF stream.
#pragma once

#include "gif/GIFItem.h"

namespace kestrune {

class TGIFTrailer : public TGIFItem {
 public:
  using TGIFItem::TGIFItem;
  // Warns "Invalid Image trailer" on any other byte; a missing trailer is accepted.
  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) override;
};

}  // namespace kestrune
