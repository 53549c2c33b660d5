// SPDX-License-Identifier: MIT
// The lossless GIF turn against gifsicle: every animated corpus GIF and generated animations
// (offset frames, local tables, every disposal, transparency, interlace, a loop, a comment),
// turned both ways by Kestrune and by `gifsicle --rotate-90` / `--rotate-270`, both outputs
// decoded with giflib. Frame count, delays, disposal, transparency and the loop must agree,
// and so must every frame's pixels as colours through their tables. Where gifsicle places a
// frame differently (it may crop a frame to the screen), the frames are compared as a viewer
// shows them instead: composed on the screen one after another.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "GiflibOracle.h"
#include "JobTestSupport.h"
#include "convert/GifLosslessTurn.h"
#include "gif/GIFImage.h"

namespace kestrune {
namespace {

using test::GiflibColor;
using test::GiflibFrame;
using test::GiflibResult;
using test::ShellQuote;
using test::TempDir;

// ---- a generated animation, written with giflib ----

struct AnimFrame {
  int left, top, width, height;
  std::vector<GiflibColor> local;  // empty: the global table
  bool interlaced = false;
  int delay = 0, disposal = 0, transparent = -1;
};

struct Animation {
  int width, height;
  std::vector<GiflibColor> global;  // empty: none
  std::vector<AnimFrame> frames;
  int loop = -1;  // no loop extension
  std::string comment;
};

ColorMapObject* MakeMap(std::vector<GiflibColor> table) {
  if (table.empty()) return nullptr;
  size_t size = 2;
  while (size < table.size()) size *= 2;
  table.resize(size, GiflibColor{0, 0, 0});
  std::vector<GifColorType> colours;
  for (const GiflibColor& c : table) colours.push_back({c[0], c[1], c[2]});
  return GifMakeMapObject(static_cast<int>(size), colours.data());
}

// Pixel (x, y) of frame i: an index that tells where it came from, within the frame's table.
uint8_t PixelOf(const Animation& a, size_t i, int x, int y) {
  const AnimFrame& f = a.frames[i];
  const size_t colours = f.local.empty() ? a.global.size() : f.local.size();
  return static_cast<uint8_t>((x * 7 + y * 3 + static_cast<int>(i)) % colours);
}

bool WriteAnimation(const std::string& path, const Animation& a) {
  int error = 0;
  GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
  if (!gif) return false;
  EGifSetGifVersion(gif, true);
  ColorMapObject* global = MakeMap(a.global);
  bool ok = EGifPutScreenDesc(gif, a.width, a.height, 8, 0, global) == GIF_OK;
  GifFreeMapObject(global);
  if (ok && a.loop >= 0) {
    const uint8_t loop[3] = {1, static_cast<uint8_t>(a.loop), static_cast<uint8_t>(a.loop >> 8)};
    ok = EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
         EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0") == GIF_OK &&
         EGifPutExtensionBlock(gif, 3, loop) == GIF_OK && EGifPutExtensionTrailer(gif) == GIF_OK;
  }
  if (ok && !a.comment.empty()) ok = EGifPutComment(gif, a.comment.c_str()) == GIF_OK;
  for (size_t i = 0; ok && i < a.frames.size(); ++i) {
    const AnimFrame& f = a.frames[i];
    GraphicsControlBlock control{f.disposal, false, f.delay, f.transparent};
    GifByteType bytes[4];
    EGifGCBToExtension(&control, bytes);
    ColorMapObject* local = MakeMap(f.local);
    ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, bytes) == GIF_OK &&
         EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, f.interlaced, local) == GIF_OK;
    GifFreeMapObject(local);
    // giflib takes the rows in the order they are stored: the four passes when interlaced.
    std::vector<int> rows;
    const int starts[4] = {0, 4, 2, 1}, steps[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < (f.interlaced ? 4 : 1); ++pass)
      for (int y = f.interlaced ? starts[pass] : 0; y < f.height;
           y += f.interlaced ? steps[pass] : 1)
        rows.push_back(y);
    std::vector<uint8_t> line(static_cast<size_t>(f.width));
    for (int y : rows) {
      for (int x = 0; x < f.width; ++x) line[static_cast<size_t>(x)] = PixelOf(a, i, x, y);
      if (ok) ok = EGifPutLine(gif, line.data(), f.width) == GIF_OK;
    }
  }
  return EGifCloseFile(gif, &error) == GIF_OK && ok;
}

std::vector<GiflibColor> Ramp(int n, int seed) {
  std::vector<GiflibColor> table;
  for (int i = 0; i < n; ++i)
    table.push_back({static_cast<uint8_t>(i * 37 + seed), static_cast<uint8_t>(i * 11 + seed * 3),
                     static_cast<uint8_t>(255 - i * 5 - seed)});
  return table;
}

// Portrait animations that together cover what the turn must keep.
std::vector<std::pair<std::string, Animation>> GeneratedAnimations() {
  std::vector<std::pair<std::string, Animation>> all;
  // Offset frames on the global table, every disposal, a transparent one, a loop, a comment.
  all.push_back({"disposals", {13, 21, Ramp(16, 0), {}, 0, "turned, not lost"}});
  Animation& d = all.back().second;
  d.frames = {{0, 0, 13, 21, {}, false, 10, 0, -1},
              {2, 3, 5, 7, {}, false, 20, 1, 4},
              {7, 10, 6, 11, {}, false, 30, 2, -1},
              {1, 14, 9, 4, {}, false, 40, 3, 0},
              {0, 0, 1, 1, {}, false, 0, 1, -1}};
  // Local tables of several sizes, interlaced frames (of fewer and more than 8 rows), no
  // global table, a loop count.
  all.push_back({"local-tables", {10, 30, {}, {}, 7, ""}});
  Animation& l = all.back().second;
  l.frames = {{0, 0, 10, 30, Ramp(256, 1), true, 5, 1, -1},
              {3, 2, 4, 5, Ramp(2, 2), true, 6, 2, 1},
              {1, 9, 8, 17, Ramp(5, 3), false, 7, 3, 3},
              {4, 20, 3, 10, Ramp(64, 4), true, 8, 0, 63}};
  // A frame reaching past the logical screen: the screen grows to hold it.
  all.push_back({"past-the-screen", {10, 20, Ramp(8, 5), {}, 0, ""}});
  all.back().second.frames = {{0, 0, 10, 20, {}, false, 10, 1, -1},
                              {8, 15, 6, 9, {}, false, 10, 1, 2}};
  return all;
}

// ---- the comparison ----

// Each pixel of a frame as its colour (0xRRGGBB), or kClear where it is transparent.
constexpr uint32_t kClear = 0xFF000000;

const std::vector<GiflibColor>& TableOf(const GiflibResult& gif, const GiflibFrame& f) {
  return f.local_table.empty() ? gif.global_table : f.local_table;
}

// With `by_index` (for a frame that has no colour table, and so no colours) the indices stand
// in for the colours.
std::vector<uint32_t> FrameColours(const GiflibResult& gif, const GiflibFrame& f,
                                   bool by_index = false) {
  const std::vector<GiflibColor>& table = TableOf(gif, f);
  std::vector<uint32_t> out;
  for (uint8_t p : f.pixels) {
    if (p == f.transparent) {
      out.push_back(kClear);
    } else if (by_index || table.empty()) {
      out.push_back(0x01000000u | p);
    } else {
      const GiflibColor c = p < table.size() ? table[p] : GiflibColor{0, 0, 0};
      out.push_back(uint32_t{c[0]} << 16 | c[1] << 8 | c[2]);
    }
  }
  return out;
}

// What a viewer shows after each frame: the screen starts clear, each frame's opaque pixels
// are drawn (clipped to the screen), and its disposal applies before the next.
std::vector<std::vector<uint32_t>> Composed(const GiflibResult& gif) {
  const int w = gif.screen_width, h = gif.screen_height;
  std::vector<uint32_t> screen(static_cast<size_t>(w) * h, kClear);
  std::vector<std::vector<uint32_t>> shown;
  for (const GiflibFrame& f : gif.frames) {
    const std::vector<uint32_t> before = screen;
    const std::vector<uint32_t> colours = FrameColours(gif, f);
    for (int y = 0; y < f.height; ++y)
      for (int x = 0; x < f.width; ++x) {
        const int sx = f.left + x, sy = f.top + y;
        const uint32_t c = colours[static_cast<size_t>(y) * f.width + x];
        if (sx < w && sy < h && c != kClear) screen[static_cast<size_t>(sy) * w + sx] = c;
      }
    shown.push_back(screen);
    for (int y = f.top; f.disposal >= 2 && y < std::min(h, f.top + f.height); ++y)
      for (int x = f.left; x < std::min(w, f.left + f.width); ++x) {
        const size_t at = static_cast<size_t>(y) * w + x;
        screen[at] = f.disposal == 2 ? kClear : before[at];
      }
  }
  return shown;
}

// "" when the two decoded files show the same animation, else what differs. `as_viewer`
// tells whether the pixels had to be compared as composed screens.
std::string Compare(const GiflibResult& source, const GiflibResult& ours,
                    const GiflibResult& theirs, bool* as_viewer) {
  if (!ours.ok) return "giflib cannot read ours: " + ours.error;
  if (!theirs.ok) return "giflib cannot read gifsicle's: " + theirs.error;
  if (ours.screen_width != theirs.screen_width || ours.screen_height != theirs.screen_height)
    return "screen " + std::to_string(ours.screen_width) + "x" +
           std::to_string(ours.screen_height) + " against " + std::to_string(theirs.screen_width) +
           "x" + std::to_string(theirs.screen_height);
  if (ours.frames.size() != theirs.frames.size())
    return std::to_string(ours.frames.size()) + " frames against " +
           std::to_string(theirs.frames.size());
  // gifsicle keeps one loop extension; a file with several keeps them all, as they were.
  const GiflibResult& loops = source.loop_counts.size() > 1 ? source : theirs;
  if (ours.loop_counts != loops.loop_counts) return "loop counts differ";
  bool same_rectangles = true;
  for (size_t i = 0; i < ours.frames.size(); ++i) {
    const GiflibFrame &a = ours.frames[i], &b = theirs.frames[i];
    const std::string at = "frame " + std::to_string(i) + ": ";
    if (a.delay != b.delay || a.disposal != b.disposal) return at + "delay or disposal differs";
    if ((a.transparent < 0) != (b.transparent < 0)) return at + "transparency differs";
    same_rectangles = same_rectangles && a.left == b.left && a.top == b.top && a.width == b.width &&
                      a.height == b.height;
  }
  *as_viewer = !same_rectangles;
  if (same_rectangles) {
    for (size_t i = 0; i < ours.frames.size(); ++i) {
      const GiflibFrame &a = ours.frames[i], &b = theirs.frames[i];
      const bool by_index = TableOf(ours, a).empty() || TableOf(theirs, b).empty();
      if (FrameColours(ours, a, by_index) != FrameColours(theirs, b, by_index))
        return "frame " + std::to_string(i) + ": pixels differ";
    }
  } else {
    const auto a = Composed(ours), b = Composed(theirs);
    for (size_t i = 0; i < a.size(); ++i)
      if (a[i] != b[i]) return "frame " + std::to_string(i) + " as shown: pixels differ";
  }
  return "";
}

// Turns `input` with Kestrune's model and with gifsicle, both directions; "" when they agree.
std::string CheckAgainstGifsicle(const std::string& input, const TempDir& dir, bool* as_viewer,
                                 std::vector<TWarning>* warnings) {
  for (const bool clockwise : {true, false}) {
    const std::string ours = (dir / "ours.gif"), theirs = (dir / "theirs.gif");
    TGIFImage image;
    image.LoadFromFile(input);
    TurnGifLossless(image, clockwise,
                    [&](const TWarning& warning) { warnings->push_back(warning); });
    image.SaveToFile(ours);
    const std::string command = std::string("gifsicle ") +
                                (clockwise ? "--rotate-90 " : "--rotate-270 ") + ShellQuote(input) +
                                " -o " + ShellQuote(theirs);
    std::string err;
    if (test::RunCommand(command, nullptr, &err) != 0) return "gifsicle failed: " + err;
    const std::string diff = Compare(test::GiflibDecode(test::ReadFileBytes(input)),
                                     test::GiflibDecode(test::ReadFileBytes(ours)),
                                     test::GiflibDecode(test::ReadFileBytes(theirs)), as_viewer);
    if (!diff.empty()) return (clockwise ? "clockwise: " : "counter-clockwise: ") + diff;
  }
  return "";
}

TEST(GifLossless, GeneratedAnimationsMatchGifsicleFrameForFrame) {
  TempDir dir;
  for (const auto& [name, animation] : GeneratedAnimations()) {
    SCOPED_TRACE(name);
    const std::string input = dir / (name + ".gif");
    ASSERT_TRUE(WriteAnimation(input, animation));
    bool as_viewer = false;
    std::vector<TWarning> warnings;
    EXPECT_EQ(CheckAgainstGifsicle(input, dir, &as_viewer, &warnings), "");
    EXPECT_FALSE(as_viewer) << "every frame lies on the screen: rectangles must agree";
    EXPECT_EQ(warnings.empty(), name != "past-the-screen");
    // What gifsicle is not asked about: the interlace flags and the comment stay.
    const std::vector<uint8_t> ours = test::ReadFileBytes(dir / "ours.gif");
    const GiflibResult turned = test::GiflibDecode(ours);
    ASSERT_EQ(turned.frames.size(), animation.frames.size());
    for (size_t i = 0; i < turned.frames.size(); ++i)
      EXPECT_EQ(turned.frames[i].interlaced, animation.frames[i].interlaced) << "frame " << i;
    const std::string text(ours.begin(), ours.end());
    EXPECT_NE(text.find(animation.comment), std::string::npos);
  }
}

TEST(GifLossless, AnimatedCorpusGifsMatchGifsicle) {
  KESTRUNE_REQUIRE_CORPUS();
  TempDir dir;
  int checked = 0;
  for (const std::string& path : test::CorpusFiles("gif", {".gif"})) {
    const GiflibResult source = test::GiflibDecode(test::ReadFileBytes(path));
    if (!source.ok || source.frames.size() < 2) continue;
    SCOPED_TRACE(path);
    bool as_viewer = false;
    std::vector<TWarning> warnings;
    try {
      EXPECT_EQ(CheckAgainstGifsicle(path, dir, &as_viewer, &warnings), "");
    } catch (const Exception& e) {
      ADD_FAILURE() << "Kestrune refuses a file giflib reads: " << e.what();
    }
    if (as_viewer) std::cout << "compared as shown: " << path << "\n";
    ++checked;
  }
  EXPECT_GT(checked, 0);
}

// Through kestrune-cli: --lossless turns a portrait animation whole; a landscape one is still
// copied byte for byte; without the switch the output is the one-frame picture.
TEST(GifLossless, CommandLineTurnsPortraitAnimationsWholeAndCopiesOthers) {
  TempDir dir;
  Animation animation = GeneratedAnimations().front().second;
  ASSERT_TRUE(WriteAnimation(dir / "tall.gif", animation));
  std::swap(animation.width, animation.height);
  for (AnimFrame& f : animation.frames) f = {0, 0, 1, 1, {}, false, f.delay, f.disposal, -1};
  ASSERT_TRUE(WriteAnimation(dir / "wide.gif", animation));
  const std::string cli = ShellQuote(test::CliPath());
  std::string err;
  ASSERT_EQ(test::RunCommand(cli + " --lossless " + ShellQuote(dir / "tall.gif") + " " +
                                 ShellQuote(dir / "wide.gif"),
                             nullptr, &err),
            0)
      << err;
  const GiflibResult tall = test::GiflibDecode(test::ReadFileBytes(dir / "tall_PSP.gif"));
  ASSERT_TRUE(tall.ok) << tall.error;
  EXPECT_EQ(tall.screen_width, 21);
  EXPECT_EQ(tall.screen_height, 13);
  EXPECT_EQ(tall.frames.size(), 5u);
  EXPECT_EQ(test::ReadFileBytes(dir / "wide_PSP.gif"), test::ReadFileBytes(dir / "wide.gif"));

  std::filesystem::create_directory(dir / "plain");
  ASSERT_EQ(test::RunCommand(cli + " --out-dir " + ShellQuote(dir / "plain") + " " +
                                 ShellQuote(dir / "tall.gif"),
                             nullptr, &err),
            0)
      << err;
  EXPECT_EQ(test::GiflibDecode(test::ReadFileBytes(dir / "plain/tall_PSP.gif")).frames.size(), 1u);
}

// The turned rasters are charged to the budget the frames were read under: a file whose
// frames leave less room than one turned frame raises instead of passing the budget.
TEST(GifLossless, TurnedFramesAreChargedToTheFramesBudget) {
  TempDir dir;
  ASSERT_TRUE(WriteAnimation(dir / "in.gif", GeneratedAnimations().front().second));
  TGIFImage image;
  image.LoadFromFile(dir / "in.gif");
  const uint64_t largest = 13 * 21;
  image.RasterMemory.Take(kMaxAllFramesBytes - image.RasterMemory.Used() - largest + 1);
  EXPECT_THROW(TurnGifLossless(image, true, nullptr), EOutOfMemory);
  image.RasterMemory.Give(1);
  EXPECT_NO_THROW(TurnGifLossless(image, true, nullptr));
}

}  // namespace
}  // namespace kestrune
