// SPDX-License-Identifier: MIT
#include "gif/GIFGlobalColorMap.h"

#include "gif/GIFImage.h"

namespace kestrune {

namespace {

// The frames whose pixels index the global table.
template <typename Visit>
void ForEachGlobalFrame(TGIFGlobalColorMap& map, Visit visit) {
  // A map without a header, or whose header belongs to no image, has no frames and visits nothing.
  TGIFImage* image = map.OwnerHeader ? map.OwnerHeader->OwnerImage : nullptr;
  if (!image) return;
  for (int i = 0; i < image->FrameCount(); ++i) {
    TGIFSubImage* frame = image->Frame(i);
    // Frames whose effective table is another one, such as their own local table, are skipped.
    if (frame->EffectiveColorMap() == &map) visit(*frame);
  }
}

}  // namespace

void TGIFGlobalColorMap::ReportWarning(int severity, const std::string& message) {
  TGIFImage* image = OwnerHeader ? OwnerHeader->OwnerImage : nullptr;
  if (image) image->NotifyWarning(this, severity, message);
}

void TGIFGlobalColorMap::EntriesChanged() {
  TGIFImage* image = OwnerHeader ? OwnerHeader->OwnerImage : nullptr;
  if (image) image->SetPaletteToNone();
}

void TGIFGlobalColorMap::CountUsage(std::vector<TUsageCount>& usage) {
  // The counts are reset to EntryCount slots first, and each global frame then adds its pixels to
  // the same vector, so the result sums over all those frames.
  ResetUsage(usage, EntryCount);
  ForEachGlobalFrame(*this, [&](TGIFSubImage& frame) { CountFramePixels(frame, usage); });
}

void TGIFGlobalColorMap::RemapPixels(const std::vector<uint8_t>& old_to_new) {
  ForEachGlobalFrame(*this, [&](TGIFSubImage& frame) { RemapFramePixels(frame, old_to_new); });
}

bool TGIFGlobalColorMap::SortByUsage() {
  const TGIFImage* image = OwnerHeader ? OwnerHeader->OwnerImage : nullptr;
  // With no image, or an image without frames, there is no usage to sort by, so nothing is sorted.
  if (!image || image->FrameCount() == 0) return false;
  return SortEntriesByUsage();
}

}  // namespace kestrune
