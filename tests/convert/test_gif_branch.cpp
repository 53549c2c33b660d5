// SPDX-License-Identifier: MIT
// The ".gif" branch of the job: GIF files load, square and landscape ones are copied,
// unreadable ones raise their error, portrait ones are turned.
#include "GifTestSupport.h"
#include "JobTestSupport.h"
#include "convert/ConvertFile.h"
#include "convert/FormatBranches.h"

namespace kestrune {
namespace {

using test::Bytes;
using test::Cat;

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
  for (const char* name : {"wide.gif", "square.GIF", "tall.gif"})
    ConvertFile(dir / name, settings, log);
  EXPECT_EQ(log.lines, (std::vector<std::string>{"コピーのみ (wide.gif)", "コピーのみ (square.GIF)",
                                                 "変換完了 (tall.gif)"}));
  EXPECT_EQ(test::ReadFileBytes(dir / "wide_PSP.gif"), Gif(3, 2));
  try {
    ConvertFile(dir / "broken.gif", settings, log);
    FAIL();
  } catch (const GIFException& e) {
    EXPECT_STREQ(e.what(), gif::kInvalidSignatureText);
  }
  EXPECT_FALSE(test::FileExists(dir / "broken_PSP.gif"));
  EXPECT_EQ(log.lines.size(), 3u);
}

// The lossless switch is read once for a file, with the other settings before the file is
// read, whatever the file's shape: the branch takes it from the file's road.
TEST(GifBranch, LosslessReadOnceBeforeTheFile) {
  struct Recording : test::FakeSettings {
    TOptionValues Options() override {
      reads.push_back("Options");
      TOptionValues options;
      options.Lossless = true;
      return options;
    }
  };
  test::TempDir dir;
  test::FakeLog log;
  test::WriteFileBytes(dir / "tall.gif", Gif(2, 3));
  test::WriteFileBytes(dir / "wide.gif", Gif(3, 2));
  for (const char* name : {"tall.gif", "wide.gif"}) {
    Recording settings;
    ConvertFile(dir / name, settings, log);
    EXPECT_EQ(settings.reads,
              (std::vector<std::string>{"RadioButton1", "cmbAddPSP", "cmbDirection", "Options"}))
        << name;
  }
  EXPECT_EQ(log.lines, (std::vector<std::string>{"変換完了 (tall.gif)", "コピーのみ (wide.gif)"}));
}

struct LosslessSettings : test::FakeSettings {
  TOptionValues Options() override {
    TOptionValues options;
    options.Lossless = true;
    return options;
  }
};

// Files that hold no picture: a header alone, or a header and a comment, whatever the
// screen's shape. Neither turned nor copied, on either road: invalid GIF data, no output, no
// log line.
const std::pair<const char*, Bytes> kNoPicture[] = {
    {"tall.gif", Cat({test::Header(16, 32), {0x3B}})},
    {"wide.gif", Cat({test::Header(32, 16), {0x3B}})},
    {"said.gif", Cat({test::Header(16, 32), {0x21, 0xFE, 0x01, 'x', 0x00, 0x3B}})},
};

TEST(GifBranch, FileWithoutPictureIsInvalidOnEveryRoad) {
  for (const bool lossless : {false, true}) {
    for (const auto& [name, bytes] : kNoPicture) {
      SCOPED_TRACE(std::string(name) + (lossless ? " lossless" : ""));
      test::TempDir dir;
      test::FakeSettings plain;
      LosslessSettings whole;
      test::FakeLog log;
      test::WriteFileBytes(dir / name, bytes);
      try {
        ConvertFile(dir / name, lossless ? whole : plain, log);
        ADD_FAILURE() << "no error";
      } catch (const GIFException& e) {
        EXPECT_STREQ(e.what(), gif::kInvalidDataText);
      }
      EXPECT_EQ(dir.List(), std::vector<std::string>{name});
      EXPECT_TRUE(log.lines.empty());
    }
  }
}

// The same through kestrune-cli: an error line for each file, exit status 1, nothing logged
// as done.
TEST(GifBranch, FileWithoutPictureFailsTheCommandLine) {
  for (const char* option : {"", "--lossless "}) {
    SCOPED_TRACE(option);
    test::TempDir dir;
    std::string names, errors;
    for (const auto& [name, bytes] : kNoPicture) {
      test::WriteFileBytes(dir / name, bytes);
      names += std::string(" ") + name;
      errors += std::string("kestrune-cli: ") + name + ": " + gif::kInvalidDataText + ".\n";
    }
    std::string out, err;
    EXPECT_EQ(
        test::RunCommand("cd " + test::ShellQuote(dir.Path()) + " && " +
                             test::ShellQuote(test::CliPath()) + " --keep-going " + option + names,
                         &out, &err),
        1);
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, errors + "kestrune-cli: 3 files: 3 failed\n");
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"said.gif", "tall.gif", "wide.gif"}));
  }
}

// A Graphic Control Extension whose transparency flag is set (index 0).
const Bytes kTransparentControl = {0x21, 0xF9, 0x04, 0x01, 0x00, 0x00, 0x00, 0x00};

// A Comment Extension: "hi".
const Bytes kComment = {0x21, 0xFE, 0x02, 'h', 'i', 0x00};

// Warnings reach the job's log: the reader's, each text once per file, and for a turned GIF
// what the output leaves out (frames counted only where they hold a picture). A missing
// trailer alone loads silently.
TEST(GifBranch, WarningsOfTheReaderAndOfTheConversion) {
  const Bytes frame = Cat({test::Descriptor(0, 0, 2, 3), test::LiteralData(2, Bytes(6, 1))});
  // Image data that ends after one pixel of six, without an end code.
  const Bytes short_frame =
      Cat({test::Descriptor(0, 0, 2, 3),
           test::ImageData(2, test::CodePacker().Put(4, 3).Put(1, 3).Finish())});
  struct Case {
    const char* what;
    Bytes gif;
    std::vector<TWarning> warnings;
  };
  using test::W;
  const TWarning dropped2 = W(TWarningId::GifFramesDropped, {2});
  const Case cases[] = {
      {"no trailer", Cat({test::Header(2, 3), frame}), {}},
      {"stray bytes after the last frame",
       Cat({test::Header(3, 2),
            test::Descriptor(0, 0, 3, 2),
            test::LiteralData(2, Bytes(6, 1)),
            {'j', 'u', 'n', 'k'}}),
       {W(TWarningId::GifUnknownBlock), W(TWarningId::GifInvalidTrailer)}},
      {"three frames, the first transparent",
       Cat({test::Header(2, 3), kTransparentControl, frame, frame, frame, {0x3B}}),
       {W(TWarningId::GifFramesDropped, {3}), W(TWarningId::GifTransparencyDropped)}},
      {"one frame, then a comment", Cat({test::Header(2, 3), frame, kComment, {0x3B}}), {}},
      {"two frames, each after a comment",
       Cat({test::Header(2, 3), kComment, frame, kComment, frame, {0x3B}}),
       {dropped2}},
      {"two short frames",
       Cat({test::Header(2, 3), short_frame, short_frame}),
       {W(TWarningId::GifBitBufferUnderrun), dropped2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    test::FakeSettings settings;
    test::FakeLog log;
    test::WriteFileBytes(dir / "x.gif", c.gif);
    ConvertFile(dir / "x.gif", settings, log);
    EXPECT_EQ(log.warnings, c.warnings);
    EXPECT_EQ(log.lines.size(), 1u);
  }
}

}  // namespace
}  // namespace kestrune
