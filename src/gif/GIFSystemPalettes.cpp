// SPDX-License-Identifier: MIT
#include "gif/GIFSystemPalettes.h"

#include <array>
#include <cstdint>
#include <vector>

namespace kestrune {

namespace {

struct Rgb {
  uint8_t r, g, b;
};

// The static colours of a 256-colour display, as every paletted screen reserves them.
constexpr std::array<Rgb, 20> kSystemColors = {{
    {0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128},
    {128, 0, 128},   {0, 128, 128},   {192, 192, 192}, {192, 220, 192}, {166, 202, 240},
    {255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0},
    {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255},
}};

// The halftone palette's own entries after the first 10 system colours: dark greys that the
// cube lacks, and a few tints.
constexpr std::array<Rgb, 19> kHalftoneExtras = {{
    {4, 4, 4},       {8, 8, 8},       {12, 12, 12},    {17, 17, 17},    {22, 22, 22},
    {28, 28, 28},    {34, 34, 34},    {41, 41, 41},    {85, 85, 85},    {77, 77, 77},
    {66, 66, 66},    {57, 57, 57},    {255, 124, 128}, {255, 80, 80},   {214, 0, 147},
    {204, 236, 255}, {239, 214, 198}, {231, 231, 214}, {173, 169, 144},
}};

// Greys that fill the halftone palette up to 256 entries after the cube.
constexpr std::array<uint8_t, 9> kHalftoneGreys = {95, 119, 134, 150, 178, 203, 215, 221, 227};

TPaletteEntry Entry(Rgb c, uint8_t flags = 0) {
  return {c.r, c.g, c.b, flags};
}

TPaletteEntry Grey(int level, uint8_t flags) {
  const auto v = static_cast<uint8_t>(level);
  return {v, v, v, flags};
}

bool IsSystemCorner(int r, int g, int b) {
  // The eight cube corners (every channel 0 or 255) are system colours already.
  auto edge = [](int v) { return v == 0 || v == 5; };
  return edge(r) && edge(g) && edge(b);
}

}  // namespace

TPaletteHandle CreateSystemPalette20() {
  std::vector<TPaletteEntry> entries;
  entries.reserve(kSystemColors.size());
  for (Rgb c : kSystemColors) entries.push_back(Entry(c));
  return CreatePalette(std::move(entries));
}

TPaletteHandle CreateScreenHalftonePalette() {
  std::vector<TPaletteEntry> entries;
  entries.reserve(256);
  for (int i = 0; i < 10; ++i) entries.push_back(Entry(kSystemColors[static_cast<size_t>(i)]));
  for (Rgb c : kHalftoneExtras) entries.push_back(Entry(c));
  // Red varies fastest, then green, then blue.
  for (int b = 0; b < 6; ++b)
    for (int g = 0; g < 6; ++g)
      for (int r = 0; r < 6; ++r)
        if (!IsSystemCorner(r, g, b))
          entries.push_back(Entry({static_cast<uint8_t>(51 * r), static_cast<uint8_t>(51 * g),
                                   static_cast<uint8_t>(51 * b)}));
  for (uint8_t v : kHalftoneGreys) entries.push_back(Grey(v, 0));
  for (int i = 10; i < 20; ++i) entries.push_back(Entry(kSystemColors[static_cast<size_t>(i)]));
  return CreatePalette(std::move(entries));
}

TPaletteHandle CreateFourGreyPalette() {
  return CreatePalette({Grey(0, kPaletteNoCollapse), Grey(128, kPaletteNoCollapse),
                        Grey(192, kPaletteNoCollapse), Grey(255, kPaletteNoCollapse)});
}

TPaletteHandle CreateBlackWhitePalette() {
  return CreatePalette({Grey(0, kPaletteNoCollapse), Grey(255, kPaletteNoCollapse)});
}

TPaletteHandle CreateGreyRampPalette() {
  std::vector<TPaletteEntry> entries;
  entries.reserve(256);
  for (int i = 0; i < 256; ++i) entries.push_back(Grey(i, kPaletteNoCollapse));
  return CreatePalette(std::move(entries));
}

}  // namespace kestrune
