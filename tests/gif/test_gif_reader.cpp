// SPDX-License-Identifier: MIT
// The GIF stream reader: tiny GIF byte streams built in the tests, each read whole and in
// pieces of 1, 13 and 255 bytes.
#include "GifTestSupport.h"
#include "TestSupport.h"

namespace kestrune {
namespace {

using test::Bytes;
using test::Cat;
using test::Descriptor;
using test::Header;
using test::LiteralData;
using test::WarningRecorder;

// One 2 x 1 frame with pixels 1, 0 on a 2 x 1 screen with a 2-colour global table.
Bytes OneFrame() {
  return Cat({Header(2, 1, 0), Descriptor(0, 0, 2, 1), LiteralData(2, {1, 0})});
}

struct Loaded {
  std::unique_ptr<TGIFImage> image = std::make_unique<TGIFImage>();
  std::vector<std::string> warnings;
  std::string error;  // the message of the exception raised, if any
  int64_t position = -1;
};

Loaded Load(const Bytes& bytes, size_t piece) {
  Loaded out;
  WarningRecorder warnings(*out.image);
  test::PieceStream stream(bytes, piece);
  try {
    out.image->LoadFromStream(stream);
  } catch (const Exception& e) {
    out.error = e.Message();
  }
  out.warnings = warnings.messages;
  out.position = stream.Position();
  return out;
}

class GifReader : public ::testing::TestWithParam<size_t> {
 protected:
  Loaded Load(const Bytes& bytes) { return kestrune::Load(bytes, GetParam()); }
};

INSTANTIATE_TEST_SUITE_P(Pieces, GifReader, ::testing::ValuesIn(test::kPieceSizes));

TEST_P(GifReader, SignatureAndTrailerRules) {
  const Bytes frame = OneFrame();
  const Bytes body(frame.begin() + 6, frame.end());  // after "GIF89a"
  struct Case {
    const char* name;
    Bytes bytes;
    std::vector<std::string> warnings;
  };
  const Case cases[] = {
      {"no trailer", frame, {}},
      {"trailer", Cat({frame, {0x3B}}), {}},
      {"zero byte, then trailer", Cat({frame, {0x00, 0x3B}}), {}},
      {"4 bytes before the signature", Cat({{1, 2, 3, 4}, frame, {0x3B}}), {}},
      {"lower-case signature, any version", Cat({{'g', 'i', 'f', 'x', 'y', 'z'}, body}), {}},
      {"stray byte, then trailer",
       Cat({frame, {0x55, 0x3B}}),
       {gif::kUnknownBlockText, gif::kInvalidTrailerText}},
  };
  for (const Case& c : cases) {
    Loaded l = Load(c.bytes);
    EXPECT_EQ(l.error, "") << c.name;
    EXPECT_EQ(l.warnings, c.warnings) << c.name;
    ASSERT_EQ(l.image->FrameCount(), 1) << c.name;
    EXPECT_EQ(l.image->Width(), 2);
    EXPECT_EQ(l.image->Frame(0)->PixelAt(0, 0), 1) << c.name;
  }
}

// Errors leave the stream where loading began (here: after 3 bytes already consumed).
TEST_P(GifReader, ErrorsRestoreThePosition) {
  const Bytes gce_only = {0x21, 0xF9, 4, 0, 0, 0, 0, 0};
  struct Case {
    const char* name;
    Bytes bytes;
    std::string error;
  };
  const Case cases[] = {
      {"fewer than 6 bytes", {'G', 'I', 'F', '8'}, gif::kPrematureEndText},
      {"no GIF at 0 or 4", Bytes(10, 'x'), gif::kInvalidSignatureText},
      {"short screen descriptor", {'G', 'I', 'F', '8', '9', 'a', 1, 0}, gif::kPrematureEndText},
      {"short global table", Cat({Header(1, 1, -1), {}}), ""},
      {"unknown extension label", Cat({Header(1, 1), {0x21, 0x02, 0}}), gif::kUnknownExtensionText},
      {"0x21 as the last byte", Cat({Header(1, 1), {0x21}}), gif::kUnknownExtensionText},
      {"application block size below 10",
       Cat({Header(1, 1), {0x21, 0xFF, 9, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0}}),
       gif::kUnsupportedAppBlockSizeText},
      {"stream ends after the identifier",
       Cat({Header(1, 1), {0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'}}),
       gif::kUnknownExtensionText},
      {"looping sub-block too short",
       Cat({Header(1, 1),
            {0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 2, 1, 5, 0}}),
       gif::kInvalidDataText},
      {"short image descriptor", Cat({Header(1, 1), gce_only, {0x2C, 0, 0}}),
       gif::kPrematureEndText},
      {"frame beyond the size cap",
       Cat({Header(1, 1), Descriptor(0, 0, 65535, 65535), LiteralData(2, {0})}), kOutOfMemoryText},
  };
  for (const Case& c : cases) {
    const Bytes bytes = Cat({{9, 9, 9}, c.bytes});
    TGIFImage image;
    test::PieceStream stream(bytes, GetParam());
    stream.SetPosition(3);
    std::string error;
    try {
      image.LoadFromStream(stream);
    } catch (const Exception& e) {
      error = e.Message();
    }
    EXPECT_EQ(error, c.error) << c.name;
    if (!c.error.empty()) {
      EXPECT_EQ(stream.Position(), 3) << c.name;
    }
  }
}

TEST_P(GifReader, ExtensionsAreReadIntoTheirClasses) {
  const Bytes comment = {0x21, 0xFE, 2, 'a', 'b', 1, 'c', 3, 'd', 0, 'e', 0};
  const Bytes loop = {0x21, 0xFF, 11,  'N', 'E', 'T', 'S', 'C', 'A',
                      'P',  'E',  '2', '.', '0', 3,   1,   5,   0,  // kind 1: loop count 5
                      2,    3,    9,                                // kind 3: skipped
                      0};
  const Bytes short_ident = {0x21, 0xFF, 10,  'A', 'B', 'C', 'D', 'E',
                             'F',  'G',  'H', '1', '2', 1,   7,   0};
  const Bytes long_ident = {0x21, 0xFF, 12,  'X', 'M', 'P', ' ', 'D', 'a', 't',
                            'a',  'X',  'M', 'P', '!', 2,   8,   9,   0};
  const Bytes text = {0x21, 0x01, 12, 1, 0, 2, 0, 3, 0, 4, 0, 5, 6, 7, 8, 2, 'h', 'i', 0};
  Loaded l = Load(Cat({Header(2, 1),
                       comment,
                       loop,
                       short_ident,
                       long_ident,
                       text,
                       Descriptor(0, 0, 2, 1),
                       LiteralData(2, {1, 1}),
                       {0x3B}}));
  ASSERT_EQ(l.error, "");
  EXPECT_TRUE(l.warnings.empty());
  ASSERT_EQ(l.image->FrameCount(), 1);
  TGIFExtensionList& list = *l.image->Frame(0)->ExtensionItems;
  ASSERT_EQ(list.ItemCount(), 5);
  auto* c = dynamic_cast<TGIFCommentExtension*>(list.Extension(0));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->CommentLines, (TStringList{"ab", "c", "d"}));
  auto* n = dynamic_cast<TGIFAppExtNSLoop*>(list.Extension(1));
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->LoopCount, 5);
  auto* u = dynamic_cast<TGIFUnknownAppExtension*>(list.Extension(2));
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(u->AppIdent[9], '2');
  EXPECT_EQ(u->AppIdent[10], 0);
  ASSERT_EQ(u->RawBlocks.size(), 1u);
  EXPECT_EQ(u->RawBlocks[0]->BlockBytes[0], 7);
  // An identifier block longer than 11 bytes: held as raw sub-blocks.
  auto* x = dynamic_cast<TGIFUnknownAppExtension*>(list.Extension(3));
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->AppIdent[10], 'P');
  ASSERT_EQ(x->RawBlocks.size(), 1u);
  EXPECT_EQ(x->RawBlocks[0]->BlockLength, 2);
  auto* t = dynamic_cast<TGIFTextExtension*>(list.Extension(4));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(+t->TextBlock.GridWidth, 3);  // by value: the record is packed
  EXPECT_EQ(t->TextBlock.TextBackIndex, 8);
  EXPECT_EQ(t->TextLines, (TStringList{"hi"}));
  EXPECT_EQ(l.image->RequiredVersion(), 2);
}

TEST_P(GifReader, FrameEdgeCases) {
  // Transparency is known before the data are decoded: the short data leave the fill value.
  const Bytes gce = {0x21, 0xF9, 4, 0x01, 0, 0, 2, 0};
  Loaded t = Load(Cat({Header(3, 1), gce, Descriptor(0, 0, 3, 1), {2, 1}}));
  ASSERT_EQ(t.image->FrameCount(), 1);
  EXPECT_TRUE(t.image->Frame(0)->HasTransparency);
  EXPECT_EQ(t.image->Frame(0)->PixelAt(2, 0), 2);

  // Width 0 on a 100 x 50 screen: the frame takes the screen's size.
  Loaded z = Load(Cat({Header(100, 50), Descriptor(0, 0, 0, 7), LiteralData(2, {1}), {0x3B}}));
  ASSERT_EQ(z.error, "");
  ASSERT_EQ(z.image->FrameCount(), 1);
  EXPECT_EQ(z.image->Frame(0)->Width(), 100);
  EXPECT_EQ(z.image->Frame(0)->Height(), 50);
  EXPECT_EQ(z.warnings, std::vector<std::string>{gif::kImageExceedsScreenText});

  // Extensions after the last image become a frame of their own, 0 x 0, without a raster.
  Loaded c = Load(Cat({OneFrame(), {0x21, 0xFE, 1, 'z', 0, 0x3B}}));
  ASSERT_EQ(c.image->FrameCount(), 2);
  EXPECT_EQ(c.image->Frame(1)->Width(), 0);
  EXPECT_EQ(c.image->Frame(1)->RasterSize, 0);
  EXPECT_EQ(c.image->Frame(1)->ExtensionItems->ItemCount(), 1);

  // A control extension cut short keeps what arrived, with a warning.
  Loaded g = Load(Cat({Header(1, 1), {0x21, 0xF9, 4, 0x01}}));
  EXPECT_EQ(g.error, "");
  ASSERT_EQ(g.image->FrameCount(), 1);
  EXPECT_EQ(g.warnings, std::vector<std::string>{gif::kPrematureEndText});
  EXPECT_FALSE(g.image->Frame(0)->HasTransparency);

  // A stray byte inside an extension run: warned, then read as an Image Descriptor.
  const Bytes descriptor = Descriptor(0, 0, 2, 1);
  Loaded s = Load(Cat({Header(2, 1),
                       gce,
                       {0x77},
                       Bytes(descriptor.begin() + 1, descriptor.end()),
                       LiteralData(2, {1, 0})}));
  ASSERT_EQ(s.image->FrameCount(), 1);
  EXPECT_EQ(s.image->Frame(0)->FrameDescriptor.SeparatorByte, 0x77);
  EXPECT_EQ(s.warnings, std::vector<std::string>{gif::kInvalidExtensionIntroducerText});
}

// What the frame does around its image data: the raster starts at the fill value (the
// transparent index of a transparent frame, else 0), and data the decoder cannot take are
// skipped so that the next block still loads.
TEST_P(GifReader, ImageDataAroundTheDecoder) {
  const Bytes gce = {0x21, 0xF9, 4, 0x01, 0, 0, 2, 0};  // transparent index 2
  // The stream ends where the minimum code size is due.
  Loaded cut = Load(Cat({Header(3, 1), gce, Descriptor(0, 0, 3, 1)}));
  ASSERT_EQ(cut.image->FrameCount(), 1);
  EXPECT_EQ(Bytes(cut.image->Frame(0)->Raster.get(), cut.image->Frame(0)->Raster.get() + 3),
            (Bytes{2, 2, 2}));
  EXPECT_TRUE(cut.warnings.empty());
  // A minimum code size above 11 cannot be decoded: fill value 0, the data skipped.
  Loaded wide = Load(Cat({Header(2, 1),
                          Descriptor(0, 0, 2, 1),
                          {12, 2, 0xFF, 0xFF, 0},
                          Descriptor(0, 0, 1, 1),
                          LiteralData(2, {1}),
                          {0x3B}}));
  EXPECT_EQ(wide.error, "");
  ASSERT_EQ(wide.image->FrameCount(), 2);
  EXPECT_EQ(wide.image->Frame(0)->PixelAt(1, 0), 0);
  EXPECT_EQ(wide.image->Frame(1)->PixelAt(0, 0), 1);
  EXPECT_TRUE(wide.warnings.empty());
}

// Loading twice into one object keeps only the second file; frames beyond the first load.
TEST_P(GifReader, ReloadAndSeveralFrames) {
  TGIFImage image;
  test::PieceStream first(Cat({OneFrame(), Descriptor(0, 0, 1, 1), LiteralData(2, {1}), {0x3B}}),
                          GetParam());
  image.LoadFromStream(first);
  EXPECT_EQ(image.FrameCount(), 2);
  test::PieceStream second(OneFrame(), GetParam());
  image.LoadFromStream(second);
  EXPECT_EQ(image.FrameCount(), 1);
}

// Every truncation and every single-byte change of a small GIF with extensions, a local
// table and interlaced data either loads (with warnings) or raises a GIF error: no crash, no
// hang, no other exception.
TEST_P(GifReader, DamagedStreamsNeverCrash) {
  const Bytes good =
      Cat({test::Header(5, 9, 1),
           {0x21, 0xF9, 4, 0x05, 10, 0, 3, 0},
           {0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0, 0, 0},
           {0x21, 0xFE, 2, 'h', 'i', 0},
           Descriptor(1, 2, 4, 7, 0xC1),
           Bytes(12, 0x40),
           LiteralData(2, Bytes(28, 3)),
           {0x3B}});
  ASSERT_EQ(Load(good).error, "");
  std::vector<Bytes> variants;
  for (size_t n = 0; n < good.size(); ++n) variants.emplace_back(good.begin(), good.begin() + n);
  for (size_t i = 0; i < good.size(); ++i)
    for (uint8_t value : {0x00, 0x01, 0x21, 0x2C, 0x3B, 0x7F, 0xFF}) {
      Bytes changed = good;
      changed[i] = value;
      variants.push_back(changed);
    }
  for (const Bytes& bytes : variants) {
    TGIFImage image;
    image.WarningHandler = [](const void*, int, const std::string&) {};
    test::PieceStream stream(bytes, GetParam());
    try {
      image.LoadFromStream(stream);
      if (image.FrameCount() > 0 && image.Frame(0)->RasterSize > 0 &&
          image.Frame(0)->EffectiveColorMap()->EntryCount > 0)
        image.RenderToBitmap();
    } catch (const GIFException&) {
    } catch (const EOutOfMemory&) {
    }
  }
}

// Progress: starting, one running notification per frame, ending at 100 % (0 % on error).
TEST_P(GifReader, ProgressNotifications) {
  for (bool broken : {false, true}) {
    TGIFImage image;
    std::vector<std::pair<TProgressStage, int>> seen;
    image.OnProgress = [&](const void*, TProgressStage stage, int percent, bool,
                           const std::string& caption) {
      EXPECT_EQ(caption, gif::kLoadingCaption);
      seen.emplace_back(stage, percent);
    };
    const Bytes bytes = broken ? Cat({OneFrame(), {0x21, 0x02, 0}}) : OneFrame();
    test::PieceStream stream(bytes, GetParam());
    if (broken) {
      EXPECT_THROW(image.LoadFromStream(stream), GIFException);
    } else {
      image.LoadFromStream(stream);
    }
    using S = TProgressStage;
    // Running: the position after the frame over the stream's size, to the nearest percent.
    const int after_frame =
        static_cast<int>((OneFrame().size() * 100 + bytes.size() / 2) / bytes.size());
    const std::vector<std::pair<S, int>> expected = {
        {S::psStarting, 0}, {S::psRunning, after_frame}, {S::psEnding, broken ? 0 : 100}};
    EXPECT_EQ(seen, expected) << broken;
  }
}

// The densest image data LZW allows (minimum code size 2): after the first pixel every code
// names the entry about to be defined, one pixel longer than the string before, until the
// table is full; then the longest entry over and over; then the end code. At least `pixels`
// pixels.
Bytes DensestData(uint64_t pixels) {
  test::CodePacker codes;
  int width = 3, next_free = 6, width_limit = 8;
  uint64_t decoded = 1, length = 1;
  codes.Put(4, width).Put(0, width);  // clear, then one pixel
  while (decoded < pixels) {
    if (next_free < 4096) {
      codes.Put(next_free, width);
      ++length;
      if (++next_free >= width_limit && width_limit < 4096) {
        width_limit *= 2;
        ++width;
      }
    } else {
      codes.Put(4095, width);
    }
    decoded += length;
  }
  codes.Put(5, width);
  return test::ImageData(2, codes.Finish());
}

// A frame is measured against its own image data: a few bytes that claim a frame of
// millions of pixels (missing pixels would take the fill value) are refused before the
// raster is allocated, even when the file goes on with plenty of other data; a frame whose
// data could fill it loads, short data with a warning.
TEST_P(GifReader, FrameIsMeasuredAgainstItsOwnData) {
  const Bytes densest = DensestData(4000000);
  const Bytes scrap = LiteralData(2, {0});
  struct Case {
    const char* name;
    Bytes gif;
    std::string error;
  };
  const Case cases[] = {
      {"a scrap of data for 11308 x 11308",
       Cat({Header(1, 1), Descriptor(0, 0, 11308, 11308), scrap, {0x3B}}),
       gif::kInvalidImageDimensionsText},
      {"a scrap of data for 2000 x 2000, then a frame of 4 megapixels",
       Cat({Header(2000, 2000),
            Descriptor(0, 0, 2000, 2000),
            scrap,
            Descriptor(0, 0, 2000, 2000),
            densest,
            {0x3B}}),
       gif::kInvalidImageDimensionsText},
      {"a scrap of data for a megapixel", Cat({Header(1, 1), Descriptor(0, 0, 1000, 1000), scrap}),
       ""},
      // The megapixel beyond the data is the file's, not each frame's.
      {"a scrap of data for each of two frames of 800 x 800",
       Cat({Header(1, 1), Descriptor(0, 0, 800, 800), scrap, Descriptor(0, 0, 800, 800), scrap}),
       gif::kInvalidImageDimensionsText},
      {"a scrap of data for a megapixel, then a frame its data fill",
       Cat({Header(2000, 2000),
            Descriptor(0, 0, 1000, 1000),
            scrap,
            Descriptor(0, 0, 2000, 2000),
            densest,
            {0x3B}}),
       ""},
      {"the first 2 KB of densest data for 4 megapixels",
       Cat({Header(2000, 2000), Descriptor(0, 0, 2000, 2000),
            Bytes(densest.begin(), densest.begin() + 2048)}),
       ""},
  };
  for (const Case& c : cases) {
    const Loaded loaded = Load(c.gif);
    EXPECT_EQ(loaded.error, c.error) << c.name;
  }
  // Each load starts with the whole megapixel again.
  TGIFImage image;
  for (int i = 0; i < 2; ++i) {
    test::PieceStream stream(cases[2].gif, GetParam());
    EXPECT_NO_THROW(image.LoadFromStream(stream)) << "load " << i;
  }
}

// Without KeepsAllBlocks, loading reads and checks every frame (the same warnings, the same
// counts) but keeps the first frame alone, with only its graphic control extension: the
// first frame renders as it does from the whole model, and the later frames' rasters are
// given back.
TEST_P(GifReader, FirstFrameAloneIsKeptWhenAsked) {
  const Bytes comment = {0x21, 0xFE, 0x02, 'h', 'i', 0x00};
  const Bytes control = {0x21, 0xF9, 0x04, 0x01, 0x00, 0x00, 0x02, 0x00};  // transparent 2
  const Bytes gif = Cat({Header(3, 4, 1),
                         comment,
                         control,
                         Descriptor(0, 1, 2, 3),
                         LiteralData(2, {0, 1, 2, 3, 1, 0}),
                         comment,
                         Descriptor(0, 0, 3, 4),
                         test::ImageData(2, test::CodePacker().Put(4, 3).Put(1, 3).Finish()),
                         Descriptor(0, 0, 1, 1),
                         LiteralData(2, {3}),
                         {0x3B}});
  Loaded whole = Load(gif);
  ASSERT_EQ(whole.error, "");
  Loaded first;
  first.image->KeepsAllBlocks = false;
  WarningRecorder warnings(*first.image);
  test::PieceStream stream(gif, GetParam());
  first.image->LoadFromStream(stream);
  EXPECT_EQ(warnings.messages, whole.warnings);
  ASSERT_FALSE(whole.warnings.empty());  // the short data of the second frame
  EXPECT_EQ(whole.warnings.front(), gif::kBitBufferUnderrunText);
  for (const Loaded* loaded : {&whole, &first}) {
    EXPECT_EQ(loaded->image->FramesRead, 3);
    EXPECT_EQ(loaded->image->PixelFramesRead, 3);
  }
  EXPECT_EQ(whole.image->FrameCount(), 3);
  ASSERT_EQ(first.image->FrameCount(), 1);
  TGIFSubImage& frame = *first.image->Frame(0);
  ASSERT_EQ(frame.ExtensionItems->ItemCount(), 1);
  EXPECT_EQ(frame.ControlExtension, frame.ExtensionItems->ItemAt(0));
  EXPECT_TRUE(frame.HasTransparency);
  EXPECT_EQ(first.image->RasterMemory.Used(), 6u);
  TBitmap from_whole, from_first;
  whole.image->AssignTo(from_whole);
  first.image->AssignTo(from_first);
  ASSERT_EQ(from_first.Width(), 3);
  ASSERT_EQ(from_first.Height(), 4);
  EXPECT_EQ(from_first.PixelFormat(), from_whole.PixelFormat());
  EXPECT_EQ(from_first.ColorTable(), from_whole.ColorTable());
  const size_t row_bytes = RowBytesFor(3, from_first.BitsPerPixel());
  for (int y = 0; y < 4; ++y)
    EXPECT_EQ(Bytes(from_first.ScanLine(y), from_first.ScanLine(y) + row_bytes),
              Bytes(from_whole.ScanLine(y), from_whole.ScanLine(y) + row_bytes))
        << "row " << y;
}

// The densest data LZW allows loads: the measure is not stricter than the codec.
TEST(GifReaderDensest, DensestDataLoads) {
  const Loaded loaded =
      Load(Cat({Header(4000, 5000), Descriptor(0, 0, 4000, 5000), DensestData(20000000)}), 0);
  EXPECT_EQ(loaded.error, "");
  EXPECT_EQ(loaded.warnings, std::vector<std::string>{});
  ASSERT_EQ(loaded.image->FrameCount(), 1);
  EXPECT_EQ(loaded.image->Frame(0)->RasterSize, 20000000);
}

// The rasters of all frames together stay within the image's budget: past it, loading stops
// with the out-of-memory error; a new load starts from an empty budget.
TEST(GifReaderBudget, FramesTogetherStayWithinTheBudget) {
  const Bytes frame = Cat({Descriptor(0, 0, 100, 100), LiteralData(2, {0})});
  const Bytes three = Cat({Header(100, 100), frame, frame, frame, {0x3B}});
  TGIFImage image;
  image.RasterMemory = TFramesMemory(25000);
  TMemoryStream two_frames(Cat({Header(100, 100), frame, frame, {0x3B}}));
  image.LoadFromStream(two_frames);
  EXPECT_EQ(image.RasterMemory.Used(), 20000u);
  TMemoryStream stream(three);
  EXPECT_THROW(image.LoadFromStream(stream), EOutOfMemory);
  image.Reset();
  EXPECT_EQ(image.RasterMemory.Used(), 0u);
}

}  // namespace
}  // namespace kestrune
