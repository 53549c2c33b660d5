// SPDX-License-Identifier: MIT
// TGIFGlobalColorMap: the global colour table, owned by the header. Its warnings go to the
// image; a change of its entries drops the image's palette; its usage covers the pixels of
// every frame whose effective table it is.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gif/GIFColorMap.h"

namespace kestrune {

class TGIFHeader;

class TGIFGlobalColorMap : public TGIFColorMap {
 public:
  explicit TGIFGlobalColorMap(TGIFHeader* owner_header) : OwnerHeader(owner_header) {}
  void ReportWarning(int severity, const std::string& message) override;
  void CountUsage(std::vector<TUsageCount>& usage) override;
  void RemapPixels(const std::vector<uint8_t>& old_to_new) override;
  // False when the image has no frame.
  bool SortByUsage() override;
  void EntriesChanged() override;

  TGIFHeader* OwnerHeader;  // not owned
};

}  // namespace kestrune
