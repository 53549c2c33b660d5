// SPDX-License-Identifier: MIT
// What an input may cost. The size checkpoint's arithmetic and rules, then whole files
// through the job in kestrune-cost-probe, a child process under an address-space limit
// (RLIMIT_AS): files whose headers promise far more than their data holds are refused with
// their format's error, and files at the limits of what the checkpoint lets through convert
// within their bound. Every file is built here; times are measured by bench/, not here.
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <cstring>
#include <filesystem>
#include <limits>
#include <random>
#include <sstream>

#include <jerror.h>
#include <jpeglib.h>

#include "GifTestSupport.h"
#include "JobTestSupport.h"
#include "JpegTestSupport.h"
#include "PngTestSupport.h"
#include "formats/jpeg/JpegMetadata.h"
#include "picture/PixelLimits.h"
#include "platform/Exceptions.h"
#include "platform/PlatformMessages.h"

namespace kestrune {
namespace {

using test::TempDir;

constexpr uint64_t kMax64 = std::numeric_limits<uint64_t>::max();

TEST(SizeCheckpoint, ProductsSaturateInsteadOfWrapping) {
  EXPECT_EQ(SaturatingProduct(0, kMax64), 0u);
  EXPECT_EQ(SaturatingProduct(uint64_t{1} << 31, uint64_t{1} << 31), uint64_t{1} << 62);
  EXPECT_EQ(SaturatingProduct(uint64_t{1} << 32, uint64_t{1} << 32), kMax64);
  EXPECT_EQ(SaturatingProduct(kMax64, 2), kMax64);
}

TEST(SizeCheckpoint, PixelCap) {
  struct Case {
    int64_t width, height;
    bool allowed;
  } cases[] = {
      {0, 0, true},
      {8192, 16384, true},  // exactly 2^27
      {8192, 16385, false},
      {1, kMaxBitmapPixels, true},
      {int64_t{1} << 31, int64_t{1} << 31, false},
      {int64_t{1} << 62, 4, false},  // would wrap to 0 in 64 bits
      {-1, 10, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PixelCountAllowed(c.width, c.height), c.allowed) << c.width << " x " << c.height;
    if (c.allowed)
      EXPECT_NO_THROW(CheckPixelCount(c.width, c.height));
    else
      EXPECT_THROW(CheckPixelCount(c.width, c.height), EOutOfMemory);
  }
}

TEST(SizeCheckpoint, DataTestAllowsSlackThenUnitsPerByte) {
  struct Case {
    uint64_t units, bytes, per_byte, slack;
    bool holds;
  } cases[] = {
      {1000, 0, 128, 1000, true},  // within the slack, whatever the data
      {1001, 0, 128, 1000, false},
      {1000 + 128 * 10, 10, 128, 1000, true},
      {1000 + 128 * 10 + 1, 10, 128, 1000, false},
      {kMax64, kMax64, 2, 0, true},  // the product saturates
      {kMax64, 1 << 20, 1 << 20, kSlackPixels, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DataCanHold(c.units, c.bytes, c.per_byte, c.slack), c.holds)
        << c.units << " units from " << c.bytes << " bytes";
}

TEST(SizeCheckpoint, WorkingMemoryIsOneAndAHalfPicturesPlusSlack) {
  const uint64_t picture = uint64_t{1000} * 1000 * 4;
  EXPECT_TRUE(WorkingMemoryAllowed(picture * 3 / 2 + kSlackWorkingBytes, 1000, 1000));
  EXPECT_FALSE(WorkingMemoryAllowed(picture * 3 / 2 + kSlackWorkingBytes + 1, 1000, 1000));
  EXPECT_TRUE(WorkingMemoryAllowed(kSlackWorkingBytes, 0, 0));
  EXPECT_FALSE(WorkingMemoryAllowed(kSlackWorkingBytes + 1, 0, 0));
  EXPECT_FALSE(WorkingMemoryAllowed(0, -1, 1000));
}

TEST(SizeCheckpoint, FramesTogetherStayUnderTheirCap) {
  TFramesMemory frames(1000);
  frames.Take(600);
  EXPECT_THROW(frames.Take(401), EOutOfMemory);
  EXPECT_EQ(frames.Used(), 600u);  // a refused frame takes nothing
  frames.Take(400);
  frames.Give(500);
  frames.Take(500);
  EXPECT_THROW(frames.Take(kMax64), EOutOfMemory);
  EXPECT_EQ(TFramesMemory().Used(), 0u);
}

// --- whole files under an address-space limit ------------------------------------------

struct TProbeRun {
  int status = -1;
  std::string out;  // one line per outcome
  std::string err;  // the peak figures
};

// Runs the job on the files in kestrune-cost-probe under `limit_mib` MiB of address space.
TProbeRun Probe(int limit_mib, const std::string& arguments) {
  TProbeRun run;
  run.status = test::RunCommand(
      test::ShellQuote(KESTRUNE_COST_PROBE) + " " + std::to_string(limit_mib) + " " + arguments,
      &run.out, &run.err);
  return run;
}

void WriteBytes(const TempDir& dir, const std::string& name, const std::vector<uint8_t>& bytes) {
  test::WriteFileBytes(dir / name, bytes);
}

// Run-length (RLE8) data as encoders write it: every row in runs of up to 255 pixels of one
// grey, then a line end; an end mark after the last row.
std::vector<uint8_t> RleRows(int width, int height) {
  std::vector<uint8_t> data;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; x += 255)
      data.insert(data.end(),
                  {static_cast<uint8_t>(std::min(255, width - x)), static_cast<uint8_t>(y)});
    data.insert(data.end(), {0, 0});
  }
  data.insert(data.end(), {0, 1});
  return data;
}

// A BMP of 256 grey levels whose pixel data is run-length (RLE8) data.
std::vector<uint8_t> Rle8Bmp(int32_t width, int32_t height, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> b;
  auto put = [&b](uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) b.push_back(static_cast<uint8_t>(value >> (8 * i)));
  };
  const uint32_t offset = 14 + 40 + 1024;
  b = {'B', 'M'};
  put(offset + static_cast<uint32_t>(data.size()), 4);
  put(0, 4);
  put(offset, 4);
  put(40, 4);
  put(static_cast<uint32_t>(width), 4);
  put(static_cast<uint32_t>(height), 4);
  put(1, 2);  // planes
  put(8, 2);  // bits per pixel
  put(1, 4);  // BI_RLE8
  put(static_cast<uint32_t>(data.size()), 4);
  put(0, 4), put(0, 4), put(256, 4), put(0, 4);  // resolutions, colours used, important
  for (uint32_t level = 0; level < 256; ++level) put(level * 0x010101, 4);
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

// An 8-bit RGB PNG whose rows are all the same, deflated whole.
std::vector<uint8_t> FlatPng(uint32_t width, uint32_t height) {
  std::vector<uint8_t> raw;
  raw.reserve((static_cast<size_t>(width) * 3 + 1) * height);
  for (uint32_t y = 0; y < height; ++y) {
    raw.push_back(0);  // filter: none
    for (uint32_t x = 0; x < width; ++x) raw.insert(raw.end(), {uint8_t(x * 40), 90, 200});
  }
  std::vector<uint8_t> deflated(compressBound(static_cast<uLong>(raw.size())));
  uLongf size = static_cast<uLongf>(deflated.size());
  EXPECT_EQ(compress2(deflated.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 9), Z_OK);
  deflated.resize(size);
  std::vector<uint8_t> file = test::png::HeaderOnlyPng(width, height);
  for (const auto& chunk : {test::png::Chunk("IDAT", deflated), test::png::Chunk("IEND", {})})
    file.insert(file.end(), chunk.begin(), chunk.end());
  return file;
}

// An RGBA PNG of width x height (height a multiple of 64) at 16 bits a sample,
// Adam7-interlaced or not, whose pixels repeat a tile of 8 x 64 random ones: a picture
// of many colours whose image data deflates some 250 times (4 MB at 8192 x 16384, 16 bits).
// Each pass is stored as one period of its rows (64 picture rows' worth), deflated once with
// a full flush at its end, so that it refers to nothing before it, and repeated: the file
// is built in a fraction of a second whatever its size.
std::vector<uint8_t> TiledPng(uint32_t width, uint32_t height, bool interlaced) {
  constexpr uint32_t kTileWidth = 8, kTileHeight = 64;
  constexpr size_t pixel = 8;
  std::mt19937 random(5);
  std::vector<uint8_t> tile(kTileWidth * kTileHeight * pixel);
  for (uint8_t& byte : tile) byte = static_cast<uint8_t>(random());
  // Column start and step, row start and step of each pass.
  std::vector<std::array<uint32_t, 4>> passes = {{0, 1, 0, 1}};
  if (interlaced)
    passes = {{0, 8, 0, 8}, {4, 8, 0, 8}, {0, 4, 4, 8}, {2, 4, 0, 4},
              {0, 2, 2, 4}, {1, 2, 0, 2}, {0, 1, 1, 2}};
  std::vector<uint8_t> idat = {0x78, 0x01};  // zlib's header: deflate, 32 KiB window
  uLong adler = adler32(0, nullptr, 0);
  for (const auto& p : passes) {
    std::vector<uint8_t> period;
    for (uint32_t y = p[2]; y < p[2] + kTileHeight; y += p[3]) {
      period.push_back(0);  // filter: none
      for (uint32_t x = p[0]; x < width; x += p[1]) {
        const uint8_t* in = tile.data() + ((y % kTileHeight) * kTileWidth + x % kTileWidth) * pixel;
        period.insert(period.end(), in, in + pixel);
      }
    }
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::vector<uint8_t> deflated(deflateBound(&z, static_cast<uLong>(period.size())) + 16);
    z.next_in = period.data();
    z.avail_in = static_cast<uInt>(period.size());
    z.next_out = deflated.data();
    z.avail_out = static_cast<uInt>(deflated.size());
    EXPECT_EQ(deflate(&z, Z_FULL_FLUSH), Z_OK);
    EXPECT_EQ(z.avail_in, 0u);
    deflated.erase(deflated.begin() + static_cast<ptrdiff_t>(z.total_out), deflated.end());
    deflateEnd(&z);
    const uLong period_adler = adler32(1, period.data(), static_cast<uInt>(period.size()));
    for (uint32_t k = 0; k < height / kTileHeight; ++k) {
      idat.insert(idat.end(), deflated.begin(), deflated.end());
      adler = adler32_combine(adler, period_adler, static_cast<z_off_t>(period.size()));
    }
  }
  idat.insert(idat.end(), {0x03, 0x00});  // an empty last block (fixed codes)
  for (int shift = 24; shift >= 0; shift -= 8) idat.push_back(static_cast<uint8_t>(adler >> shift));
  std::vector<uint8_t> header(13);
  for (int i = 0; i < 4; ++i) {
    header[i] = static_cast<uint8_t>(width >> (24 - 8 * i));
    header[4 + i] = static_cast<uint8_t>(height >> (24 - 8 * i));
  }
  header[8] = 16;
  header[9] = 6;  // RGBA
  header[12] = interlaced ? 1 : 0;
  std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  for (const auto& chunk : {test::png::Chunk("IHDR", header), test::png::Chunk("IDAT", idat),
                            test::png::Chunk("IEND", {})})
    file.insert(file.end(), chunk.begin(), chunk.end());
  return file;
}

// A GIF of `count` frames of width x height, each with image data of `pixels` literal codes
// (90 make 68 bytes).
std::vector<uint8_t> ManyFrameGif(int width, int height, int count, int pixels = 90) {
  std::vector<uint8_t> gif = test::Header(width, height);
  for (int i = 0; i < count; ++i)
    for (const auto& part : {test::Descriptor(0, 0, width, height),
                             test::LiteralData(2, test::Bytes(static_cast<size_t>(pixels), 1))})
      gif.insert(gif.end(), part.begin(), part.end());
  gif.push_back(0x3B);
  return gif;
}

// A GIF of 16 x 32 whose blocks are `count` repeats of `block`, before a frame covering the
// screen or, with `before_frame` false, the whole body.
std::vector<uint8_t> RepeatedBlockGif(const std::vector<uint8_t>& block, int count,
                                      bool before_frame) {
  std::vector<uint8_t> gif = test::Header(16, 32);
  gif.reserve(gif.size() + block.size() * static_cast<size_t>(count) + 64);
  for (int i = 0; i < count; ++i) gif.insert(gif.end(), block.begin(), block.end());
  if (before_frame)
    for (const auto& part : {test::Descriptor(0, 0, 16, 32), test::LiteralData(2, {1})})
      gif.insert(gif.end(), part.begin(), part.end());
  gif.push_back(0x3B);
  return gif;
}

std::string JpegError(int code) {
  return "error: JPEG エラー #" + std::to_string(code) + "\n";
}

// The reproducers of the hostile-file report: each is refused with its format's error (or
// handled as it should be) within 400 MiB of address space; the same files cost from 1 to
// 1.5 GiB before the checkpoint (the GIF of 60 frames 4.4 GiB).
TEST(BoundedCost, HostileFilesAreRefusedWithinFourHundredMebibytes) {
  TempDir dir;
  // Progressive, three components of 8192 x 16384, and no entropy data at all (146 bytes).
  WriteBytes(dir, "empty.jpg", test::THandJpeg(8192, 16384, 3, true).DcScan(0).End());
  // The same frame with 3000 scans that carry no data (30 KB).
  WriteBytes(dir, "scans.jpg",
             test::THandJpeg(8192, 16384, 3, true).DcScan(0).EmptyAcScans(2999).End());
  // Grey 8192 x 16384 with the whole first DC scan (one bit a block, 262 KB), so that the
  // data test passes, then 499 empty scans: each would be a pass over two million blocks.
  WriteBytes(dir, "passes.jpg",
             test::THandJpeg(8192, 16384, 1, true).DcScan().EmptyAcScans(499).End());
  // A PNG header of 8192 x 16384 with a scrap of image data.
  std::vector<uint8_t> png = test::png::HeaderOnlyPng(8192, 16384);
  for (const auto& chunk :
       {test::png::Chunk("IDAT", {0x78, 0x9C, 0x03, 0x00}), test::png::Chunk("IEND", {})})
    png.insert(png.end(), chunk.begin(), chunk.end());
  WriteBytes(dir, "scrap.png", png);
  // The first 272 KiB of the run-length data of 8192 x 16384.
  std::vector<uint8_t> runs = RleRows(8192, 16384);
  runs.resize(272 * 1024);
  WriteBytes(dir, "runs.bmp", Rle8Bmp(8192, 16384, runs));
  // 60 frames of 8000 x 8000, each with 68 bytes of image data (about 5 KB in all): the data
  // of all frames together once let every frame through, 4.4 GiB of rasters in all.
  WriteBytes(dir, "frames.gif", ManyFrameGif(8000, 8000, 60));

  const TProbeRun run = Probe(
      400, test::ShellQuote(dir / "empty.jpg") + " " + test::ShellQuote(dir / "scans.jpg") + " " +
               test::ShellQuote(dir / "passes.jpg") + " " + test::ShellQuote(dir / "scrap.png") +
               " " + test::ShellQuote(dir / "runs.bmp") + " " +
               test::ShellQuote(dir / "frames.gif"));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, JpegError(JERR_INPUT_EOF) + JpegError(JERR_INPUT_EOF) +
                         JpegError(JERR_BAD_SCAN_SCRIPT) +
                         "error: PNG エラー: Not enough image data\n"
                         "error: ビットマップイメージが不正です\n"
                         "error: Invalid image dimensions\n")
      << run.err;
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"empty.jpg", "frames.gif", "passes.jpg",
                                                  "runs.bmp", "scans.jpg", "scrap.png"}));
}

// Legitimate files at the edges of what the checkpoint lets through convert within 400 MiB:
// the tall PNG the writer once refused, a run-length BMP of 4096 x 9216 (324 KiB of data,
// 113 pixels a byte: near the 128 the checkpoint allows), a GIF of 300 frames of 560 x 560
// (94 MB of rasters, each frame a buffer of 306 KiB, which must cost its size and not a
// whole 2 MiB huge page: 600 MiB; each frame with the 121 bytes of data that could fill it,
// since what data do not cover is allowed once a file, not once a frame), and a landscape JPEG of 1
// GiB (sparse on disk) that is only looked at, not read.
TEST(BoundedCost, FilesAtTheEdgesConvertWithinFourHundredMebibytes) {
  TempDir dir;
  WriteBytes(dir, "tall.png", FlatPng(8, 1000001));
  WriteBytes(dir, "runs.bmp", Rle8Bmp(4096, 9216, RleRows(4096, 9216)));
  WriteBytes(dir, "many.gif", ManyFrameGif(560, 560, 300, 160));
  WriteBytes(dir, "wide.jpg", test::THandJpeg(64, 32, 1, false).DcScan().End());
  const int fd = ::open((dir / "wide.jpg").c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, off_t{1} << 30), 0);
  ::close(fd);

  const TProbeRun run =
      Probe(400, test::ShellQuote(dir / "tall.png") + " " + test::ShellQuote(dir / "runs.bmp") +
                     " " + test::ShellQuote(dir / "many.gif"));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "変換完了 (tall.png)\n変換完了 (runs.bmp)\nコピーのみ (many.gif)\n")
      << run.err;
  const std::vector<uint8_t> turned = test::ReadFileBytes(dir / "tall_PSP.png");
  ASSERT_GE(turned.size(), 24u);
  EXPECT_EQ(std::vector<uint8_t>(turned.begin() + 16, turned.begin() + 24),
            (std::vector<uint8_t>{0x00, 0x0F, 0x42, 0x41, 0, 0, 0, 8}));  // 1000001 x 8

  // The copy is aimed at a folder that does not exist, so that only the reading is tested.
  const TProbeRun wide = Probe(400, "--out-dir " + test::ShellQuote(dir / "missing") + " " +
                                        test::ShellQuote(dir / "wide.jpg"));
  EXPECT_EQ(wide.status, 0) << wide.err;
  EXPECT_NE(wide.out.find("コピーが失敗しました (wide.jpg)"), std::string::npos) << wide.out;
}

// A fit shrinks band by band as the file is decoded: the same PNG and run-length BMP, whose
// turned pictures alone take 31 and 144 MiB, fit the handheld's box and a box of one pixel
// within 64 MiB of address space, the probe's own included.
TEST(BoundedCost, FitsShrinkWithoutHoldingThePicture) {
  TempDir dir;
  WriteBytes(dir, "tall.png", FlatPng(8, 1000001));
  WriteBytes(dir, "runs.bmp", Rle8Bmp(4096, 9216, RleRows(4096, 9216)));
  for (const char* box : {"psp", "1x1"}) {
    SCOPED_TRACE(box);
    const TProbeRun run =
        Probe(64, std::string("--fit ") + box + " " + test::ShellQuote(dir / "tall.png") + " " +
                      test::ShellQuote(dir / "runs.bmp"));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "変換完了 (tall.png)\n変換完了 (runs.bmp)\n") << run.err;
  }
  const std::vector<uint8_t> shrunk = test::ReadFileBytes(dir / "tall_PSP.png");
  ASSERT_GE(shrunk.size(), 24u);
  EXPECT_EQ(std::vector<uint8_t>(shrunk.begin() + 16, shrunk.begin() + 24),
            (std::vector<uint8_t>{0, 0, 0, 1, 0, 0, 0, 1}));  // 1 x 1
}

// GIFs of 10 MB whose blocks are many and tiny: two million one-byte comments before one
// frame, and 666,000 frames of one pixel. Reading, holding, writing and freeing the blocks
// costs time in proportion to their number (these took over a minute when freeing a list
// went from its front, and when every frame asked all others for the widest colour table),
// so each is handled within the 10 s of CPU time any input of 10 MB is allowed, on both
// roads. The default road keeps the first frame only and converts both. Kept whole, their
// blocks would cost 173 and 234 MiB for a 16 x 32 picture: --lossless refuses both as out of
// memory once what it keeps passes 64 MiB, within the bound of that picture (64 MiB beside
// the probe's own address space, about 11 MiB), and leaves no output.
TEST(BoundedCost, GifsOfManyTinyBlocksStayWithinTenSecondsAndTheirBound) {
  TempDir dir;
  const std::vector<uint8_t> comment = {0x21, 0xFE, 0x01, 'x', 0x00};
  const std::vector<uint8_t> frame =
      test::Cat({test::Descriptor(0, 0, 1, 1), test::LiteralData(2, {1})});
  WriteBytes(dir, "comments.gif", RepeatedBlockGif(comment, 2000000, true));
  WriteBytes(dir, "frames.gif", RepeatedBlockGif(frame, 666000, false));
  for (const char* name : {"comments.gif", "frames.gif"})
    EXPECT_GE(std::filesystem::file_size(dir / name), 9990000u) << name;
  for (const bool lossless : {false, true}) {
    for (const std::string name : {"comments", "frames"}) {
      SCOPED_TRACE((lossless ? "--lossless " : "") + name);
      TProbeRun run;
      run.status = test::RunCommand("ulimit -t 10 && " + test::ShellQuote(KESTRUNE_COST_PROBE) +
                                        (lossless ? " 80 --lossless" : " 400") + " --out-dir " +
                                        test::ShellQuote(dir.Path()) + " " +
                                        test::ShellQuote(dir / (name + ".gif")),
                                    &run.out, &run.err);
      EXPECT_EQ(run.status, 0) << run.err;
      if (lossless) {
        EXPECT_EQ(run.out, std::string("error: ") + kOutOfMemoryText + "\n") << run.err;
        EXPECT_FALSE(test::FileExists(dir / (name + "_PSP.gif")));
      } else {
        EXPECT_NE(run.out.find("変換完了 (" + name + ".gif)\n"), std::string::npos)
            << run.out << run.err;
        std::filesystem::remove(dir / (name + "_PSP.gif"));
      }
    }
  }
}

// A GIF of 16 KB whose 16 x 32 screen holds 1000 frames of 1024 x 1024 with data for one
// pixel each once cost a gigabyte, each frame claiming its own megapixel beyond its data.
// The megapixel is the file's: the second such frame is refused, and the whole stays within
// the bound of a 16 x 32 picture, 64 MiB beside the probe's own address space (about 11 MiB).
TEST(BoundedCost, GifFramesWithoutDataShareOneMegapixel) {
  TempDir dir;
  const std::vector<uint8_t> frame =
      test::Cat({test::Descriptor(0, 0, 1024, 1024), test::LiteralData(2, {0})});
  WriteBytes(dir, "empty.gif", RepeatedBlockGif(frame, 1000, false));
  const TProbeRun run = Probe(16 + 64, test::ShellQuote(dir / "empty.gif"));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "error: Invalid image dimensions\n") << run.err;
  EXPECT_FALSE(test::FileExists(dir / "empty_PSP.gif"));
}

// The costliest JPEG the checkpoint lets through: progressive, three full-resolution
// components at the pixel cap (8192 x 16384), with its whole DC scan (768 KiB). Its
// coefficients (768 MiB) and the turned picture (512 MiB) stay within 2.5 times the
// picture's 32-bit size plus 64 MiB.
TEST(BoundedCost, CostliestJpegStaysWithinTwoAndAHalfPictures) {
  TempDir dir;
  WriteBytes(dir, "cap.jpg", test::THandJpeg(8192, 16384, 3, true).DcScan().End());
  const int limit_mib = 8192 * 16384 / (1 << 20) * 4 * 5 / 2 + 64;  // 1344
  const TProbeRun run = Probe(limit_mib, test::ShellQuote(dir / "cap.jpg"));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "変換完了 (cap.jpg)\n") << run.err;
}

// A PNG of RGBA 8192 x 16384 at 16 bits a sample, Adam7-interlaced (4 MB), and the same
// picture not interlaced: each converts within 8 s of CPU, inside the 10 s any input of
// 10 MB is allowed, and within 2.5 pictures plus 64 MiB; both give the same file. The
// passes' pixels, placed one by one in the turned picture, once took 10.5 s on their own.
TEST(BoundedCost, InterlacedPngCostsAboutWhatThePlainOneDoes) {
  TempDir dir;
  WriteBytes(dir, "adam7.png", TiledPng(8192, 16384, true));
  WriteBytes(dir, "plain.png", TiledPng(8192, 16384, false));
  const int limit_mib = 8192 * 16384 / (1 << 20) * 4 * 5 / 2 + 64;  // 1344
  for (const std::string name : {"adam7", "plain"}) {
    SCOPED_TRACE(name);
    EXPECT_LE(std::filesystem::file_size(dir / (name + ".png")), 10000000u);
    TProbeRun run;
    run.status = test::RunCommand("ulimit -t 8 && " + test::ShellQuote(KESTRUNE_COST_PROBE) + " " +
                                      std::to_string(limit_mib) + " " +
                                      test::ShellQuote(dir / (name + ".png")),
                                  &run.out, &run.err);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "変換完了 (" + name + ".png)\n") << run.err;
  }
  EXPECT_TRUE(test::ReadFileBytes(dir / "adam7_PSP.png") ==
              test::ReadFileBytes(dir / "plain_PSP.png"));
}

// --- JPEG metadata kept with --keep-metadata ----------------------------------------

// `count` COM segments of `size` bytes each put in right after the start marker of a
// portrait JPEG of 64 x 128.
std::vector<uint8_t> JpegWithComments(size_t count, size_t size) {
  const std::vector<uint8_t> jpeg = test::THandJpeg(64, 128, 1, false).DcScan().End();
  std::vector<uint8_t> segment = {0xFF, 0xFE, static_cast<uint8_t>((size + 2) >> 8),
                                  static_cast<uint8_t>(size + 2)};
  segment.resize(4 + size, 'c');
  std::vector<uint8_t> out(jpeg.begin(), jpeg.begin() + 2);
  out.reserve(jpeg.size() + count * segment.size());
  for (size_t i = 0; i < count; ++i) out.insert(out.end(), segment.begin(), segment.end());
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

// The COM segments of a JPEG file before its first scan.
size_t CommentCount(const std::vector<uint8_t>& jpeg) {
  size_t count = 0;
  for (size_t at = 2; at + 4 <= jpeg.size() && jpeg[at] == 0xFF && jpeg[at + 1] != 0xDA;
       at += 2 + (size_t{jpeg[at + 2]} << 8 | jpeg[at + 3]))
    count += jpeg[at + 1] == 0xFE;
  return count;
}

// The metadata budget counts each kept segment with its bookkeeping, and the segments are
// held once: two million one-byte comments (10 MB; once 248 MiB) stop at the budget with a
// warning, and 511 comments of 65533 bytes (32 MB, within the budget; once 108 MiB) all go
// into the turned file. Both within 128 MiB of address space.
TEST(BoundedCost, KeptJpegMetadataStaysWithinItsBudget) {
  TempDir dir;
  WriteBytes(dir, "tiny.jpg", JpegWithComments(2000000, 1));
  WriteBytes(dir, "large.jpg", JpegWithComments(511, kJpegMaxSegmentBody));
  const TProbeRun run = Probe(128, "--keep-metadata " + test::ShellQuote(dir / "tiny.jpg") + " " +
                                       test::ShellQuote(dir / "large.jpg"));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, std::string("warning: JpegMetadataOverBudget") +
                         "\n変換完了 (tiny.jpg)\n変換完了 (large.jpg)\n")
      << run.err;
  const size_t tiny = CommentCount(test::ReadFileBytes(dir / "tiny_PSP.jpg"));
  EXPECT_GT(tiny, 0u);
  EXPECT_LE(tiny, kJpegMetadataBudget / (1 + kJpegSegmentBookkeeping));
  EXPECT_EQ(CommentCount(test::ReadFileBytes(dir / "large_PSP.jpg")), 511u);
}

// XMP packets that make the orientation reset's search costly: 480 segments of 64 KB (within
// the metadata budget), one of 1,400 prefixes bound to the TIFF namespace, one of names
// opened one after another inside a single tag. The reset reads each packet once (once 38 s
// and 48 s of CPU under the sanitizers), so both convert within 10 s of CPU.
TEST(BoundedCost, XmpOrientationResetReadsEachPacketOnce) {
  const std::string xmp_id("http://ns.adobe.com/xap/1.0/", 29);
  std::string prefixes = xmp_id + "<x:xmpmeta ";
  for (int i = 0; i < 1400; ++i)
    prefixes += "xmlns:a" + std::to_string(i) + "=\"http://ns.adobe.com/tiff/1.0/\" ";
  std::string opened = xmp_id;
  while (opened.size() < 65000) opened += "<tiff:Orientation a=\"";
  TempDir dir;
  for (const auto& [name, packet] : {std::pair{"prefixes.jpg", prefixes}, {"opened.jpg", opened}}) {
    ASSERT_LE(packet.size(), kJpegMaxSegmentBody);
    std::vector<uint8_t> segment = {0xFF, 0xE1, static_cast<uint8_t>((packet.size() + 2) >> 8),
                                    static_cast<uint8_t>(packet.size() + 2)};
    segment.insert(segment.end(), packet.begin(), packet.end());
    const std::vector<uint8_t> jpeg = test::THandJpeg(64, 128, 1, false).DcScan().End();
    std::vector<uint8_t> out(jpeg.begin(), jpeg.begin() + 2);
    for (int i = 0; i < 480; ++i) out.insert(out.end(), segment.begin(), segment.end());
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    WriteBytes(dir, name, out);
    SCOPED_TRACE(name);
    TProbeRun run;
    run.status = test::RunCommand("ulimit -t 10 && " + test::ShellQuote(KESTRUNE_COST_PROBE) +
                                      " 400 --keep-metadata " + test::ShellQuote(dir / name),
                                  &run.out, &run.err);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find(std::string("変換完了 (") + name + ")"), std::string::npos) << run.out;
  }
}

// --- the readers of --other-formats ----------------------------------------------------

// A grey 8-bit TIFF of one strip holding `strip` (compressed with `compression`: 1 none,
// 8 deflate), whatever size the header declares.
std::vector<uint8_t> GreyTiff(uint32_t width, uint32_t height, uint16_t compression,
                              const std::vector<uint8_t>& strip) {
  std::vector<uint8_t> out = {'I', 'I', 42, 0, 8, 0, 0, 0};
  auto put16 = [&](uint32_t v) { out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8)}); };
  auto put32 = [&](uint32_t v) {
    out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
  };
  const uint32_t fields = 9;
  const uint32_t data = 8 + 2 + 12 * fields + 4;
  put16(fields);
  const std::array<std::array<uint32_t, 3>, fields> entries = {{{256, 4, width},
                                                                {257, 4, height},
                                                                {258, 3, 8},
                                                                {259, 3, compression},
                                                                {262, 3, 1},
                                                                {273, 4, data},
                                                                {277, 3, 1},
                                                                {278, 4, height},
                                                                {279, 4, uint32_t(strip.size())}}};
  for (const auto& [tag, type, value] : entries) {
    put16(tag), put16(type), put32(1);
    if (type == 3)
      put16(value), put16(0);
    else
      put32(value);
  }
  put32(0);
  out.insert(out.end(), strip.begin(), strip.end());
  return out;
}

// A real HEIC file whose declared size (every ispe box) is `width` x `height`.
std::vector<uint8_t> HeifDeclaring(uint32_t width, uint32_t height) {
  std::vector<uint8_t> bytes =
      test::ReadFileBytes(test::CorpusDir() + "/heif/with-alpha-512x512.heic");
  for (size_t at = 0; at + 16 <= bytes.size(); ++at) {
    if (std::memcmp(bytes.data() + at, "ispe", 4) != 0) continue;
    for (int i = 0; i < 4; ++i) {
      bytes[at + 8 + i] = uint8_t(width >> (24 - 8 * i));
      bytes[at + 12 + i] = uint8_t(height >> (24 - 8 * i));
    }
  }
  return bytes;
}

// HEIC and TIFF files that declare far more than their data: refused before the picture is
// allocated, each with its format's error, within 400 MiB. A flat deflated TIFF of 4096 x
// 4096 (16 KB standing for 16 megapixels, under the data test's 4096 pixels a byte) converts
// within the bound of 2.5 pictures and 64 MiB.
TEST(BoundedCost, OtherFormatsDeclaringMoreThanTheirDataAreRefused) {
  KESTRUNE_REQUIRE_CORPUS();
  TempDir dir;
  WriteBytes(dir, "scrap.tif", GreyTiff(8192, 16384, 1, std::vector<uint8_t>(100, 7)));
  WriteBytes(dir, "huge.tif", GreyTiff(100000, 100000, 1, std::vector<uint8_t>(100, 7)));
  WriteBytes(dir, "scrap.heic", HeifDeclaring(10000, 10000));
  WriteBytes(dir, "huge.heic", HeifDeclaring(100000, 100000));
  const TProbeRun run = Probe(400, "--other-formats " + test::ShellQuote(dir / "scrap.tif") + " " +
                                       test::ShellQuote(dir / "huge.tif") + " " +
                                       test::ShellQuote(dir / "scrap.heic") + " " +
                                       test::ShellQuote(dir / "huge.heic"));
  EXPECT_EQ(run.status, 0) << run.err;
  std::istringstream lines(run.out);
  std::vector<std::string> errors;
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) errors.push_back(line);
  ASSERT_EQ(errors.size(), 4u) << run.out;
  EXPECT_EQ(errors[0].rfind("error: TIFF エラー: not enough data", 0), 0u) << errors[0];
  EXPECT_EQ(errors[1].rfind("error: ", 0), 0u) << errors[1];
  EXPECT_EQ(errors[2].rfind("error: HEIF エラー: not enough data", 0), 0u) << errors[2];
  EXPECT_EQ(errors[3].rfind("error: ", 0), 0u) << errors[3];
  EXPECT_EQ(dir.List(),
            (std::vector<std::string>{"huge.heic", "huge.tif", "scrap.heic", "scrap.tif"}));

  std::vector<uint8_t> zeros(size_t{4096} * 4096);
  uLongf packed_size = compressBound(uLong(zeros.size()));
  std::vector<uint8_t> packed(packed_size);
  ASSERT_EQ(compress2(packed.data(), &packed_size, zeros.data(), uLong(zeros.size()), 9), Z_OK);
  packed.resize(packed_size);
  WriteBytes(dir, "flat.tif", GreyTiff(4096, 4096, 8, packed));
  const int limit_mib = 4096 * 4096 / (1 << 20) * 4 * 5 / 2 + 64;  // 224
  const TProbeRun flat = Probe(limit_mib, "--other-formats " + test::ShellQuote(dir / "flat.tif"));
  EXPECT_EQ(flat.status, 0) << flat.err;
  EXPECT_EQ(flat.out, "変換完了 (flat.tif)\n") << flat.err;
}

}  // namespace
}  // namespace kestrune
