// The ".gif" branch of the job: GIF files load, square and landscape ones are copied,
// unreadable ones raise their error, portrait ones are turned.
#include "GifTestSupport.h"
#include "TestSupport.h"
#include "convert/ConvertFile.h"

namespace kestrune {
namespace {

using test::Bytes;
using test::Cat;

// Builds a small GIF in four parts: a header, one image descriptor covering the whole screen,
// literal image data with a minimum code size of 2 in which every pixel is 1, and the 0x3B
// trailer.
Bytes Gif(int width, int height) {
  Bytes pixels(static_cast<size_t>(width * height), 1);
  return Cat({test::Header(width, height),
              test::Descriptor(0, 0, width, height),
              test::LiteralData(2, pixels),
              {0x3B}});
}

TEST(GifBranch, CopiesLoadsAndRaises) {
  test::TempDir dir;
  test::FakeSettings settings;
  test::FakeLog log;
  test::WriteFileBytes(dir / "wide.gif", Gif(3, 2));
  test::WriteFileBytes(dir / "square.GIF", Gif(2, 2));
  test::WriteFileBytes(dir / "tall.gif", Gif(2, 3));
  test::WriteFileBytes(dir / "broken.gif", Bytes(20, 'x'));
  // The upper-case ".GIF" is handled like ".gif". Only the 2x3 portrait file is turned; the other
  // two are copied.
  for (const char* name : {"wide.gif", "square.GIF", "tall.gif"})
    ConvertFile(dir / name, settings, log);
  EXPECT_EQ(log.lines, (std::vector<std::string>{"コピーのみ (wide.gif)", "コピーのみ (square.GIF)",
                                                 "変換完了 (tall.gif)"}));
  // The copy is byte for byte the input.
  EXPECT_EQ(test::ReadFileBytes(dir / "wide_PSP.gif"), Gif(3, 2));
  try {
    // A file without a GIF signature raises GIFException. It leaves no output and adds no log
    // line.
    ConvertFile(dir / "broken.gif", settings, log);
    FAIL();
  } catch (const GIFException& e) {
    EXPECT_STREQ(e.what(), gif::kInvalidSignatureText);
  }
  EXPECT_FALSE(test::FileExists(dir / "broken_PSP.gif"));
  EXPECT_EQ(log.lines.size(), 3u);
}

}  // namespace
}  // namespace kestrune
