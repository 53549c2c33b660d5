// SPDX-License-Identifier: MIT
// The GIF stream writer: whole files byte for byte, the version choice, the packed flag bytes,
// padded colour tables, extensions and their sub-blocks, empty frames, progress and errors.
#include <gtest/gtest.h>

#include "GifEncTestSupport.h"
#include "TestSupport.h"

namespace kestrune::test {
namespace {

Bytes Str(const std::string& text) {
  return Bytes(text.begin(), text.end());
}
Bytes LE16(int v) {
  return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
}

// A frame of width x height at (0, 0) holding `raster`, with a local table of `local` grey
// entries (none when 0), appended to the image.
TGIFSubImage* AddFrame(TGIFImage& image, int width, int height, int local, const Bytes& raster) {
  auto* frame = new TGIFSubImage(&image);
  image.Frames->Append(std::unique_ptr<TGIFItem>(frame));
  frame->SetFrameBounds(0, 0, width, height);
  for (int i = 0; i < local; ++i) frame->LocalMap->AppendColor(RGBToColor(i, i, i));
  if (!raster.empty()) std::copy(raster.begin(), raster.end(), frame->Raster.get());
  return frame;
}

template <typename Extension>
Extension* AddExtension(TGIFSubImage* frame) {
  auto* extension = new Extension(frame);
  frame->ExtensionItems->Append(std::unique_ptr<TGIFItem>(extension));
  return extension;
}

Bytes Save(TGIFImage& image) {
  TMemoryStream stream;
  image.SaveToStream(stream);
  return stream.Bytes();
}

Bytes GreyTable(int used, int written) {
  Bytes b;
  for (int i = 0; i < written; ++i)
    for (int c = 0; c < 3; ++c) b.push_back(static_cast<uint8_t>(i < used ? i : 0));
  return b;
}

// What the conversion job writes: one frame with a local table, no extensions.
TEST(GifWriter, SingleFrameWithLocalTableIsByteExact) {
  struct Case {
    int entries;
    uint8_t screen_flags, frame_flags;
    int written;
  };
  for (const Case& c : {Case{256, 0x77, 0x87, 256}, Case{5, 0x22, 0x82, 8}}) {
    SCOPED_TRACE(c.entries);
    TGIFImage image;
    const Bytes raster = RandomRaster(3, 2, c.entries, 1);
    AddFrame(image, 3, 2, c.entries, raster);
    const Bytes expected =
        Cat({Str("GIF87a"),
             LE16(3),
             LE16(2),
             {c.screen_flags, 0, 0},  // screen
             {0x2C},
             LE16(0),
             LE16(0),
             LE16(3),
             LE16(2),
             {c.frame_flags},  // frame
             GreyTable(c.entries, c.written),
             EncodeWith<TLZWEncoder>(BitsForColors(c.entries), 3, 2, raster, c.entries),
             {0x3B}});
    EXPECT_EQ(Save(image), expected);
  }
}

// Local tables are padded with black to a power of two, at least 2 entries; the size field
// and the minimum code size follow.
TEST(GifWriter, LocalTablesArePaddedToAPowerOfTwo) {
  struct Case {
    int entries, written;
    uint8_t size_field, code_size;
  };
  const Case cases[] = {
      {1, 2, 0, 2}, {3, 4, 1, 2}, {5, 8, 2, 3}, {129, 256, 7, 8}, {256, 256, 7, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entries);
    TGIFImage image;
    AddFrame(image, 1, 1, c.entries, {0});
    const Bytes out = Save(image);
    const size_t descriptor = 13;
    ASSERT_EQ(out[descriptor], 0x2C);
    EXPECT_EQ(out[descriptor + 9], 0x80 | c.size_field);
    const size_t table = descriptor + 10;
    EXPECT_EQ(Bytes(out.begin() + table, out.begin() + table + 3 * c.written),
              GreyTable(c.entries, c.written));
    EXPECT_EQ(out[table + 3 * c.written], c.code_size);
  }
}

TEST(GifWriter, ImageWithoutFramesRaisesBeforeAnyByte) {
  TGIFImage image;
  std::vector<std::pair<TProgressStage, int>> progress;
  image.OnProgress = [&](const void*, TProgressStage stage, int percent, bool,
                         const std::string& text) {
    EXPECT_EQ(text, gif::kSavingCaption);
    progress.emplace_back(stage, percent);
  };
  TMemoryStream stream;
  try {
    image.SaveToStream(stream);
    FAIL() << "no exception";
  } catch (const GIFException& e) {
    EXPECT_STREQ(e.what(), gif::kUnsupportedVersionText);
  }
  EXPECT_TRUE(stream.Bytes().empty());
  using enum TProgressStage;
  EXPECT_EQ(progress,
            (std::vector<std::pair<TProgressStage, int>>{{psStarting, 0}, {psEnding, 0}}));
}

// No table anywhere: both screen fields 7, no table written, code size 2 and only pixel 0.
TEST(GifWriter, NoColourTableAnywhere) {
  TGIFImage image;
  AddFrame(image, 2, 1, 0, {0, 0});
  const Bytes out = Save(image);
  EXPECT_EQ(out[10], 0x77);
  EXPECT_EQ(out[13], 0x2C);
  EXPECT_EQ(out[22], 0x00);  // frame flags
  EXPECT_EQ(Bytes(out.begin() + 23, out.end() - 1), EncodeWith<TLZWEncoder>(0, 2, 1, {0, 0}, 1));
  EXPECT_EQ(out[23], 2);

  image.Frame(0)->PixelAt(1, 0) = 1;
  try {
    Save(image);
    FAIL() << "no exception";
  } catch (const GIFException& e) {
    EXPECT_STREQ(e.what(), gif::kColorNotInTableText);
  }
}

// A global table of 4 entries with another frame's local table of 200: the size field
// describes the global table, the colour resolution the widest table. A frame without a
// local table codes with the widest table's bits.
TEST(GifWriter, GlobalTableBesideAWiderLocalTable) {
  TGIFImage image;
  for (int i = 0; i < 4; ++i) image.ScreenHeader->GlobalMap->AppendColor(RGBToColor(9, 9, i));
  AddFrame(image, 2, 2, 0, {0, 1, 2, 3});
  AddFrame(image, 2, 2, 200, {0, 199, 5, 6});
  const Bytes out = Save(image);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 6), Str("GIF87a"));
  EXPECT_EQ(out[10], 0xF1);
  const size_t frame = 13 + 12;
  ASSERT_EQ(out[frame], 0x2C);
  EXPECT_EQ(out[frame + 9], 0x00);
  EXPECT_EQ(out[frame + 10], 8);  // code size of the image's widest table
}

TEST(GifWriter, VersionFollowsFramesOnly) {
  {  // A graphic control extension needs 89a.
    TGIFImage image;
    AddExtension<TGIFGraphicControlExtension>(AddFrame(image, 1, 1, 2, {0}));
    const Bytes out = Save(image);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 6), Str("GIF89a"));
  }
  {  // So does a sorted local table, which is written with the sort flag.
    TGIFImage image;
    AddFrame(image, 1, 1, 3, {0})->LocalMap->IsSorted = true;
    const Bytes out = Save(image);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 6), Str("GIF89a"));
    EXPECT_EQ(out[13 + 9], 0x80 | 0x20 | 1);
  }
  {  // A sorted global table alone does not; its sort flag is set all the same.
    TGIFImage image;
    image.ScreenHeader->GlobalMap->AppendColor(0);
    image.ScreenHeader->GlobalMap->AppendColor(0xFFFFFF);
    image.ScreenHeader->GlobalMap->IsSorted = true;
    image.ScreenHeader->ScreenDescriptor.PixelAspect = 49;
    AddFrame(image, 1, 1, 0, {1});
    const Bytes out = Save(image);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 6), Str("GIF87a"));
    EXPECT_EQ(out[10], 0x80 | 0x08);
    EXPECT_EQ(out[12], 49);
  }
}

// An empty frame writes its extensions and nothing else.
TEST(GifWriter, EmptyFramesWriteOnlyTheirExtensions) {
  TGIFImage image;
  image.ScreenHeader->GlobalMap->AppendColor(0);
  AddFrame(image, 1, 1, 0, {0});
  auto* empty = new TGIFSubImage(&image);  // 0 x 0, no raster
  image.Frames->Append(std::unique_ptr<TGIFItem>(empty));
  const Bytes with_nothing = Save(image);
  const Bytes header = Cat({Str("GIF87a"), LE16(1), LE16(1), {0x80, 0, 0}, GreyTable(1, 2)});
  const Bytes frame =
      Cat({{0x2C}, LE16(0), LE16(0), LE16(1), LE16(1), {0x00}, {0x02, 0x02, 0x44, 0x01, 0x00}});
  EXPECT_EQ(with_nothing, Cat({header, frame, {0x3B}}));

  AddExtension<TGIFCommentExtension>(empty)->CommentLines = {"hi"};
  EXPECT_EQ(Save(image), Cat({Str("GIF89a"),
                              Bytes(header.begin() + 6, header.end()),
                              frame,
                              {0x21, 0xFE, 2, 'h', 'i', 0},
                              {0x3B}}));
}

// The extension bodies, each as one frame's only extension: the bytes between the frame's
// start and its Image Descriptor.
TEST(GifWriter, ExtensionsAreByteExact) {
  const std::string line300(300, 'c');
  struct Case {
    const char* name;
    std::function<void(TGIFSubImage*)> add;
    Bytes expected;
  };
  const Case cases[] = {
      {"comment of 300 bytes, an empty line, a line of 2",
       [&](TGIFSubImage* f) {
         AddExtension<TGIFCommentExtension>(f)->CommentLines = {line300, "", "ab"};
       },
       Cat({{0x21, 0xFE, 255}, Bytes(255, 'c'), {45}, Bytes(45, 'c'), {2, 'a', 'b', 0}})},
      {"comment without lines",
       [](TGIFSubImage* f) { AddExtension<TGIFCommentExtension>(f); },
       {0x21, 0xFE, 0x00}},
      {"new looping extension", [](TGIFSubImage* f) { AddExtension<TGIFAppExtNSLoop>(f); },
       Cat({{0x21, 0xFF, 0x0B}, Str("NETSCAPE2.0"), {0x03, 0x01, 0x00, 0x00, 0x00}})},
      {"looping extension with a count and a buffer size",
       [](TGIFSubImage* f) {
         auto* loop = AddExtension<TGIFAppExtNSLoop>(f);
         loop->LoopCount = 0x1234;
         loop->BufferBytes = 0x0A0B0C0D;
       },
       Cat({{0x21, 0xFF, 0x0B},
            Str("NETSCAPE2.0"),
            {0x03, 0x01, 0x34, 0x12, 0x05, 0x02, 0x0D, 0x0C, 0x0B, 0x0A, 0x00}})},
      {"unknown application extension",
       [](TGIFSubImage* f) {
         auto* app = AddExtension<TGIFUnknownAppExtension>(f);
         const std::string ident = "XMP DataXMP";
         std::copy(ident.begin(), ident.end(), app->AppIdent.begin());
         app->RawBlocks.push_back(std::make_unique<TGIFBlock>(2));
         app->RawBlocks.back()->BlockBytes[0] = 7;
         app->RawBlocks.push_back(std::make_unique<TGIFBlock>(1));
       },
       Cat({{0x21, 0xFF, 0x0B}, Str("XMP DataXMP"), {2, 7, 0, 1, 0, 0}})},
      {"graphic control extension",
       [](TGIFSubImage* f) {
         auto* gce = AddExtension<TGIFGraphicControlExtension>(f);
         gce->SetDisposal(2);
         gce->SetDelay(0x0102);
         gce->SetTransparent(true);
         gce->SetTransparentIndex(1);
       },
       {0x21, 0xF9, 0x04, 0x09, 0x02, 0x01, 0x01, 0x00}},
      {"plain text extension",
       [](TGIFSubImage* f) {
         auto* text = AddExtension<TGIFTextExtension>(f);
         text->TextBlock.GridLeft = 0x0102;
         text->TextBlock.GridWidth = 8;
         text->TextBlock.CharCellWidth = 4;
         text->TextBlock.TextForeIndex = 1;
         text->TextLines = {"Hi"};
       },
       {0x21, 0x01, 12, 0x02, 0x01, 0, 0, 8, 0, 0, 0, 4, 0, 1, 0, 2, 'H', 'i', 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TGIFImage image;
    TGIFSubImage* frame = AddFrame(image, 1, 1, 2, {0});
    c.add(frame);
    const Bytes out = Save(image);
    const size_t start = 13;
    ASSERT_GE(out.size(), start + c.expected.size() + 1);
    EXPECT_EQ(Bytes(out.begin() + start, out.begin() + start + c.expected.size()), c.expected);
    EXPECT_EQ(out[start + c.expected.size()], 0x2C);
  }
}

// Without a local table a frame keeps its interlace flag and is coded in interlaced order;
// with one it is written sequential and reports itself not interlaced afterwards.
TEST(GifWriter, InterlaceFlagKeptOnlyWithoutALocalTable) {
  Bytes raster;
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 3; ++x) raster.push_back(static_cast<uint8_t>(y));
  for (int local : {0, 16}) {
    SCOPED_TRACE(local);
    TGIFImage image;
    if (local == 0)
      for (int i = 0; i < 16; ++i) image.ScreenHeader->GlobalMap->AppendColor(RGBToColor(i, 0, 0));
    TGIFSubImage* frame = AddFrame(image, 3, 10, local, raster);
    frame->FrameDescriptor.FrameFlags = 0x40 | 0x18;  // interlaced, reserved bits set
    const Bytes out = Save(image);
    const bool interlaced = local == 0;
    const size_t descriptor = interlaced ? 13 + 48 : 13;  // after the global table, if any
    EXPECT_EQ(out[descriptor + 9], interlaced ? 0x58 : 0x83);
    EXPECT_EQ(frame->IsInterlaced(), interlaced);
    EXPECT_EQ(Bytes(out.begin() + descriptor + 10 + (interlaced ? 0 : 48), out.end() - 1),
              EncodeWith<TLZWEncoder>(4, 3, 10, raster, 16, interlaced));
  }
}

TEST(GifWriter, ProgressAfterEachFrame) {
  TGIFImage image;
  for (int i = 0; i < 3; ++i) AddFrame(image, 1, 1, 2, {0});
  std::vector<std::tuple<const void*, TProgressStage, int, bool>> progress;
  image.OnProgress = [&](const void* sender, TProgressStage stage, int percent, bool redraw,
                         const std::string& text) {
    EXPECT_EQ(text, gif::kSavingCaption);
    progress.emplace_back(sender, stage, percent, redraw);
  };
  Save(image);
  using enum TProgressStage;
  const void* list = image.Frames.get();
  EXPECT_EQ(progress, (std::vector<std::tuple<const void*, TProgressStage, int, bool>>{
                          {&image, psStarting, 0, false},
                          {list, psRunning, 33, false},
                          {list, psRunning, 67, false},
                          {list, psRunning, 100, false},
                          {&image, psEnding, 100, true}}));
}

// Colour tables and image data use the checked write; what was written stays.
TEST(GifWriter, ShortWriteRaisesAndEndsProgressAtZero) {
  TGIFImage image;
  AddFrame(image, 64, 64, 256, RandomRaster(64, 64, 256, 9));
  int last_percent = -1;
  image.OnProgress = [&](const void*, TProgressStage, int percent, bool, const std::string&) {
    last_percent = percent;
  };
  for (size_t room : {size_t{30}, size_t{13 + 10 + 768 + 100}}) {
    ShortWriteStream stream(room);
    EXPECT_THROW(image.SaveToStream(stream), EWriteError);
    EXPECT_EQ(stream.Bytes().size(), room);
    EXPECT_EQ(last_percent, 0);
  }
}

TEST(GifWriter, SaveToFileReplacesTheFile) {
  TempDir dir;
  const std::string path = dir / "out.gif";
  WriteFileBytes(path, {1, 2, 3});
  TGIFImage image;
  AddFrame(image, 2, 2, 4, {0, 1, 2, 3});
  image.SaveToFile(path);
  EXPECT_EQ(ReadFileBytes(path), Save(image));
  EXPECT_EQ(dir.List(), std::vector<std::string>{"out.gif"});
}

// A single item writes itself to a file of its own and reads itself back from one.
TEST(GifWriter, ItemsSaveToAndLoadFromAPath) {
  TempDir dir;
  const std::string path = dir / "comment.bin";
  TGIFCommentExtension comment(nullptr);
  comment.CommentLines = {"hi", std::string(300, 'x')};
  comment.SaveToPath(path);
  EXPECT_EQ(ReadFileBytes(path).size(), 2u + 3 + 256 + 46 + 1);
  TGIFCommentExtension back(nullptr);
  back.LoadFromPath(path);
  EXPECT_EQ(back.CommentLines, (TStringList{"hi", std::string(255, 'x'), std::string(45, 'x')}));
}

}  // namespace
}  // namespace kestrune::test
