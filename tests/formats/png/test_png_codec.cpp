// SPDX-License-Identifier: MIT
// The PNG reader and writer: every PngSuite picture read, turned, written and read again
// by ImageMagick must match ImageMagick's own reading of the input, turned; damaged files
// raise the PNG error and never crash; the written colour type and colour chunks.
#include <algorithm>
#include <cstring>
#include <span>

#include "PieceStream.h"
#include "PngTestSupport.h"
#include "TestSupport.h"
#include "formats/png/PngChunkWalk.h"
#include "formats/png/PngError.h"
#include "formats/png/PngImageData.h"
#include "formats/png/PngReader.h"
#include "formats/png/PngWriter.h"
#include "picture/Transform.h"

namespace kestrune {
namespace {

using namespace test::png;
using test::ImageMagick;
using test::TempDir;

std::string BaseName(const std::string& path) {
  return path.substr(path.find_last_of('/') + 1);
}

bool IsCorruptSuiteFile(const std::string& path) {
  return BaseName(path)[0] == 'x';
}

TEST(PngCodec, EveryPngSuitePictureSurvivesReadTurnWriteExactly) {
  KESTRUNE_REQUIRE_CORPUS();
  if (ImageMagick().empty()) GTEST_SKIP() << "convert-im6.q16 not installed";
  std::vector<std::string> inputs, outputs;
  for (const std::string& path : test::CorpusFiles("png/pngsuite", {".png"}))
    if (!IsCorruptSuiteFile(path)) inputs.push_back(path);
  ASSERT_GT(inputs.size(), 150u);
  const std::vector<TRgba> expected = DecodeWithImageMagick(inputs);

  TempDir dir;
  for (size_t i = 0; i < inputs.size(); ++i) {
    SCOPED_TRACE(BaseName(inputs[i]));
    ASSERT_GT(expected[i].Width, 0) << "ImageMagick cannot read it";
    TBitmap bitmap;
    TPngColourChunks chunks;
    ASSERT_NO_THROW(ReadFile(inputs[i], bitmap, &chunks));
    ASSERT_EQ(FirstDifference(FromBitmap(bitmap), expected[i]), "") << "reading";

    std::unique_ptr<TBitmap> turned;
    RotateBitmap(&bitmap, turned, /*clockwise=*/i % 2 == 0);
    outputs.push_back(dir / (std::to_string(i) + ".png"));
    ASSERT_NO_THROW(WritePng(*turned, outputs.back(), chunks));
  }

  const std::vector<TRgba> written = DecodeWithImageMagick(outputs);
  for (size_t i = 0; i < inputs.size(); ++i)
    EXPECT_EQ(FirstDifference(written[i], Turned(expected[i], i % 2 == 0)), "")
        << BaseName(inputs[i]) << " written";
}

// Corrupt suite files and libpng's crashers either read or raise the PNG error; under the
// sanitizers nothing reads or writes out of bounds.
TEST(PngCodec, DamagedFilesRaiseThePngErrorOrRead) {
  KESTRUNE_REQUIRE_CORPUS();
  std::vector<std::string> files = test::CorpusFiles("png/libpng", {".png"});
  for (const std::string& path : test::CorpusFiles("png/pngsuite", {".png"}))
    if (IsCorruptSuiteFile(path)) files.push_back(path);
  files.push_back(test::CorpusDir() + "/png/wuffs/hippopotamus.regular.truncated.png");
  int refused = 0;
  for (const std::string& path : files) {
    SCOPED_TRACE(BaseName(path));
    TBitmap bitmap;
    try {
      ReadFile(path, bitmap);
    } catch (const EPNG& error) {
      EXPECT_EQ(error.Message().rfind(kPngErrorPrefix, 0), 0u) << error.Message();
      EXPECT_GT(error.Message().size(), std::strlen(kPngErrorPrefix));
      ++refused;
    }
  }
  EXPECT_GT(refused, 30);
}

// A stream over bytes that notes the largest read asked of it.
class TWatchedStream : public TMemoryStream {
 public:
  using TMemoryStream::TMemoryStream;
  size_t Read(void* buffer, size_t count) override {
    largest_request_ = std::max(largest_request_, count);
    return TMemoryStream::Read(buffer, count);
  }
  size_t LargestRequest() const { return largest_request_; }

 private:
  size_t largest_request_ = 0;
};

// Text, time and other chunks the adapter has no use for are skipped in small reads, not
// buffered whole: a length field near 2^31 in a tiny file must not cost 2 GB.
TEST(PngCodec, SkipsUnusedChunksWithoutBufferingThem) {
  for (const char* type : {"tEXt", "zTXt", "iTXt", "pCAL", "sPLT", "eXIf", "juNk"}) {
    SCOPED_TRACE(type);
    std::vector<uint8_t> file = HeaderOnlyPng(1, 2);
    const std::vector<uint8_t> huge = {0x7F, 0xFF, 0xFF, 0x00};  // length, then the type
    file.insert(file.end(), huge.begin(), huge.end());
    file.insert(file.end(), type, type + 4);
    file.resize(file.size() + 100, 'x');
    TWatchedStream stream(file);
    TBitmap bitmap;
    EXPECT_THROW(ReadPng(stream, bitmap), EPNG);
    EXPECT_LT(stream.LargestRequest(), 1u << 20);
  }
}

// A stream over bytes whose source fails (EReadError) once `good` bytes have been read.
class TFailingStream : public TMemoryStream {
 public:
  TFailingStream(std::vector<uint8_t> bytes, size_t good)
      : TMemoryStream(std::move(bytes)), good_(good) {}
  size_t Read(void* buffer, size_t count) override {
    if (static_cast<size_t>(Position()) + count > good_) throw EReadError();
    return TMemoryStream::Read(buffer, count);
  }

 private:
  size_t good_;
};

// The source's own error crosses libpng's C frames as that error (not as a damaged file),
// wherever it strikes: in the header, in the chunks before the pixels, in the image data.
// A stream that hands its bytes out in small pieces reads like a whole one.
TEST(PngCodec, StreamFailuresAndPiecewiseReads) {
  TBitmap picture;
  Fill(picture, 7, 9, std::vector<uint32_t>(63, 0x80336699));
  picture.ScanLine(4)[8] = 0x12;
  TMemoryStream written;
  TPngColourChunks chunks;
  chunks.HasGamma = true;
  chunks.Gamma = 45455;
  WritePng(picture, written, chunks);
  const std::vector<uint8_t>& file = written.Bytes();

  for (size_t good : {size_t{4}, size_t{30}, size_t{60}, file.size() - 20}) {
    TFailingStream stream(file, good);
    TBitmap bitmap;
    EXPECT_THROW(ReadPng(stream, bitmap), EReadError) << good;
  }
  for (size_t piece : test::kPieceSizes) {
    test::PieceStream stream(file, piece);
    TBitmap bitmap;
    TPngColourChunks read_chunks;
    ReadPng(stream, bitmap, &read_chunks);
    EXPECT_EQ(FirstDifference(FromBitmap(bitmap), FromBitmap(picture)), "") << piece;
    EXPECT_TRUE(read_chunks.HasGamma) << piece;
  }
}

// Refused before the pixel buffer is allocated: a picture over the pixel cap, one over
// 2^24 rows (libpng spends the same on every row, however narrow), and one whose image
// data could not hold it even at deflate's best ratio of 1032 to 1.
TEST(PngCodec, RefusesHugeDimensionsBeforeAllocating) {
  const struct {
    uint32_t width, height;
    const char* message;
  } cases[] = {
      {12000, 20000,
       "image too large: 12000 x 20000 pixels (at most 134217728 pixels, 16777216 a side)"},
      {2, 16777217,
       "image too large: 2 x 16777217 pixels (at most 134217728 pixels, 16777216 a side)"},
      {4000, 4000, "Not enough image data"},
  };
  for (const auto& c : cases) {
    // A well-formed header (8-bit RGB) and a scrap of image data.
    std::vector<uint8_t> file = HeaderOnlyPng(c.width, c.height);
    for (const auto& chunk : {Chunk("IDAT", {0x78, 0x9C, 0x03, 0x00}), Chunk("IEND", {})})
      file.insert(file.end(), chunk.begin(), chunk.end());
    TMemoryStream stream(file);
    TBitmap bitmap;
    try {
      ReadPng(stream, bitmap);
      ADD_FAILURE() << c.width << " x " << c.height << ": no error";
    } catch (const EPNG& error) {
      EXPECT_EQ(error.Message(), std::string(kPngErrorPrefix) + c.message);
    }
    EXPECT_TRUE(bitmap.Empty());
  }
}

// The writer takes every size the reader takes: rows and columns past libpng's default of a
// million, up to 2^24 (a tall picture turned becomes a wide one).
TEST(PngCodec, WritesEverySizeTheReaderTakes) {
  for (auto [width, height] : {std::pair{1000001, 2}, std::pair{2, 1000001}}) {
    TBitmap bitmap;
    Fill(bitmap, width, height,
         std::vector<uint32_t>(static_cast<size_t>(width) * height, 0xFF336699));
    TMemoryStream stream;
    WritePng(bitmap, stream);
    stream.SetPosition(0);
    TBitmap back;
    ReadPng(stream, back);
    EXPECT_EQ(back.Width(), width);
    EXPECT_EQ(back.Height(), height);
  }
}

TEST(PngCodec, WritesTheSmallestColourTypeThatHoldsThePicture) {
  struct Case {
    const char* name;
    std::vector<uint32_t> pixels;  // 2 x 2, as 0xAARRGGBB
    int colour_type;
  } cases[] = {
      {"grey", {0xFF000000, 0xFFFFFFFF, 0xFF808080, 0xFF010101}, PNG_COLOR_TYPE_GRAY},
      {"grey, one pixel not opaque",
       {0xFF000000, 0xFE808080, 0xFF808080, 0xFF010101},
       PNG_COLOR_TYPE_GRAY_ALPHA},
      {"one pixel not grey", {0xFF000000, 0xFF808081, 0xFF808080, 0xFF010101}, PNG_COLOR_TYPE_RGB},
      {"colour, transparent",
       {0x00123456, 0x80FF0000, 0xFF00FF00, 0xFF0000FF},
       PNG_COLOR_TYPE_RGB_ALPHA},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TBitmap bitmap;
    Fill(bitmap, 2, 2, c.pixels);
    EXPECT_EQ(PngColourTypeFor(bitmap), c.colour_type);
    WritePng(bitmap, dir / "out.png");
    const std::vector<uint8_t> bytes = test::ReadFileBytes(dir / "out.png");
    ASSERT_GT(bytes.size(), 26u);
    EXPECT_EQ(bytes[24], 8) << "bit depth";
    EXPECT_EQ(bytes[25], c.colour_type);
    TBitmap back;
    ReadFile(dir / "out.png", back);
    EXPECT_EQ(FirstDifference(FromBitmap(back), FromBitmap(bitmap)), "");
  }
}

// An opaque 8-bit RGB or grey picture held in its own samples is written byte for byte as the
// same pixels in 32 bits are: colour, all grey in RGB samples, grey samples, and grey with an
// RGB profile (which keeps the file RGB), on a photo-like and a flat picture (each setting).
TEST(PngCodec, OpaqueEightBitSamplesWriteAsTheirThirtyTwoBitPicture) {
  TPngColourChunks rgb_profile;
  rgb_profile.HasIccProfile = true;
  rgb_profile.IccName = "ICC profile";
  rgb_profile.IccProfile.assign(128, 0);
  std::memcpy(&rgb_profile.IccProfile[16], "RGB ", 4);
  const struct {
    const char* name;
    int colour_type;  // of the samples
    bool grey_pixels;
    bool flat;
    TPngColourChunks chunks;
  } cases[] = {
      {"colour", PNG_COLOR_TYPE_RGB, false, false, {}},
      {"colour, flat", PNG_COLOR_TYPE_RGB, false, true, {}},
      {"grey pixels in RGB samples", PNG_COLOR_TYPE_RGB, true, false, {}},
      {"grey samples", PNG_COLOR_TYPE_GRAY, true, false, {}},
      {"grey samples, flat", PNG_COLOR_TYPE_GRAY, true, true, {}},
      {"grey samples, RGB profile", PNG_COLOR_TYPE_GRAY, true, false, rgb_profile},
  };
  constexpr int kWidth = 67, kHeight = 45;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TPngSamples samples;
    samples.Width = kWidth;
    samples.Height = kHeight;
    samples.Format.ColourType = c.colour_type;
    samples.Format.BitDepth = 8;
    const int channels = c.colour_type == PNG_COLOR_TYPE_RGB ? 3 : 1;
    samples.RowBytes = static_cast<size_t>(kWidth) * channels;
    samples.Pixels = AllocatePixelMemory(samples.RowBytes * kHeight);
    TBitmap bitmap;
    bitmap.Allocate32(kWidth, kHeight);
    uint32_t seed = 7;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        seed = seed * 1103515245u + 12345u;
        const auto level = [&](int shift) {
          return static_cast<uint8_t>(c.flat ? (x / 16 * 40 + shift)
                                             : (x * 3 + y + (seed >> shift) % 9));
        };
        const uint8_t r = level(16), g = c.grey_pixels ? r : level(20),
                      b = c.grey_pixels ? r : level(24);
        uint8_t* sample = samples.Pixels.get() + samples.RowBytes * y + x * channels;
        sample[0] = r;
        if (channels == 3) sample[1] = g, sample[2] = b;
        uint8_t* pixel = bitmap.ScanLine(y) + 4 * x;
        pixel[0] = b, pixel[1] = g, pixel[2] = r, pixel[3] = 0xFF;
      }
    ASSERT_TRUE(IsOpaqueEightBit(samples.Format));
    TMemoryStream own, whole;
    WritePngOpaque8(samples, own, c.chunks);
    WritePng(bitmap, whole, c.chunks);
    EXPECT_EQ(own.Bytes(), whole.Bytes());
  }
  TPngSampleFormat palette;
  palette.ColourType = PNG_COLOR_TYPE_PALETTE;
  TPngSampleFormat with_trns;
  with_trns.ColourType = PNG_COLOR_TYPE_RGB;
  with_trns.HasTransparentColour = true;
  TPngSampleFormat deep;
  deep.ColourType = PNG_COLOR_TYPE_RGB;
  deep.BitDepth = 16;
  for (const TPngSampleFormat& other : {palette, with_trns, deep})
    EXPECT_FALSE(IsOpaqueEightBit(other));
}

// Where the picture written with the given setting and read back by the reader differs
// from the picture ("" nowhere).
std::string RoundTripDifference(const TBitmap& bitmap, const TPngCompression* setting) {
  TMemoryStream stream;
  WritePng(bitmap, stream, {}, setting);
  stream.SetPosition(0);
  TBitmap back;
  ReadPng(stream, back);
  return FirstDifference(FromBitmap(back), FromBitmap(bitmap));
}

// A photo (smooth light with sensor noise) takes the photo setting, a drawing (letters of
// a few shapes on white) the graphics one; both settings give back the exact picture.
TEST(PngCodec, ChoosesTheCompressionByTrialOnSampledRows) {
  const int width = 240, height = 320;
  std::vector<uint32_t> photo, drawing;
  uint32_t noise = 1;
  auto next = [&noise] { return (noise = noise * 1103515245 + 12345) >> 16; };
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      auto channel = [&](int base) {
        return static_cast<uint32_t>(std::clamp(base + static_cast<int>(next() % 17) - 8, 0, 255));
      };
      photo.push_back(0xFF000000 | channel(x) << 16 | channel(y * 3 / 4) << 8 | channel(128));
    }
  std::vector<int> letters;
  for (int i = 0; i < (width / 8) * (height / 12); ++i)
    letters.push_back(static_cast<int>(next() % 6));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const int letter = letters[static_cast<size_t>(y / 12 * (width / 8) + x / 8)];
      const bool ink =
          x % 8 < 6 && y % 12 < 9 && ((x % 8 + 2 * (y % 12) + letter) % (letter + 3) == 0);
      drawing.push_back(ink ? 0xFF202080 : 0xFFFFFFFF);
    }
  const std::pair<const std::vector<uint32_t>*, const TPngCompression*> cases[] = {
      {&photo, &kPngPhotoCompression}, {&drawing, &kPngGraphicsCompression}};
  for (const auto& [pixels, expected] : cases) {
    TBitmap bitmap;
    Fill(bitmap, width, height, *pixels);
    const TPngCompression chosen = ChoosePngCompression(bitmap, PNG_COLOR_TYPE_RGB);
    EXPECT_EQ(chosen.Strategy, expected->Strategy);
    EXPECT_EQ(chosen.Filters, expected->Filters);
    for (const TPngCompression* setting : {&kPngPhotoCompression, &kPngGraphicsCompression})
      EXPECT_EQ(RoundTripDifference(bitmap, setting), "");
  }
}

// A small ICC profile for the given colour space: the 128-byte header and two tags, the
// media white point and 200 bytes of private data that do not compress (libpng's reader
// takes an iCCP chunk under 92 bytes for a damaged one).
std::vector<uint8_t> IccProfile(const char* space) {
  std::vector<uint8_t> p(380, 0);
  p[2] = 380 >> 8;  // profile size
  p[3] = 380 & 0xFF;
  p[8] = 2;  // version 2.1
  p[9] = 0x10;
  std::memcpy(&p[12], "mntr", 4);  // device class: display
  std::memcpy(&p[16], space, 4);   // colour space of the data
  std::memcpy(&p[20], "XYZ ", 4);  // profile connection space
  std::memcpy(&p[36], "acsp", 4);
  const uint8_t d50[12] = {0, 0, 0xF6, 0xD6, 0, 1, 0, 0, 0, 0, 0xD3, 0x2D};
  std::memcpy(&p[68], d50, 12);  // PCS illuminant
  p[131] = 2;                    // tag count; entries: signature, offset, size
  const uint8_t tags[24] = {'w', 't', 'p', 't', 0, 0, 0, 156, 0, 0, 0, 20,
                            'z', 'z', 'z', 'z', 0, 0, 0, 176, 0, 0, 0, 200};
  std::memcpy(&p[132], tags, sizeof tags);
  std::memcpy(&p[156], "XYZ ", 4);
  std::memcpy(&p[164], d50, 12);
  uint32_t noise = 12345;
  for (size_t i = 176; i < p.size(); ++i)
    p[i] = static_cast<uint8_t>((noise = noise * 1103515245 + 12345) >> 16);
  return p;
}

TEST(PngCodec, CarriesTheColourChunksOver) {
  TempDir dir;
  TPngColourChunks chunks;
  chunks.HasGamma = true;
  chunks.Gamma = 45455;
  chunks.HasChromaticities = true;
  const png_fixed_point bt709[8] = {31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000};
  std::memcpy(chunks.Chromaticities, bt709, sizeof bt709);
  chunks.HasPhysical = true;
  chunks.PixelsPerUnitX = 2835;
  chunks.PixelsPerUnitY = 5670;
  chunks.PhysicalUnit = PNG_RESOLUTION_METER;
  chunks.HasIccProfile = true;
  chunks.IccName = "test";
  chunks.IccProfile = IccProfile("RGB ");

  // A grey picture keeps an RGB profile valid by staying RGB.
  TBitmap bitmap;
  Fill(bitmap, 1, 2, {0xFF404040, 0xFF808080});
  WritePng(bitmap, dir / "icc.png", chunks);
  TBitmap back;
  TPngColourChunks read;
  ReadFile(dir / "icc.png", back, &read);
  EXPECT_EQ(test::ReadFileBytes(dir / "icc.png")[25], PNG_COLOR_TYPE_RGB);
  EXPECT_TRUE(read.HasIccProfile);
  EXPECT_EQ(read.IccName, "test");
  EXPECT_EQ(read.IccProfile, chunks.IccProfile);
  EXPECT_TRUE(read.HasGamma);
  EXPECT_EQ(read.Gamma, 45455);
  EXPECT_TRUE(read.HasPhysical);
  EXPECT_EQ(read.PixelsPerUnitX, 2835u);
  EXPECT_EQ(read.PixelsPerUnitY, 5670u);
  EXPECT_EQ(read.PhysicalUnit, PNG_RESOLUTION_METER);

  // With a grey profile, or none, a grey picture is written grey.
  chunks.IccProfile = IccProfile("GRAY");
  WritePng(bitmap, dir / "grey.png", chunks);
  EXPECT_EQ(test::ReadFileBytes(dir / "grey.png")[25], PNG_COLOR_TYPE_GRAY);
  ReadFile(dir / "grey.png", back, &read);
  EXPECT_EQ(read.IccProfile, chunks.IccProfile);

  // sRGB (with the gAMA and cHRM that go with it) travels too.
  TPngColourChunks srgb;
  srgb.HasSrgb = true;
  srgb.SrgbIntent = PNG_sRGB_INTENT_PERCEPTUAL;
  Fill(bitmap, 1, 2, {0xFF402040, 0xFF808080});
  WritePng(bitmap, dir / "srgb.png", srgb);
  ReadFile(dir / "srgb.png", back, &read);
  EXPECT_TRUE(read.HasSrgb);
  EXPECT_EQ(read.SrgbIntent, PNG_sRGB_INTENT_PERCEPTUAL);
  EXPECT_FALSE(read.HasIccProfile);
}

TEST(PngCodec, ChromaticitiesOfTheSuiteFileTravel) {
  KESTRUNE_REQUIRE_CORPUS();
  TempDir dir;
  TBitmap bitmap;
  TPngColourChunks chunks, read;
  ReadFile(test::CorpusDir() + "/png/pngsuite/ccwn2c08.png", bitmap, &chunks);
  ASSERT_TRUE(chunks.HasChromaticities);
  WritePng(bitmap, dir / "out.png", chunks);
  TBitmap back;
  ReadFile(dir / "out.png", back, &read);
  ASSERT_TRUE(read.HasChromaticities);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(read.Chromaticities[i], chunks.Chromaticities[i]) << i;
  EXPECT_EQ(read.Gamma, chunks.Gamma);
}

// A stream that takes `room` bytes and then refuses.
class TFullDisk : public TStream {
 public:
  explicit TFullDisk(size_t room) : room_(room) {}
  size_t Read(void*, size_t) override { return 0; }
  size_t Write(const void*, size_t count) override {
    const size_t put = std::min(count, room_);
    room_ -= put;
    return put;
  }
  int64_t Seek(int64_t, TSeekOrigin) override { return 0; }

 private:
  size_t room_;
};

// Small pictures fail in the header; a large one (several pieces compressed on two
// threads) fails while pieces are in flight, and the threads are wound up cleanly.
TEST(PngCodec, RefusedWritesRaiseTheWriteError) {
  TBitmap bitmap;
  Fill(bitmap, 2, 3, std::vector<uint32_t>(6, 0xFF336699));
  for (size_t room : {0, 10, 40}) {
    TFullDisk disk(room);
    EXPECT_THROW(WritePng(bitmap, disk), EWriteError) << room;
  }
  TBitmap large;
  Fill(large, 700, 1000, std::vector<uint32_t>(700000, 0xFF336699));
  for (uint32_t& pixel : std::span(reinterpret_cast<uint32_t*>(large.Bits()), 700000))
    pixel ^= (&pixel - reinterpret_cast<uint32_t*>(large.Bits())) * 2654435761u >> 8;
  TFullDisk disk(300000);
  EXPECT_THROW(WritePng(large, disk, {}, &kPngPhotoCompression), EWriteError);
}

// The image data of a picture of several pieces: the same bytes on one thread or two, and a
// stream libpng reads back to the same pixels, with either setting (the graphics one
// primes each piece with the data before it).
TEST(PngCodec, ImageDataInPiecesIsOneStreamOnAnyNumberOfThreads) {
  const int width = 640, height = 1200;  // about 3 MiB of filtered rows: 3 pieces
  std::vector<uint32_t> pixels;
  uint32_t noise = 1;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      noise = noise * 1103515245 + 12345;
      // Flat runs, repeated shapes and noise, so that every filter gets chosen somewhere.
      const uint32_t shade = y < 300   ? 0x404040
                             : y < 600 ? uint32_t((x / 16 + y / 16) % 7) * 0x102030
                                       : noise >> 8;
      pixels.push_back(uint32_t((x * 3 + y) & 0xFF) << 24 | (shade & 0xFFFFFF));
    }
  TBitmap bitmap;
  Fill(bitmap, width, height, pixels);
  TPngRows rows;
  rows.Height = height;
  rows.RowBytes = static_cast<size_t>(width) * 4;
  rows.BytesPerPixel = 4;
  rows.Pack = [&bitmap](int y, uint8_t* out) {
    std::memcpy(out, bitmap.ScanLine(y), static_cast<size_t>(bitmap.Width()) * 4);
  };
  for (const TPngCompression* compression : {&kPngPhotoCompression, &kPngGraphicsCompression}) {
    std::vector<uint8_t> data[2];
    for (int threads : {1, 2})
      DeflateImageData(
          rows, *compression,
          [&](const uint8_t* bytes, size_t size) {
            data[threads - 1].insert(data[threads - 1].end(), bytes, bytes + size);
          },
          threads);
    EXPECT_EQ(data[0], data[1]);

    EXPECT_EQ(RoundTripDifference(bitmap, compression), "");
  }
}

TEST(PngCodec, AnOutputThatCannotBeCreatedLeavesNothing) {
  TempDir dir;
  TBitmap bitmap;
  Fill(bitmap, 2, 3, std::vector<uint32_t>(6, 0xFF336699));
  const std::string path = dir / "missing/out.png";
  try {
    WritePng(bitmap, path);
    FAIL() << "no error";
  } catch (const EFCreateError& error) {
    EXPECT_NE(error.Message().find(path), std::string::npos);
    EXPECT_NE(error.Message().find("を作成できません"), std::string::npos);
  }
  EXPECT_TRUE(dir.List().empty());
}

// The chunk walker on chunk lists a hostile file can hold: a chunk cut short is visited with
// what is there and ends the walk, a header cut short is not visited, a length of 2^32 - 1
// near the end neither overflows nor reads past it, a visitor's false ends the walk, and a
// list of thousands of empty chunks is walked once each.
TEST(PngCodec, ChunkWalkerOnHostileLists) {
  struct Seen {
    std::string type;
    uint32_t length, present;
    bool whole;
    bool operator==(const Seen&) const = default;
  };
  auto walk = [](const std::vector<uint8_t>& file, const char* stop_at = "") {
    TMemoryStream stream(file);
    std::vector<Seen> seen;
    WalkPngChunks(stream, [&](const TPngChunkHead& chunk) {
      seen.push_back({std::string(chunk.Type, 4), chunk.Length, chunk.DataPresent, chunk.Whole});
      return std::string(chunk.Type, 4) != stop_at;
    });
    return seen;
  };
  const std::vector<uint8_t> head = HeaderOnlyPng(1, 2);  // signature and IHDR
  const Seen ihdr{"IHDR", 13, 13, true};
  auto with = [&](std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> file = head;
    for (const std::vector<uint8_t>& part : parts)
      file.insert(file.end(), part.begin(), part.end());
    return file;
  };
  const std::vector<uint8_t> idat = Chunk("IDAT", {1, 2, 3}), iend = Chunk("IEND", {});
  std::vector<uint8_t> cut = Chunk("IDAT", std::vector<uint8_t>(10, 7));
  cut.resize(cut.size() - 8);  // 6 of 10 data bytes, no CRC
  std::vector<uint8_t> huge = {0xFF, 0xFF, 0xFF, 0xFF, 'I', 'D', 'A', 'T', 1, 2, 3};
  std::vector<uint8_t> short_head = Chunk("tEXt", {});
  short_head.resize(7);

  EXPECT_EQ(
      walk(with({idat, iend, idat})),
      (std::vector<Seen>{ihdr, {"IDAT", 3, 3, true}, {"IEND", 0, 0, true}, {"IDAT", 3, 3, true}}));
  EXPECT_EQ(walk(with({idat, iend, idat}), "IEND"),
            (std::vector<Seen>{ihdr, {"IDAT", 3, 3, true}, {"IEND", 0, 0, true}}));
  EXPECT_EQ(walk(with({cut})), (std::vector<Seen>{ihdr, {"IDAT", 10, 6, false}}));
  EXPECT_EQ(walk(with({huge})), (std::vector<Seen>{ihdr, {"IDAT", 0xFFFFFFFF, 3, false}}));
  EXPECT_EQ(walk(with({short_head})), std::vector<Seen>{ihdr});
  EXPECT_EQ(walk(std::vector<uint8_t>(head.begin(), head.begin() + 12)), std::vector<Seen>{});
  // The walk starts at the stream's position, taken as the signature's.
  {
    std::vector<uint8_t> file(5, 0);
    const std::vector<uint8_t> png = with({idat});
    file.insert(file.end(), png.begin(), png.end());
    TMemoryStream stream(file);
    stream.SetPosition(5);
    int chunks = 0;
    WalkPngChunks(stream, [&](const TPngChunkHead& chunk) {
      EXPECT_EQ(chunk.At, chunks == 0 ? 13 : 38);
      return ++chunks > 0;
    });
    EXPECT_EQ(chunks, 2);
  }
  std::vector<uint8_t> many = head;
  for (int i = 0; i < 5000; ++i) {
    const std::vector<uint8_t> empty = Chunk("tIME", {});
    many.insert(many.end(), empty.begin(), empty.end());
  }
  EXPECT_EQ(walk(many).size(), 5001u);
}

}  // namespace
}  // namespace kestrune
