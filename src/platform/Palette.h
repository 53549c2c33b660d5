// SPDX-License-Identifier: MIT
// Palette handles: a logical palette of up to 256 colours, as the bitmap form, the JPEG
// decoder's 8-bit output and the GIF codec exchange them. A "palette handle" is a
// std::unique_ptr<TPalette> where it is owned and a plain `const TPalette*` where it is only
// borrowed; a null pointer is "no palette".
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace kestrune {

struct TPaletteEntry {
  uint8_t peRed = 0;
  uint8_t peGreen = 0;
  uint8_t peBlue = 0;
  uint8_t peFlags = 0;
  friend bool operator==(const TPaletteEntry&, const TPaletteEntry&) = default;
};

class TPalette {
 public:
  TPalette() = default;
  explicit TPalette(std::vector<TPaletteEntry> entries) : entries_(std::move(entries)) {}

  int Count() const { return static_cast<int>(entries_.size()); }
  const std::vector<TPaletteEntry>& Entries() const { return entries_; }
  const TPaletteEntry& Entry(int index) const { return entries_[static_cast<size_t>(index)]; }
  // Copies up to `count` entries from `start` into `out`; returns how many were copied.
  int GetPaletteEntries(int start, int count, TPaletteEntry* out) const;

 private:
  std::vector<TPaletteEntry> entries_;
};

using TPaletteHandle = std::unique_ptr<TPalette>;

inline TPaletteHandle CreatePalette(std::vector<TPaletteEntry> entries) {
  return std::make_unique<TPalette>(std::move(entries));
}

}  // namespace kestrune
