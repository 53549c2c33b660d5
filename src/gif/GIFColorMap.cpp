#include "gif/GIFColorMap.h"

#include <algorithm>
#include <cstring>

#include "gif/GIFException.h"
#include "gif/GIFHeader.h"
#include "gif/GIFImage.h"
#include "gif/GIFMessages.h"
#include "gif/GIFStreamIO.h"
#include "gif/GIFSubImage.h"

namespace kestrune {

namespace {
constexpr int kMaxColors = 256;
}

void TGIFColorMap::Reset() {
  Entries.reset();
  EntryCount = 0;
  EntryCapacity = 0;
  IsSorted = false;
}

void TGIFColorMap::ReadEntries(TStream& stream, int count) {
  Reset();
  GrowTo(count);
  ReadExact(stream, Entries.get(), static_cast<size_t>(count) * sizeof(TGIFColor));
  EntryCount = count;
}

void TGIFColorMap::GrowTo(int n) {
  if (n < EntryCapacity) return;
  int capacity = n <= 16 ? 16 : (n + 31) / 32 * 32;
  capacity = std::min(capacity, kMaxColors);
  if (capacity <= EntryCapacity) return;
  auto grown = std::make_unique<TGIFColor[]>(static_cast<size_t>(capacity));
  if (Entries) std::copy_n(Entries.get(), EntryCapacity, grown.get());
  Entries = std::move(grown);
  EntryCapacity = capacity;
}

int TGIFColorMap::LookupIndex(TColor color) const {
  const TGIFColor wanted = ColorToRGB(color);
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
  return index >= 0 ? index : AppendColor(color);
}

void TGIFColorMap::RemoveAt(int index) {
  if (index < 0 || index >= EntryCount) RaiseGifError(gif::kInvalidColorIndexText);
  std::copy(Entries.get() + index + 1, Entries.get() + EntryCount, Entries.get() + index);
  --EntryCount;
  IsSorted = false;
  EntriesChanged();
}

TColor TGIFColorMap::ColorAt(int index) {
  if (index < 0 || index >= EntryCount) {
    ReportWarning(gif::kWarningSeverity, gif::kInvalidColorIndexText);
    if (EntryCount == 0) RaiseGifError(gif::kColorTableEmptyText);
    index = 0;
  }
  const TGIFColor& c = Entries[static_cast<size_t>(index)];
  return RGBToColor(c.Red, c.Green, c.Blue);
}

int TGIFColorMap::ColorBits() const {
  return BitsForColors(EntryCount);
}

void TGIFColorMap::CopyContent(const TGIFColorMap& source) {
  if (&source != this) {
    Entries.reset();
    if (source.Entries && source.EntryCapacity > 0) {
      Entries = std::make_unique<TGIFColor[]>(static_cast<size_t>(source.EntryCapacity));
      std::copy_n(source.Entries.get(), source.EntryCapacity, Entries.get());
    }
    EntryCount = source.EntryCount;
    EntryCapacity = source.EntryCapacity;
    IsSorted = source.IsSorted;
  }
  EntriesChanged();
}

void TGIFGlobalColorMap::ReportWarning(int severity, const std::string& message) {
  TGIFImage* image = OwnerHeader ? OwnerHeader->OwnerImage : nullptr;
  if (image) image->NotifyWarning(this, severity, message);
}

void TGIFGlobalColorMap::EntriesChanged() {
  TGIFImage* image = OwnerHeader ? OwnerHeader->OwnerImage : nullptr;
  if (image) image->SetPaletteToNone();
}

void TGIFLocalColorMap::ReportWarning(int severity, const std::string& message) {
  TGIFImage* image = OwnerFrame ? OwnerFrame->OwnerImage : nullptr;
  if (image) image->NotifyWarning(this, severity, message);
}

void TGIFLocalColorMap::EntriesChanged() {
  if (OwnerFrame) OwnerFrame->SetPaletteToNone();
}

}  // namespace kestrune
