// SPDX-License-Identifier: MIT
// TGIFLocalColorMap: a frame's local colour table. Its warnings go to the frame's image; a
// change of its entries drops the frame's palette; its usage covers the frame's pixels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gif/GIFColorMap.h"

namespace kestrune {

class TGIFSubImage;

class TGIFLocalColorMap : public TGIFColorMap {
 public:
  explicit TGIFLocalColorMap(TGIFSubImage* owner_frame) : OwnerFrame(owner_frame) {}
  void ReportWarning(int severity, const std::string& message) override;
  void CountUsage(std::vector<TUsageCount>& usage) override;
  void RemapPixels(const std::vector<uint8_t>& old_to_new) override;
  bool SortByUsage() override;
  void EntriesChanged() override;

  TGIFSubImage* OwnerFrame;  // not owned
};

}  // namespace kestrune
