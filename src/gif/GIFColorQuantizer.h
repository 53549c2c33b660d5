// SPDX-License-Identifier: MIT
// The octree colour quantizer: builds a palette from a picture's own colours.
//
// Every pixel walks down a tree of depth DepthBits, one bit of red, green and blue per level.
// Whenever the tree holds more leaves than the budget, the newest inner node of the deepest
// level that has one is folded into a leaf holding the sum of its children. The leaves'
// average colours, in tree order, form the palette.
//
//   TPaletteHandle palette = CreateBitmapOptimizedPalette(bitmap, 256, 8, false);
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "picture/Bitmap.h"
#include "platform/Palette.h"

namespace kestrune {

// Colour sums are 64-bit: a leaf of a large picture sums more than 2^31 / 255 = 8.4 million
// pixel values.
struct TOctreeNode {
  bool IsLeafNode = false;
  int64_t PixelTotal = 0;
  int64_t RedTotal = 0;
  int64_t GreenTotal = 0;
  int64_t BlueTotal = 0;
  TOctreeNode* NextReducible = nullptr;  // next inner node of the same level, newest first
  // Child i holds colours whose bits at this level are red = bit 2 of i, green = bit 1,
  // blue = bit 0.
  std::array<std::unique_ptr<TOctreeNode>, 8> Children;
};

class TColorQuantizer {
 public:
  TColorQuantizer(int max_leaves, int depth_bits);
  ~TColorQuantizer();
  TColorQuantizer(const TColorQuantizer&) = delete;
  TColorQuantizer& operator=(const TColorQuantizer&) = delete;

  // Adds every pixel of a 24-bit bitmap (rows from the top, pixels from the left), keeping
  // the leaves within budget after each one.
  bool FeedBitmap(const TBitmap& bitmap24);
  // Adds one colour, then folds while the tree holds too many leaves.
  void AddColor(uint8_t red, uint8_t green, uint8_t blue);
  // Fills `table` from the start with one entry per leaf (blue, green, red, 0), averages
  // truncated, in tree order; returns the number of leaves written (at most 256).
  int EmitColors(TRGBQuad* table) const;

  int LeafTotal() const { return leaf_total_; }

 private:
  std::unique_ptr<TOctreeNode> NewNode(int level);
  void AddPixel(std::unique_ptr<TOctreeNode>& slot, uint8_t red, uint8_t green, uint8_t blue,
                int level);
  void MergeDeepest();

  std::unique_ptr<TOctreeNode> root_;
  int leaf_total_ = 0;
  std::array<TOctreeNode*, 8> reducible_lists_{};  // per level, newest first
  int max_leaves_;
  int depth_bits_;
};

// A palette of `color_count` entries (1 to 256) from the picture's colours. Entries the tree
// has no leaf for are black. With system colours the palette has 256 entries: the 10 dark
// system colours, 236 quantized colours (color_count is ignored), the 10 bright ones.
// GIFException "Reduction bit count out of range (0 to 8)" for a count outside 1 to 256.
TPaletteHandle CreateQuantizedPalette(const TBitmap& bitmap24, int color_count, int depth_bits,
                                      bool system_colors);
// As above after bringing `bitmap` to 24 bits per pixel in place.
TPaletteHandle CreateBitmapOptimizedPalette(TBitmap& bitmap, int color_count, int depth_bits,
                                            bool system_colors);

}  // namespace kestrune
