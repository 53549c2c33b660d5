// SPDX-License-Identifier: MIT
#include "gif/GIFColorMap.h"
#include "platform/Warnings.h"

#include <algorithm>
#include <cstring>

#include "gif/GIFImage.h"
#include "gif/GIFSystemPalettes.h"

namespace kestrune {

namespace {

// The cap on entries for both growth and loading, as a GIF colour table holds at most 256 colours.
constexpr int kMaxColors = 256;

// Descending by use count; equal counts end in the order this procedure leaves them, which
// is part of the result (it fixes the new index of each colour).
void QuickSortByCount(std::vector<TUsageCount>& records, int left, int right) {
  // The left part is sorted by recursion and the right part by the next pass of this loop, which
  // starts from left = i.
  for (;;) {
    int i = left;
    int j = right;
    // The pivot is the count of the middle record. Records equal to it can land on either side,
    // which decides the order of equal counts.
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
    // The loop ends once the right part holds at most one record.
    if (i >= right) return;
  }
}

}  // namespace

void TGIFColorMap::Reset() {
  // Capacity is also set to 0 here, so the next GrowTo allocates fresh storage.
  Entries.reset();
  EntryCount = 0;
  EntryCapacity = 0;
  IsSorted = false;
}

void TGIFColorMap::ReadEntries(TStream& stream, int count) {
  Reset();
  GrowTo(count);
  // TGIFColor is exactly 3 packed bytes, so the triples are read straight into the entries.
  // EntryCount is set only after a full read, so a short stream leaves an empty table.
  ReadExact(stream, Entries.get(), static_cast<size_t>(count) * sizeof(TGIFColor));
  EntryCount = count;
}

void TGIFColorMap::GrowTo(int n) {
  if (n < EntryCapacity) return;
  // For example, n = 17 gives 32, n = 200 gives 224 and n = 250 gives 256; n = 300 gives 320,
  // which is then clipped.
  int capacity = n <= 16 ? 16 : (n + 31) / 32 * 32;
  capacity = std::min(capacity, kMaxColors);
  // When the clip leaves no room to grow (n above 256), nothing changes.
  if (capacity <= EntryCapacity) return;
  auto grown = std::make_unique<TGIFColor[]>(static_cast<size_t>(capacity));
  // The whole old capacity is carried over; the slots past it start black because the new array is
  // value-initialized.
  if (Entries) std::copy_n(Entries.get(), EntryCapacity, grown.get());
  Entries = std::move(grown);
  EntryCapacity = capacity;
}

int TGIFColorMap::LookupIndex(TColor color) const {
  const TGIFColor wanted = ColorToRGB(color);
  // A sorted table has its most used colour first, so the first match is taken. An unsorted table
  // returns the latest appended duplicate.
  if (IsSorted) {
    for (int i = 0; i < EntryCount; ++i)
      if (Entries[static_cast<size_t>(i)] == wanted) return i;
  } else {
    for (int i = EntryCount - 1; i >= 0; --i)
      if (Entries[static_cast<size_t>(i)] == wanted) return i;
  }
  return -1;
}

int TGIFColorMap::AppendColor(TColor color) {
  // The 256-entry limit is checked before growing, because GrowTo cannot pass 256.
  if (EntryCount >= kMaxColors) RaiseGifError(gif::kColorTableOverflowText);
  if (EntryCount >= EntryCapacity) GrowTo(EntryCount + 1);
  Entries[static_cast<size_t>(EntryCount)] = ColorToRGB(color);
  int index = EntryCount++;
  IsSorted = false;
  EntriesChanged();
  return index;
}

int TGIFColorMap::AppendUnique(TColor color) {
  int index = LookupIndex(color);
  // An existing match is reused, so the same colour is not added twice.
  return index >= 0 ? index : AppendColor(color);
}

void TGIFColorMap::RemoveAt(int index) {
  if (index < 0 || index >= EntryCount) RaiseGifError(gif::kInvalidColorIndexText);
  // Every entry after `index` moves down by one place; the capacity stays the same.
  std::copy(Entries.get() + index + 1, Entries.get() + EntryCount, Entries.get() + index);
  --EntryCount;
  IsSorted = false;
  EntriesChanged();
}

TColor TGIFColorMap::ColorAt(int index) {
  if (index < 0 || index >= EntryCount) {
    ReportWarning(kWarningSeverity, gif::kInvalidColorIndexText);
    // An out-of-range index falls back to entry 0 after the warning, which is impossible only when
    // the table is empty.
    if (EntryCount == 0) RaiseGifError(gif::kColorTableEmptyText);
    index = 0;
  }
  const TGIFColor& c = Entries[static_cast<size_t>(index)];
  return RGBToColor(c.Red, c.Green, c.Blue);
}

void TGIFColorMap::WriteEntries(TStream& stream) {
  if (EntryCount == 0) return;
  stream.WriteBuffer(Entries.get(), static_cast<size_t>(EntryCount) * 3);
  // Pads up to 1 << ColorBits() entries. For example, 5 entries padded to 8 add 3 black triples, 9
  // bytes.
  const int padding = (1 << ColorBits()) - EntryCount;
  if (padding > 0) {
    // 768 zero bytes cover any padding, since a table is at most 256 entries.
    const uint8_t black[3 * 256] = {};
    stream.WriteBuffer(black, static_cast<size_t>(padding) * 3);
  }
}

int TGIFColorMap::ColorBits() const {
  return BitsForColors(EntryCount);
}

void TGIFColorMap::CopyContent(const TGIFColorMap& source) {
  // Copying a map onto itself skips the copy but still signals EntriesChanged.
  if (&source != this) {
    Entries.reset();
    if (source.Entries && source.EntryCapacity > 0) {
      Entries = std::make_unique<TGIFColor[]>(static_cast<size_t>(source.EntryCapacity));
      // The source's full capacity is copied, not just its used entries.
      std::copy_n(source.Entries.get(), source.EntryCapacity, Entries.get());
    }
    EntryCount = source.EntryCount;
    EntryCapacity = source.EntryCapacity;
    IsSorted = source.IsSorted;
  }
  EntriesChanged();
}

void TGIFColorMap::LoadFromPalette(const TPalette* palette) {
  Reset();
  // Palette entries past 256 are dropped.
  const int count = palette ? std::min(palette->Count(), kMaxColors) : 0;
  if (count == 0) return;
  GrowTo(count);
  for (int i = 0; i < count; ++i) {
    const TPaletteEntry& e = palette->Entry(i);
    Entries[static_cast<size_t>(i)] = {e.peRed, e.peGreen, e.peBlue};
  }
  EntryCount = count;
  EntriesChanged();
}

void TGIFColorMap::LoadFromColorTable(const TRGBQuad* table, int count) {
  Reset();
  count = std::min(count, kMaxColors);
  if (count <= 0) return;
  GrowTo(count);
  for (int i = 0; i < count; ++i)
    Entries[static_cast<size_t>(i)] = {table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue};
  EntryCount = count;
  EntriesChanged();
}

TPaletteHandle TGIFColorMap::CreatePaletteHandle() const {
  if (EntryCount == 0) return nullptr;
  std::vector<TPaletteEntry> entries;
  entries.reserve(static_cast<size_t>(EntryCount));
  for (int i = 0; i < EntryCount; ++i) {
    const TGIFColor& c = Entry(i);
    entries.push_back({c.Red, c.Green, c.Blue, kPaletteNoCollapse});
  }
  return CreatePalette(std::move(entries));
}

// Sorting by use.

void TGIFColorMap::ResetUsage(std::vector<TUsageCount>& usage, int entry_count) {
  // One record is kept for each of the 256 byte values, so a pixel whose index lies past the table
  // still counts without going out of range. Records past entry_count start as {0, 0}.
  usage.assign(256, TUsageCount{});
  for (int i = 0; i < entry_count; ++i) usage[static_cast<size_t>(i)] = {0, i};
}

void TGIFColorMap::CountFramePixels(const TGIFSubImage& frame, std::vector<TUsageCount>& usage) {
  if (!frame.Raster) return;
  const uint8_t* pixel = frame.Raster.get();
  const uint8_t* end = pixel + frame.RasterSize;
  // Each raster byte is one pixel's index; usage has 256 records, so any byte is a valid slot.
  for (; pixel != end; ++pixel) ++usage[*pixel].Count;
}

void TGIFColorMap::RemapFramePixels(TGIFSubImage& frame, const std::vector<uint8_t>& old_to_new) {
  if (frame.Raster) {
    uint8_t* pixel = frame.Raster.get();
    uint8_t* end = pixel + frame.RasterSize;
    for (; pixel != end; ++pixel) *pixel = old_to_new[*pixel];
  }
  // The transparent index is renamed with the pixels; otherwise it would point at a different
  // colour after the move.
  if (frame.HasTransparency && frame.ControlExtension)
    frame.ControlExtension->SetTransparentIndex(
        old_to_new[frame.ControlExtension->TransparentIndex()]);
}

bool TGIFColorMap::SortEntriesByUsage() {
  const int count = EntryCount;
  // For 0 or 1 entries the call returns false and IsSorted is left as it was.
  if (count <= 1) return false;
  // The table is marked sorted before the in-order check, so a table already in order is also
  // flagged sorted.
  IsSorted = true;
  std::vector<TUsageCount> usage;
  CountUsage(usage);
  // Only the records of real entries are ordered; records for indexes past the table keep their
  // places.
  QuickSortByCount(usage, 0, count - 1);

  bool in_order = true;
  // If the sort leaves each record at its own index, nothing moves.
  for (int k = 0; k < count && in_order; ++k) in_order = usage[static_cast<size_t>(k)].Index == k;
  if (in_order) return true;

  // Indexes past the table have no new place: they are left as they are.
  std::vector<uint8_t> old_to_new(256);
  for (int i = 0; i < 256; ++i) old_to_new[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
  for (int k = 0; k < count; ++k)
    old_to_new[static_cast<size_t>(usage[static_cast<size_t>(k)].Index)] = static_cast<uint8_t>(k);
  RemapPixels(old_to_new);

  // The old entries are copied first, because writing them in place through the permutation would
  // overwrite entries not yet moved.
  const std::vector<TGIFColor> old(Entries.get(), Entries.get() + count);
  for (int i = 0; i < count; ++i)
    Entries[old_to_new[static_cast<size_t>(i)]] = old[static_cast<size_t>(i)];

  int used = count;
  // Counts are descending, so the first zero marks where the unused tail begins; in the example
  // above used becomes 2. Only EntryCount shrinks, and the storage is kept.
  for (int k = 0; k < count; ++k) {
    if (usage[static_cast<size_t>(k)].Count == 0) {
      used = k;
      break;
    }
  }
  EntryCount = used;
  EntriesChanged();
  return true;
}

}  // namespace kestrune
