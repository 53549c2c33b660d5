// SPDX-License-Identifier: MIT
#include "gif/GIFColorQuantizer.h"

#include <vector>

#include "gif/GIFException.h"
#include "gif/GIFMessages.h"
#include "gif/GIFSystemPalettes.h"

namespace kestrune {

TColorQuantizer::TColorQuantizer(int max_leaves, int depth_bits)
    : max_leaves_(max_leaves), depth_bits_(depth_bits) {}

TColorQuantizer::~TColorQuantizer() {
  // Children go depth-first; the tree is at most 9 levels deep, so plain recursion is fine.
  root_.reset();
}

std::unique_ptr<TOctreeNode> TColorQuantizer::NewNode(int level) {
  auto node = std::make_unique<TOctreeNode>();
  // Nodes at depth_bits are leaves and are counted. Shallower nodes are pushed on the front of
  // their level's reducible list, so each list runs newest first.
  if (level == depth_bits_) {
    node->IsLeafNode = true;
    ++leaf_total_;
  } else {
    node->NextReducible = reducible_lists_[static_cast<size_t>(level)];
    reducible_lists_[static_cast<size_t>(level)] = node.get();
  }
  return node;
}

void TColorQuantizer::AddPixel(std::unique_ptr<TOctreeNode>& slot, uint8_t red, uint8_t green,
                               uint8_t blue, int level) {
  // The descent is a loop rather than recursion, and it creates each missing node on the way down.
  std::unique_ptr<TOctreeNode>* at = &slot;
  for (;; ++level) {
    if (!*at) *at = NewNode(level);
    TOctreeNode& node = **at;
    // After a merge a leaf can sit above depth_bits; later pixels that reach it stop there and add
    // to its sums.
    if (node.IsLeafNode) {
      ++node.PixelTotal;
      node.RedTotal += red;
      node.GreenTotal += green;
      node.BlueTotal += blue;
      return;
    }
    // Level 0 uses bit 7. For example, red 200 (bit 7 set), green 0 and blue 255 give child 1 << 2
    // | 0 | 1 = 5.
    const int shift = 7 - level;
    const int child =
        ((red >> shift) & 1) << 2 | ((green >> shift) & 1) << 1 | ((blue >> shift) & 1);
    at = &node.Children[static_cast<size_t>(child)];
  }
}

void TColorQuantizer::MergeDeepest() {
  int level = depth_bits_ - 1;
  while (level > 0 && !reducible_lists_[static_cast<size_t>(level)]) --level;
  TOctreeNode* node = reducible_lists_[static_cast<size_t>(level)];
  if (!node) return;  // only the root is left and it is a leaf already
  reducible_lists_[static_cast<size_t>(level)] = node->NextReducible;
  node->NextReducible = nullptr;

  int folded = 0;
  int64_t red = 0, green = 0, blue = 0;
  for (auto& child : node->Children) {
    if (!child) continue;
    node->PixelTotal += child->PixelTotal;
    red += child->RedTotal;
    green += child->GreenTotal;
    blue += child->BlueTotal;
    child.reset();
    ++folded;
  }
  node->RedTotal = red;
  node->GreenTotal = green;
  node->BlueTotal = blue;
  node->IsLeafNode = true;
  // The folded children are all leaves, because any inner child would sit on a deeper, non-empty
  // list. The node turns into one leaf in their place, so 3 folded children lower the total by 2.
  leaf_total_ -= folded - 1;
}

void TColorQuantizer::AddColor(uint8_t red, uint8_t green, uint8_t blue) {
  AddPixel(root_, red, green, blue, 0);
  while (leaf_total_ > max_leaves_) MergeDeepest();
}

bool TColorQuantizer::FeedBitmap(const TBitmap& bitmap24) {
  for (int y = 0; y < bitmap24.Height(); ++y) {
    const uint8_t* row = bitmap24.ScanLine(y);
    // Rows hold blue, green, red, so row[2] is red.
    for (int x = 0; x < bitmap24.Width(); ++x, row += 3) AddColor(row[2], row[1], row[0]);
  }
  return true;
}

namespace {

void Emit(const TOctreeNode& node, TRGBQuad* table, int& count) {
  if (node.IsLeafNode) {
    // Writing stops after 256 entries, the size `table` must have.
    if (count >= 256) return;
    TRGBQuad& out = table[count++];
    if (node.PixelTotal > 0) {
      // The averages are truncated. A leaf with no pixels yields black.
      out.rgbBlue = static_cast<uint8_t>(node.BlueTotal / node.PixelTotal);
      out.rgbGreen = static_cast<uint8_t>(node.GreenTotal / node.PixelTotal);
      out.rgbRed = static_cast<uint8_t>(node.RedTotal / node.PixelTotal);
    } else {
      out = {};
    }
    out.rgbReserved = 0;
    return;
  }
  for (const auto& child : node.Children)
    if (child) Emit(*child, table, count);
}

}  // namespace

int TColorQuantizer::EmitColors(TRGBQuad* table) const {
  int count = 0;
  if (root_) Emit(*root_, table, count);
  return count;
}

TPaletteHandle CreateQuantizedPalette(const TBitmap& bitmap24, int color_count, int depth_bits,
                                      bool system_colors) {
  // The range 1..256 matches the 256-entry limit of a palette.
  if (color_count < 1 || color_count > 256) RaiseGifError(gif::kInvalidReductionBitCountText);
  int n = color_count;
  int offset = 0;
  int total = color_count;
  TPaletteHandle system;
  if (system_colors) {
    system = CreateSystemPalette20();
    // With system colours, 236 quantized entries fill slots 10..245, between system entries 0..9
    // and 10..19 placed at 0..9 and 246..255.
    n = 236;
    total = 256;
    offset = 10;
  }
  // Entries without a leaf (the picture has fewer colours than the budget) stay black.
  std::vector<TPaletteEntry> entries(static_cast<size_t>(total));
  if (system) {
    for (int i = 0; i < 10; ++i) {
      entries[static_cast<size_t>(i)] = system->Entry(i);
      entries[static_cast<size_t>(246 + i)] = system->Entry(10 + i);
    }
  }
  // The table is zeroed, so any slot the tree has no leaf for comes out black.
  TRGBQuad table[256] = {};
  {
    // The quantizer lives in this inner scope, so the tree is freed before the palette is built.
    TColorQuantizer quantizer(n, depth_bits);
    quantizer.FeedBitmap(bitmap24);
    quantizer.EmitColors(table);
  }
  // n entries are copied whatever the leaf count, which is why zeroed slots turn into black
  // entries.
  for (int i = 0; i < n; ++i) {
    const TRGBQuad& c = table[i];
    entries[static_cast<size_t>(offset + i)] = {c.rgbRed, c.rgbGreen, c.rgbBlue, 0};
  }
  return CreatePalette(std::move(entries));
}

TPaletteHandle CreateBitmapOptimizedPalette(TBitmap& bitmap, int color_count, int depth_bits,
                                            bool system_colors) {
  // The conversion changes the caller's bitmap, so the quantizer can read 3-byte pixels.
  bitmap.SetPixelFormat(TPixelFormat::pf24bit);
  return CreateQuantizedPalette(bitmap, color_count, depth_bits, system_colors);
}

}  // namespace kestrune
