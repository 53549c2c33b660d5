// SPDX-License-Identifier: MIT
// TGIFColorMap: a colour table, the base of the global one (TGIFGlobalColorMap, owned by
// the header) and a frame's local one (TGIFLocalColorMap). Entries are RGB triples in the
// order red, green, blue, exactly as in a GIF colour table.
//
//   map.AppendUnique(RGBToColor(255, 0, 0));  // index of red, added if missing
//   TColor c = map.ColorAt(3);                 // warns and uses entry 0 when out of range
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gif/GIFSettings.h"
#include "picture/Bitmap.h"
#include "platform/Palette.h"
#include "platform/Streams.h"

namespace kestrune {

class TGIFHeader;
class TGIFSubImage;

struct TGIFColor {
  uint8_t Red = 0;
  uint8_t Green = 0;
  uint8_t Blue = 0;
  friend bool operator==(const TGIFColor&, const TGIFColor&) = default;
};
static_assert(sizeof(TGIFColor) == 3);

inline TGIFColor ColorToRGB(TColor color) {
  return {static_cast<uint8_t>(color), static_cast<uint8_t>(color >> 8),
          static_cast<uint8_t>(color >> 16)};
}

// One record of a usage count: how often colour Index is used.
struct TUsageCount {
  int Count = 0;
  int Index = 0;
};

class TGIFColorMap {
 public:
  TGIFColorMap() = default;
  virtual ~TGIFColorMap() = default;
  TGIFColorMap(const TGIFColorMap&) = delete;
  TGIFColorMap& operator=(const TGIFColorMap&) = delete;

  virtual void ReportWarning(int severity, const std::string& message) = 0;
  // Usage counts of entries 0..EntryCount-1 over the pixels that use this table.
  virtual void CountUsage(std::vector<TUsageCount>& usage) = 0;
  // Rewrites those pixels (and transparent indices) through an old-to-new index table.
  virtual void RemapPixels(const std::vector<uint8_t>& old_to_new) = 0;
  // Orders the entries by decreasing use, dropping unused ones; true when marked sorted.
  virtual bool SortByUsage() = 0;
  // The entries changed: drop palettes and renderings built from them.
  virtual void EntriesChanged() = 0;

  void Reset();
  // Resets, then reads `count` triples (GIFException "Premature end of data" when short).
  void ReadEntries(TStream& stream, int count);
  // Writes the entries, then black triples up to the next power of two (at least 2
  // entries); nothing for an empty table. Checked writes (EWriteError when short).
  void WriteEntries(TStream& stream);
  // Makes room for n entries: capacity 16 for n <= 16, else a multiple of 32, at most 256.
  void GrowTo(int n);
  // Index of the colour (all three channels): first match when sorted, else last; -1.
  int LookupIndex(TColor color) const;
  int AppendColor(TColor color);
  int AppendUnique(TColor color);
  void RemoveAt(int index);
  TColor ColorAt(int index);
  int ColorBits() const;
  void CopyContent(const TGIFColorMap& source);
  // Replace the entries: from up to 256 palette entries (none: empty), or from `count`
  // four-byte table entries held blue, green, red, reserved.
  void LoadFromPalette(const TPalette* palette);
  void LoadFromColorTable(const TRGBQuad* table, int count);

  // A new palette of the entries (no-collapse flag on each), or null for an empty map.
  TPaletteHandle CreatePaletteHandle() const;

  const TGIFColor& Entry(int index) const { return Entries[static_cast<size_t>(index)]; }

  std::unique_ptr<TGIFColor[]> Entries;
  int32_t EntryCount = 0;
  int32_t EntryCapacity = 0;
  bool IsSorted = false;

 protected:
  // What SortByUsage does for either table, through CountUsage and RemapPixels: entries by
  // decreasing use, pixels rewritten to match, unused entries dropped, marked sorted. False
  // for a table of fewer than 2 entries.
  bool SortEntriesByUsage();
  // Usage records for 256 indexes, record i = {0, i}.
  static void ResetUsage(std::vector<TUsageCount>& usage, int entry_count);
  // Adds the frame's pixels to the counts / rewrites them (and its transparent index).
  static void CountFramePixels(const TGIFSubImage& frame, std::vector<TUsageCount>& usage);
  static void RemapFramePixels(TGIFSubImage& frame, const std::vector<uint8_t>& old_to_new);
};

}  // namespace kestrune
