// SPDX-License-Identifier: MIT
#include "gif/GIFLocalColorMap.h"

#include "gif/GIFImage.h"

namespace kestrune {

// Warnings reach the image only through the owning frame; they are dropped when the map has no
// frame or the frame has no image.
void TGIFLocalColorMap::ReportWarning(int severity, const std::string& message) {
  TGIFImage* image = OwnerFrame ? OwnerFrame->OwnerImage : nullptr;
  if (image) image->NotifyWarning(this, severity, message);
}

// Any change to the entries sets the frame's palette to none, so a palette built from the old
// entries is not kept.
void TGIFLocalColorMap::EntriesChanged() {
  if (OwnerFrame) OwnerFrame->SetPaletteToNone();
}

// The counts are reset for all EntryCount entries even without a frame, which then leaves them all
// at zero.
void TGIFLocalColorMap::CountUsage(std::vector<TUsageCount>& usage) {
  ResetUsage(usage, EntryCount);
  if (OwnerFrame) CountFramePixels(*OwnerFrame, usage);
}

void TGIFLocalColorMap::RemapPixels(const std::vector<uint8_t>& old_to_new) {
  if (OwnerFrame) RemapFramePixels(*OwnerFrame, old_to_new);
}

bool TGIFLocalColorMap::SortByUsage() {
  return SortEntriesByUsage();
}

}  // namespace kestrune
