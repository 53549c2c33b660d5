// SPDX-License-Identifier: MIT
// Sorting colour tables by use: new order, remapped pixels and transparent index, dropped
// unused colours, and the order equal counts end in.
#include <gtest/gtest.h>

#include "GifTestSupport.h"

namespace kestrune::test {
namespace {

// A frame with a local table of entries (i, 0, 0) for i below the table size, and pixels.
TGIFSubImage* AddFrame(TGIFImage& image, int local, const Bytes& pixels) {
  auto* frame = new TGIFSubImage(&image);
  image.Frames->Append(std::unique_ptr<TGIFItem>(frame));
  frame->SetFrameBounds(0, 0, static_cast<int>(pixels.size()), pixels.empty() ? 0 : 1);
  for (int i = 0; i < local; ++i) frame->LocalMap->AppendColor(RGBToColor(i, 0, 0));
  std::copy(pixels.begin(), pixels.end(), frame->Raster.get());
  return frame;
}

// Each pixel value repeated as often as `counts` says, in index order.
Bytes PixelsFor(const std::vector<int>& counts) {
  Bytes pixels;
  for (size_t i = 0; i < counts.size(); ++i)
    pixels.insert(pixels.end(), static_cast<size_t>(counts[i]), static_cast<uint8_t>(i));
  return pixels;
}

Bytes RasterOf(TGIFSubImage* frame) {
  return Bytes(frame->Raster.get(), frame->Raster.get() + frame->RasterSize);
}

std::vector<int> RedOf(const TGIFColorMap& map) {
  std::vector<int> reds;
  for (int i = 0; i < map.EntryCount; ++i) reds.push_back(map.Entry(i).Red);
  return reds;
}

TEST(GifColorSort, LocalTableOrders) {
  struct Case {
    const char* name;
    std::vector<int> counts;
    bool answer;
    std::vector<int> new_order;  // old indexes in their new order, after dropping
  };
  const Case cases[] = {
      {"one entry", {4}, false, {0}},
      {"5, 9, 0: unused dropped", {5, 9, 0}, true, {1, 0}},
      {"9, 5, 0: already in order, unused kept", {9, 5, 0}, true, {0, 1, 2}},
      // Equal counts end where this quicksort leaves them, not in their old order.
      {"ties", {2, 5, 2, 5, 1}, true, {1, 3, 2, 0, 4}},
      {"all equal", {3, 3, 3, 3}, true, {2, 3, 0, 1}},
      {"ascending", {1, 2, 3, 4, 5, 6}, true, {5, 4, 3, 2, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TGIFImage image;
    const Bytes pixels = PixelsFor(c.counts);
    TGIFSubImage* frame = AddFrame(image, static_cast<int>(c.counts.size()), pixels);
    EXPECT_EQ(frame->LocalMap->SortByUsage(), c.answer);
    EXPECT_EQ(frame->LocalMap->IsSorted, c.answer);
    EXPECT_EQ(RedOf(*frame->LocalMap), c.new_order);
    Bytes expected = pixels;
    for (uint8_t& p : expected) {
      const auto at = std::find(c.new_order.begin(), c.new_order.end(), p);
      p = static_cast<uint8_t>(at - c.new_order.begin());
    }
    EXPECT_EQ(RasterOf(frame), expected);
  }
}

// Without pixels every count is 0; the sort does not leave them in place, so every entry
// counts as unused and goes.
TEST(GifColorSort, EmptyRasterDropsEveryEntry) {
  TGIFImage image;
  TGIFSubImage* frame = AddFrame(image, 3, {});
  EXPECT_TRUE(frame->LocalMap->SortByUsage());
  EXPECT_EQ(frame->LocalMap->EntryCount, 0);
  EXPECT_TRUE(frame->LocalMap->IsSorted);
}

TEST(GifColorSort, TransparentIndexFollowsItsColour) {
  TGIFImage image;
  WarningRecorder warnings(image);
  TGIFSubImage* frame = AddFrame(image, 4, {3, 3, 3, 1, 0, 1, 2});
  auto* gce = new TGIFGraphicControlExtension(frame);
  frame->ExtensionItems->Append(std::unique_ptr<TGIFItem>(gce));
  gce->SetTransparent(true);
  gce->SetTransparentIndex(3);
  EXPECT_TRUE(frame->LocalMap->SortByUsage());
  EXPECT_EQ(gce->TransparentIndex(), 0);
  EXPECT_EQ(RedOf(*frame->LocalMap), (std::vector<int>{3, 1, 0, 2}));
  EXPECT_TRUE(warnings.messages.empty());
}

// The global table counts and rewrites every frame that uses it, and no other.
TEST(GifColorSort, GlobalTableCoversTheFramesThatUseIt) {
  TGIFImage image;
  TGIFColorMap& global = *image.ScreenHeader->GlobalMap;
  for (int i = 0; i < 3; ++i) global.AppendColor(RGBToColor(i, 0, 0));
  EXPECT_FALSE(global.SortByUsage());  // no frames: nothing to do
  EXPECT_FALSE(global.IsSorted);

  TGIFSubImage* first = AddFrame(image, 0, {0, 2, 2});
  TGIFSubImage* own = AddFrame(image, 3, {0, 0, 0, 0, 0, 0});
  TGIFSubImage* second = AddFrame(image, 0, {2, 1, 1});
  EXPECT_TRUE(global.SortByUsage());
  EXPECT_EQ(RedOf(global), (std::vector<int>{2, 1, 0}));  // used 3, 2 and 1 times
  EXPECT_EQ(RasterOf(first), (Bytes{2, 0, 0}));
  EXPECT_EQ(RasterOf(second), (Bytes{0, 1, 1}));
  EXPECT_EQ(RasterOf(own), Bytes(6, 0));
  EXPECT_FALSE(own->LocalMap->IsSorted);
}

}  // namespace
}  // namespace kestrune::test
