// SPDX-License-Identifier: MIT
// The GIF object model: colour tables, frame geometry, versions, ownership and back links.
#include "GifTestSupport.h"
#include "TestSupport.h"

namespace kestrune {
namespace {

using test::WarningRecorder;

// A freshly constructed image has zero size, counts as empty, asks for no particular version and
// carries the option defaults checked below, so any change to a default must be mirrored here.
TEST(GifModel, NewImageIsEmptyWithDefaults) {
  TGIFImage image;
  EXPECT_EQ(image.Width(), 0);
  EXPECT_EQ(image.Height(), 0);
  EXPECT_TRUE(image.Empty());
  EXPECT_EQ(image.RequiredVersion(), 0);
  EXPECT_EQ(image.PaintOptions, 0x060F);
  EXPECT_EQ(image.ReductionMethod, 6);
  EXPECT_EQ(image.ReductionBitCount, 8);
  EXPECT_EQ(image.DitherKind, 0);
  EXPECT_EQ(image.EncoderKind, 0);
  EXPECT_EQ(image.AnimationPriority, 3);
  EXPECT_EQ(image.AnimationSpeed, 100);
  EXPECT_EQ(image.PaintBackground, 0x1FFFFFFFu);
}

// BitsForColors gives the index width needed for a colour count, rounding up: 3 colours need 2
// bits, 17 need 5 and 129 need 8, while 0 gives 0 and 1 gives 1.
TEST(GifModel, BitsForColors) {
  const std::pair<int, int> cases[] = {{0, 0},  {1, 1},   {2, 1},   {3, 2},  {16, 4},
                                       {17, 5}, {128, 7}, {129, 8}, {256, 8}};
  for (auto [count, bits] : cases) EXPECT_EQ(BitsForColors(count), bits) << count;
}

TEST(GifModel, ColorTableGrowthAndOverflow) {
  TGIFImage image;
  TGIFColorMap& map = *image.ScreenHeader->GlobalMap;
  // GrowTo rounds the capacity up: a request for 3 entries gives 16, 17 gives 32, and 300 stops at
  // the 256 ceiling.
  const std::pair<int, int> growth[] = {{3, 16}, {17, 32}, {300, 256}};
  for (auto [n, capacity] : growth) {
    map.Reset();
    map.GrowTo(n);
    EXPECT_EQ(map.EntryCapacity, capacity) << n;
  }
  map.Reset();
  // AppendColor returns the slot it filled, so 256 appends into a reset table return 0 through 255
  // in turn.
  for (int i = 0; i < 256; ++i) EXPECT_EQ(map.AppendColor(RGBToColor(i, 0, 0)), i);
  // A 257th append must throw the overflow error and leave the count at 256, with nothing added.
  try {
    map.AppendColor(0);
    FAIL();
  } catch (const GIFException& e) {
    EXPECT_STREQ(e.what(), gif::kColorTableOverflowText);
  }
  EXPECT_EQ(map.EntryCount, 256);
}

TEST(GifModel, LookupColorAtAndRemove) {
  TGIFImage image;
  WarningRecorder warnings(image);
  TGIFColorMap& map = *image.ScreenHeader->GlobalMap;
  for (int i = 0; i < 8; ++i) map.AppendColor(RGBToColor(i, i, i));
  // Copying colour 2 into slot 7 makes the lookup strategy visible: while unsorted, LookupIndex
  // answers with the later slot, 7, and once IsSorted is set it answers 2.
  map.Entries[7] = map.Entries[2];  // the same colour at 2 and 7
  EXPECT_EQ(map.LookupIndex(RGBToColor(2, 2, 2)), 7);
  map.IsSorted = true;
  EXPECT_EQ(map.LookupIndex(RGBToColor(2, 2, 2)), 2);
  EXPECT_EQ(map.LookupIndex(RGBToColor(9, 9, 9)), -1);
  // AppendUnique finds (3,3,3) already at slot 3 and returns that index without appending.
  EXPECT_EQ(map.AppendUnique(RGBToColor(3, 3, 3)), 3);
  EXPECT_TRUE(map.IsSorted);  // found: nothing appended, the order stands
  // Removing slot 0 shifts the later entries down, so slot 0 now holds (1,1,1), and it clears
  // IsSorted; with 7 entries left, slot 7 is out of range and throws.
  map.RemoveAt(0);
  EXPECT_FALSE(map.IsSorted);
  EXPECT_EQ(map.EntryCount, 7);
  EXPECT_EQ(map.ColorAt(0), RGBToColor(1, 1, 1));
  EXPECT_THROW(map.RemoveAt(7), GIFException);

  map.Reset();
  for (int i = 1; i <= 3; ++i) map.AppendColor(RGBToColor(i, 0, 0));
  // On a non-empty table an index past the end yields entry 0 and one warning; only an empty table
  // makes ColorAt throw.
  EXPECT_EQ(map.ColorAt(5), RGBToColor(1, 0, 0));
  EXPECT_EQ(warnings.messages, std::vector<std::string>{gif::kInvalidColorIndexText});
  map.Reset();
  try {
    map.ColorAt(0);
    FAIL();
  } catch (const GIFException& e) {
    EXPECT_STREQ(e.what(), gif::kColorTableEmptyText);
  }
}

TEST(GifModel, FrameBoundsGrowTheScreen) {
  struct Case {
    int screen_width;
    std::vector<std::string> warnings;
  };
  // Either way the 20-wide frame at left 10 widens the screen to 30; only the preset 25-wide
  // screen warns, with both messages in this order.
  const Case cases[] = {
      {0, {}},
      {25, {gif::kImageWidthTooSmallText, gif::kImageExceedsScreenText}},
  };
  for (const Case& c : cases) {
    TGIFImage image;
    image.SetHeight(5);
    image.SetWidth(c.screen_width);
    WarningRecorder warnings(image);
    auto frame = std::make_unique<TGIFSubImage>(&image);
    frame->SetFrameBounds(10, 0, 20, 5);
    EXPECT_EQ(image.Width(), 30);
    EXPECT_EQ(warnings.messages, c.warnings) << c.screen_width;
  }
}

TEST(GifModel, ResizingAFrameGivesAFreshRaster) {
  TGIFImage image;
  auto* frame = new TGIFSubImage(&image);
  image.Frames->Append(std::unique_ptr<TGIFItem>(frame));
  frame->SetFrameBounds(0, 0, 4, 4);
  frame->PixelAt(1, 1) = 9;
  // Widening the frame allocates a new 6 x 4 raster of 24 zero bytes, and the pixel set at (1,1)
  // is lost.
  frame->SetWidth(6);
  EXPECT_EQ(frame->RasterSize, 24);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(frame->PixelAt(x, y), 0);
  // PixelAt and RowAt check their bounds and throw instead of reading outside the raster.
  EXPECT_THROW(frame->PixelAt(6, 0), GIFException);
  EXPECT_THROW(frame->RowAt(-1), GIFException);
  // The screen cannot shrink below the frame.
  try {
    // The screen refuses to shrink below a 6-wide frame, and its width stays 6.
    image.SetWidth(5);
    FAIL();
  } catch (const GIFException& e) {
    EXPECT_STREQ(e.what(), gif::kImageWidthTooSmallText);
  }
  EXPECT_EQ(image.Width(), 6);
}

TEST(GifModel, VersionsAndBackLinks) {
  TGIFImage image;
  auto* first = new TGIFSubImage(&image);
  auto* second = new TGIFSubImage(&image);
  image.Frames->Append(std::unique_ptr<TGIFItem>(first));
  image.Frames->Append(std::unique_ptr<TGIFItem>(second));
  // Two frames need version 1; a transparent control extension raises this to 2.
  EXPECT_EQ(image.RequiredVersion(), 1);
  auto* gce = new TGIFGraphicControlExtension(second);
  second->ExtensionItems->Append(std::unique_ptr<TGIFItem>(gce));
  auto* other = new TGIFGraphicControlExtension(second);
  second->ExtensionItems->Append(std::unique_ptr<TGIFItem>(other));
  // The second control extension does not replace the frame's link to the first one.
  EXPECT_EQ(second->ControlExtension, gce);  // the first one constructed
  gce->SetTransparent(true);
  EXPECT_TRUE(second->HasTransparency);
  EXPECT_EQ(image.RequiredVersion(), 2);

  // Deleting the linked extension clears the link and the transparency, and the remaining control
  // extension is not promoted.
  second->ExtensionItems->DeleteAt(0);
  EXPECT_EQ(second->ControlExtension, nullptr);
  EXPECT_FALSE(second->HasTransparency);
  EXPECT_EQ(second->ExtensionItems->ItemCount(), 1);

  // A frame destroyed outside the list takes itself out of it.
  std::unique_ptr<TGIFItem> taken = image.Frames->Detach(first);
  // Detach hands ownership back to the caller, and appending the frame again restores the count of
  // 2.
  image.Frames->Append(std::move(taken));
  EXPECT_EQ(image.Frames->ItemCount(), 2);
  image.Reset();
  EXPECT_TRUE(image.Empty());
}

TEST(GifModel, RegistriesKnowTheCodecClasses) {
  // The registries map a label byte, or an application identifier, to a class, and an unregistered
  // key yields nullptr.
  EXPECT_EQ(ExtensionRegistry().ClassForKey(0xF9), TGIFGraphicControlExtension::StaticClass());
  EXPECT_EQ(ExtensionRegistry().ClassForKey(0x01), TGIFTextExtension::StaticClass());
  EXPECT_EQ(ExtensionRegistry().ClassForKey(0xFE), TGIFCommentExtension::StaticClass());
  EXPECT_EQ(ExtensionRegistry().ClassForKey(0xFF), TGIFApplicationExtension::StaticClass());
  EXPECT_EQ(ExtensionRegistry().ClassForKey(0x02), nullptr);
  EXPECT_EQ(AppExtensionRegistry().ClassForKey(MakeAppIdent("NETSCAPE2.0")),
            TGIFAppExtNSLoop::StaticClass());
  EXPECT_EQ(AppExtensionRegistry().ClassForKey(MakeAppIdent("ANIMEXTS1.0")),
            TGIFAppExtNSLoop::StaticClass());
  EXPECT_EQ(AppExtensionRegistry().ClassForKey(MakeAppIdent("XMP DataXMP")), nullptr);
}

}  // namespace
}  // namespace kestrune
