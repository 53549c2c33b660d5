// Sorting a colour table by use: the most used colour first, the pixels that use the table
// rewritten to match, unused colours dropped, and the table marked sorted. The local table
// covers the pixels of its own frame; the global table those of every frame whose effective
// table it is.
#include <array>
#include <utility>

#include "gif/GIFImage.h"

namespace kestrune {

namespace {

// Descending by use count; equal counts end in the order this procedure leaves them, which
// is part of the result (it fixes the new index of each colour).
void QuickSortByCount(std::vector<TUsageCount>& records, int left, int right) {
  for (;;) {
    int i = left;
    int j = right;
    const int pivot = records[static_cast<size_t>((left + right) / 2)].Count;
    do {
      while (records[static_cast<size_t>(i)].Count > pivot) ++i;
      while (records[static_cast<size_t>(j)].Count < pivot) --j;
      if (i <= j) {
        std::swap(records[static_cast<size_t>(i)], records[static_cast<size_t>(j)]);
        ++i;
        --j;
      }
    } while (i <= j);
    if (left < j) QuickSortByCount(records, left, j);
    left = i;
    if (i >= right) return;
  }
}

// The frames whose pixels index the global table.
template <typename Visit>
void ForEachGlobalFrame(TGIFGlobalColorMap& map, Visit visit) {
  TGIFImage* image = map.OwnerHeader ? map.OwnerHeader->OwnerImage : nullptr;
  if (!image) return;
  for (int i = 0; i < image->FrameCount(); ++i) {
    TGIFSubImage* frame = image->Frame(i);
    if (frame->EffectiveColorMap() == &map) visit(*frame);
  }
}

void CountFrame(const TGIFSubImage& frame, std::vector<TUsageCount>& usage) {
  if (!frame.Raster) return;
  const uint8_t* pixel = frame.Raster.get();
  const uint8_t* end = pixel + frame.RasterSize;
  for (; pixel != end; ++pixel) ++usage[*pixel].Count;
}

void RemapFrame(TGIFSubImage& frame, const std::vector<uint8_t>& old_to_new) {
  if (frame.Raster) {
    uint8_t* pixel = frame.Raster.get();
    uint8_t* end = pixel + frame.RasterSize;
    for (; pixel != end; ++pixel) *pixel = old_to_new[*pixel];
  }
  if (frame.HasTransparency && frame.ControlExtension)
    frame.ControlExtension->SetTransparentIndex(
        old_to_new[frame.ControlExtension->TransparentIndex()]);
}

void ResetUsage(std::vector<TUsageCount>& usage, int entry_count) {
  usage.assign(256, TUsageCount{});
  for (int i = 0; i < entry_count; ++i) usage[static_cast<size_t>(i)] = {0, i};
}

bool SortTableByUsage(TGIFColorMap& map) {
  const int count = map.EntryCount;
  if (count <= 1) return false;
  map.IsSorted = true;
  std::vector<TUsageCount> usage;
  map.CountUsage(usage);
  QuickSortByCount(usage, 0, count - 1);

  bool in_order = true;
  for (int k = 0; k < count && in_order; ++k) in_order = usage[static_cast<size_t>(k)].Index == k;
  if (in_order) return true;

  // Indexes past the table have no new place: they are left as they are.
  std::vector<uint8_t> old_to_new(256);
  for (int i = 0; i < 256; ++i) old_to_new[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
  for (int k = 0; k < count; ++k)
    old_to_new[static_cast<size_t>(usage[static_cast<size_t>(k)].Index)] = static_cast<uint8_t>(k);
  map.RemapPixels(old_to_new);

  const std::vector<TGIFColor> old(map.Entries.get(), map.Entries.get() + count);
  for (int i = 0; i < count; ++i)
    map.Entries[old_to_new[static_cast<size_t>(i)]] = old[static_cast<size_t>(i)];

  int used = count;
  for (int k = 0; k < count; ++k) {
    if (usage[static_cast<size_t>(k)].Count == 0) {
      used = k;
      break;
    }
  }
  map.EntryCount = used;
  map.EntriesChanged();
  return true;
}

}  // namespace

void TGIFGlobalColorMap::CountUsage(std::vector<TUsageCount>& usage) {
  ResetUsage(usage, EntryCount);
  ForEachGlobalFrame(*this, [&](TGIFSubImage& frame) { CountFrame(frame, usage); });
}

void TGIFGlobalColorMap::RemapPixels(const std::vector<uint8_t>& old_to_new) {
  ForEachGlobalFrame(*this, [&](TGIFSubImage& frame) { RemapFrame(frame, old_to_new); });
}

bool TGIFGlobalColorMap::SortByUsage() {
  const TGIFImage* image = OwnerHeader ? OwnerHeader->OwnerImage : nullptr;
  if (!image || image->FrameCount() == 0) return false;
  return SortTableByUsage(*this);
}

void TGIFLocalColorMap::CountUsage(std::vector<TUsageCount>& usage) {
  ResetUsage(usage, EntryCount);
  if (OwnerFrame) CountFrame(*OwnerFrame, usage);
}

void TGIFLocalColorMap::RemapPixels(const std::vector<uint8_t>& old_to_new) {
  if (OwnerFrame) RemapFrame(*OwnerFrame, old_to_new);
}

bool TGIFLocalColorMap::SortByUsage() {
  return SortTableByUsage(*this);
}

}  // namespace kestrune
