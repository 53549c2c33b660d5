// SPDX-License-Identifier: MIT
// Cross-check against giflib: every corpus GIF that giflib reads without error loads in
// Kestrune, and frame 0 (its raster and its rendering) holds giflib's colour indices. Files
// giflib refuses load with warnings or raise a GIF error, and never crash or hang.
#include <cstring>

#include "GifTestSupport.h"
#include "GiflibOracle.h"
#include "TestSupport.h"

namespace kestrune {
namespace {

// The first frame that has an image (frames of extensions only come after the images).
TGIFSubImage* FirstImage(TGIFImage& image) {
  for (int i = 0; i < image.FrameCount(); ++i)
    if (image.Frame(i)->RasterSize > 0) return image.Frame(i);
  return nullptr;
}

TEST(GifOracle, CorpusMatchesGiflib) {
  KESTRUNE_REQUIRE_CORPUS();
  const auto files = test::CorpusFiles("gif", {".gif"});
  ASSERT_FALSE(files.empty());
  int compared = 0, refused_by_giflib = 0, rendered = 0, unknown_extension = 0;
  for (const std::string& path : files) {
    SCOPED_TRACE(path);
    const test::GiflibResult decoded = test::GiflibDecode(test::ReadFileBytes(path));
    const bool giflib_read = decoded.ok && !decoded.frames.empty();
    TGIFImage image;
    test::WarningRecorder warnings(image);
    std::string error;
    try {
      image.LoadFromFile(path);
    } catch (const GIFException& e) {
      error = e.Message();
    } catch (const EOutOfMemory& e) {
      error = e.Message();  // a frame beyond the size cap
    }
    if (!giflib_read) {
      ++refused_by_giflib;
      continue;  // loaded or refused with a GIF error: either way no crash
    }
    // An extension label without a class (0x2A, say) fails the load on purpose, where giflib
    // skips the block.
    if (error == gif::kUnknownExtensionText) {
      ++unknown_extension;
      continue;
    }
    ASSERT_EQ(error, "");
    const test::GiflibFrame& expected = decoded.frames[0];
    TGIFSubImage* frame = FirstImage(image);
    if (expected.pixels.empty()) continue;
    ASSERT_NE(frame, nullptr);
    ASSERT_EQ(frame->Width(), expected.width);
    ASSERT_EQ(frame->Height(), expected.height);
    ASSERT_EQ(0, std::memcmp(frame->Raster.get(), expected.pixels.data(), expected.pixels.size()));
    ++compared;
    // The plain rendering keeps every index.
    if (expected.pixels.size() > (1u << 22) || frame->EffectiveColorMap()->EntryCount == 0)
      continue;
    TBitmap* bitmap = frame->FrameBitmap();
    ASSERT_NE(bitmap, nullptr);
    ASSERT_EQ(bitmap->PixelFormat(), TPixelFormat::pf8bit);
    for (int y = 0; y < expected.height; ++y)
      ASSERT_EQ(0, std::memcmp(bitmap->ScanLine(y),
                               expected.pixels.data() + static_cast<size_t>(y) * expected.width,
                               static_cast<size_t>(expected.width)))
          << "row " << y;
    ++rendered;
  }
  std::printf("compared %d files (%d renderings); giflib refused %d; unknown extensions %d\n",
              compared, rendered, refused_by_giflib, unknown_extension);
  EXPECT_LE(unknown_extension, 3);
  EXPECT_GT(compared, 50);
}

}  // namespace
}  // namespace kestrune
