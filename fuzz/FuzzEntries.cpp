// SPDX-License-Identifier: MIT
#include "FuzzEntries.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "convert/ConvertFile.h"
#include "formats/bmp/BmpReader.h"
#include "formats/bmp/BmpWriter.h"
#include "formats/colour/SrgbConversion.h"
#include "formats/heif/HeifFile.h"
#include "formats/jpeg/JPEGImage.h"
#include "formats/png/PngPortrait.h"
#include "formats/png/PngReader.h"
#include "formats/tiff/TiffFile.h"
#include "formats/webp/WebpFile.h"
#include "gif/GIFImage.h"
#include "gif/GIFLZWDecoder.h"
#include "gif/GIFSubBlockReader.h"
#include "picture/Bitmap.h"
#include "platform/Exceptions.h"

namespace kestrune::fuzz {

namespace {

// Settings of the window at start, output beside the input; `switches` turns on the
// lossless (bit 0), keep-metadata (bit 1) and auto-orient (bit 2) options, the
// counter-clockwise turn (bit 3) and --srgb (bit 4, which wins over lossless as the road
// decides); bits 6 and 7 pick a fit box: none, the handheld's, 7 x 5
// or 1 x 1. The other formats are always read (they change nothing for the four kinds).
struct TFuzzSettings : IJobSettings {
  explicit TFuzzSettings(uint8_t switches) : Switches(switches) {}
  TOptionValues Options() override {
    static const TFitBox boxes[] = {{}, {480, 272}, {7, 5}, {1, 1}};
    TOptionValues options;
    options.Fit = boxes[Switches >> 6 & 3];
    options.Lossless = Switches & 1;
    options.KeepMetadata = Switches >> 1 & 1;
    options.AutoOrient = Switches >> 2 & 1;
    options.Srgb = Switches >> 4 & 1;
    options.OtherFormats = true;
    return options;
  }
  bool RadioButton1Checked() override { return true; }
  std::string txtOutputDirText() override { return ""; }
  int cmbAddPSPIndex() override { return 1; }
  int cmbDirectionIndex() override { return Switches >> 3 & 1; }
  int cmbJpegCompLevelIndex() override { return 10; }
  uint8_t Switches;
};

struct TNullLog : IJobLog {
  void Logged(TOutcome, const std::string&) override {}
};

// A folder of this process's own, removed (with anything left in it) when the process ends
// normally.
struct TScratchFolder {
  TScratchFolder() {
    Path = std::filesystem::temp_directory_path().string() + "/kestrune-fuzz-XXXXXX";
    if (!::mkdtemp(Path.data())) std::abort();
  }
  ~TScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(Path, ignored);
  }
  std::string Path;
};

const std::string& ScratchFolder() {
  static const TScratchFolder folder;
  return folder.Path;
}

void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) std::abort();
  if (size) std::fwrite(data, 1, size, file);
  std::fclose(file);
}

}  // namespace

void FuzzBmp(const uint8_t* data, size_t size) {
  try {
    TMemoryStream stream(std::vector<uint8_t>(data, data + size));
    TBitmap bitmap;
    ReadBmp(stream, bitmap);
    bitmap.SetPixelFormat(TPixelFormat::pf32bit);
    TMemoryStream out;
    WriteBmp(bitmap, out);
  } catch (const Exception&) {
  }
}

void FuzzJpeg(const uint8_t* data, size_t size) {
  try {
    TMemoryStream stream(std::vector<uint8_t>(data, data + size));
    TJPEGImage jpeg;
    jpeg.LoadFromStream(stream);
    // Decoding is what costs time: frames up to a megapixel are decoded here; the job
    // target decodes whatever a conversion would.
    if (int64_t(jpeg.Width()) * jpeg.Height() <= 1024 * 1024) jpeg.Bitmap();
  } catch (const Exception&) {
  }
}

// The header test and the decode, with the colour chunks kept for the writer.
void FuzzPng(const uint8_t* data, size_t size) {
  try {
    TMemoryStream header(std::vector<uint8_t>(data, data + size));
    uint32_t width = 0, height = 0;
    ReadPngHeaderSize(header, width, height);
    TMemoryStream stream(std::vector<uint8_t>(data, data + size));
    TBitmap bitmap;
    TPngColourChunks chunks;
    ReadPng(stream, bitmap, &chunks);
  } catch (const Exception&) {
  }
}

// A reader of the other formats on the bytes written to a file (the libraries read files):
// its probe, what a conversion reads beside the pixels, and the pixels of pictures up to a
// megapixel (larger ones cost time, not more code; the job target decodes them).
template <typename TFile>
void FuzzFileReader(const uint8_t* data, size_t size, const char* extension) {
  const std::string path = ScratchFolder() + "/reader" + extension;
  WriteFile(path, data, size);
  try {
    TFile file(path);
    const TPictureProbe probe = file.Probe();
    file.Colours();
    file.Exif();
    if (probe.Width * probe.Height <= 1024 * 1024) file.Decode();
  } catch (const Exception&) {
  }
}

void FuzzHeif(const uint8_t* data, size_t size) {
  FuzzFileReader<THeifFile>(data, size, ".heic");
}

void FuzzWebp(const uint8_t* data, size_t size) {
  FuzzFileReader<TWebpFile>(data, size, ".webp");
}

void FuzzTiff(const uint8_t* data, size_t size) {
  FuzzFileReader<TTiffFile>(data, size, ".tif");
}

// A colour description made of the bytes: the first byte picks an ICC profile (the rest), an
// nclx pair (the next two bytes) or chromaticities and a gamma (the next nine bytes, each a
// value in 1/256 steps); a conversion that results is applied to a small picture.
void FuzzColour(const uint8_t* data, size_t size) {
  if (size < 1) return;
  TColourDescription colours;
  switch (data[0] % 4) {
    case 0:
      colours.Icc.assign(data + 1, data + size);
      break;
    case 1:
      if (size < 3) return;
      colours.Nclx = TNclx{data[1], data[2]};
      break;
    case 2: {
      if (size < 10) return;
      TChromaticities c;
      double* values[9] = {&c.White[0], &c.White[1], &c.Red[0],  &c.Red[1], &c.Green[0],
                           &c.Green[1], &c.Blue[0],  &c.Blue[1], &c.Gamma};
      for (int i = 0; i < 9; ++i) *values[i] = data[1 + i] / 256.0;
      colours.Chromaticities = c;
      break;
    }
    default:
      colours.Srgb = true;
  }
  try {
    if (const auto conversion = TSrgbConversion::For(colours)) {
      TBitmap picture;
      picture.Allocate32(16, 4);
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 64; ++x) picture.ScanLine(y)[x] = static_cast<uint8_t>(x * 4 + y);
      conversion->Apply(picture);
    }
  } catch (const Exception&) {
  }
}

void FuzzGif(const uint8_t* data, size_t size) {
  try {
    TMemoryStream stream(std::vector<uint8_t>(data, data + size));
    TGIFImage image;
    image.LoadFromStream(stream);
    // The logical screen may rightly be far larger than the frames (the rest is white), up
    // to the pixel cap; rendering such a screen is slow but bounded, so only screens a
    // fuzzing run can afford are rendered here.
    if (int64_t(image.Width()) * image.Height() > 1024 * 1024) return;
    TBitmap rendered;
    image.AssignTo(rendered);
  } catch (const Exception&) {
  }
}

// The LZW decoder alone. Bytes 0 to 3 choose the minimum code size (at most 11), the width
// (1 to 2048), the height (1 to 128) and interlacing; the rest is the data sub-blocks.
void FuzzLzw(const uint8_t* data, size_t size) {
  if (size < 4 || data[0] > TLZWDecoder::kMaxMinCodeSize) return;
  const int width = 1 + (data[1] | data[2] << 8) % 2048;
  const int height = 1 + (data[3] & 0x7F);
  const bool interlaced = data[3] & 0x80;
  std::vector<uint8_t> raster(static_cast<size_t>(width) * static_cast<size_t>(height));
  try {
    TMemoryStream stream(std::vector<uint8_t>(data + 4, data + size));
    TGIFSubBlockReader blocks(stream);
    auto decoder = std::make_unique<TLZWDecoder>(blocks, data[0], nullptr);
    decoder->Decode(raster.data(), width, height, interlaced, 0);
  } catch (const Exception&) {
  }
}

// The extension a file of these bytes would carry: by its signature, so that the corpus
// seeds reach their own reader, else chosen by the size.
static const char* ExtensionFor(const uint8_t* data, size_t size) {
  auto starts = [&](const char* magic, size_t n) {
    return size >= n && std::memcmp(data, magic, n) == 0;
  };
  if (starts("BM", 2)) return ".bmp";
  if (starts("\xFF\xD8", 2)) return ".jpg";
  if (starts("\x89PNG", 4)) return ".png";
  if (starts("GIF", 3)) return ".gif";
  if (size >= 8 && std::memcmp(data + 4, "ftyp", 4) == 0) return ".heic";
  if (starts("RIFF", 4)) return ".webp";
  if (starts("II*", 4) || starts("MM\0*", 4)) return ".tif";
  static const char* const kExtensions[] = {".bmp", ".jpg", ".png", ".gif"};
  return kExtensions[size % 4];
}

// The whole job on one file, turned or copied beside it.
void FuzzJob(const uint8_t* data, size_t size) {
  const std::string folder = ScratchFolder();
  const std::string input = folder + "/in" + ExtensionFor(data, size);
  WriteFile(input, data, size);
  // The options come from the input's last byte, so that each input always takes the same
  // road and every road is fuzzed; a quarter of the inputs take the default one.
  const uint8_t last = size ? data[size - 1] : 0;
  TFuzzSettings settings((last & 0x30) == 0 ? 0 : last & 0xCF);
  TNullLog log;
  try {
    ConvertFile(input, settings, log);
  } catch (const Exception&) {
  }
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
    std::filesystem::remove(entry.path(), ignored);
}

const std::vector<TTarget>& Targets() {
  static const std::vector<TTarget> targets = {
      {"bmp", FuzzBmp, "bmp"},    {"jpeg", FuzzJpeg, "jpeg"}, {"png", FuzzPng, "png"},
      {"gif", FuzzGif, "gif"},    {"lzw", FuzzLzw, ""},       {"job", FuzzJob, ""},
      {"heif", FuzzHeif, "heif"}, {"webp", FuzzWebp, ""},     {"tiff", FuzzTiff, ""},
      {"colour", FuzzColour, ""},
  };
  return targets;
}

}  // namespace kestrune::fuzz
