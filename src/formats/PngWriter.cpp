#include "formats/PngWriter.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "formats/PngError.h"
#include "formats/PngLibrary.h"
#include "platform/Exceptions.h"

namespace kestrune {

// Photos: every row Paeth-filtered, then deflate's run-length strategy. On 3024 x 4032
// photos it wrote files 5 to 9 % larger than libpng's defaults (level 6, Z_FILTERED,
// adaptive filters) in a quarter to a half of the time: string matching finds little in
// camera noise. Adaptive filters were as small but a third slower; Sub, Up and Average
// alone each lost 20 % or more on some photo. bench_png_write measures every candidate.
const TPngCompression kPngPhotoCompression = {6, Z_RLE, PNG_FILTER_PAETH};
// Drawings and screenshots: unfiltered rows and full string matching at level 6, as vips
// writes them. Repeated shapes (letters, icons) are where string matching pays.
const TPngCompression kPngGraphicsCompression = {6, Z_DEFAULT_STRATEGY, PNG_FILTER_NONE};

namespace {

// Bytes of compressed data per IDAT chunk: fewer, larger chunks cost fewer calls.
constexpr size_t kIdatChunkSize = 256 * 1024;

// Everything libpng's frames and the guarded step touch; trivially destructible, so that a
// longjmp out of the step leaves nothing to clean up but the libpng structures.
struct TWriteSession {
  png_structp png = nullptr;
  png_infop info = nullptr;
  TStream* stream = nullptr;
  bool write_failed = false;
  TPngErrorState errors;
  const TBitmap* bitmap = nullptr;
  const TPngColourChunks* chunks = nullptr;
  const TPngCompression* compression = nullptr;
  int colour_type = PNG_COLOR_TYPE_RGB;
  uint8_t* row = nullptr;  // one row in the file's layout
};

void WriteCallback(png_structp png, png_bytep data, size_t length) {
  auto* session = static_cast<TWriteSession*>(png_get_io_ptr(png));
  if (session->stream->Write(data, length) != length) {
    session->write_failed = true;
    png_error(png, "write failed");
  }
}

void FlushCallback(png_structp) {}

// One bitmap row (blue, green, red, fourth byte) in the layout of the chosen colour type.
void PackRow(const uint8_t* in, int width, int colour_type, uint8_t* out) {
  switch (colour_type) {
    case PNG_COLOR_TYPE_GRAY:
      for (int x = 0; x < width; ++x) out[x] = in[4 * x];
      break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      for (int x = 0; x < width; ++x) {
        out[2 * x] = in[4 * x];
        out[2 * x + 1] = in[4 * x + 3];
      }
      break;
    case PNG_COLOR_TYPE_RGB:
      for (int x = 0; x < width; ++x) {
        out[3 * x] = in[4 * x + 2];
        out[3 * x + 1] = in[4 * x + 1];
        out[3 * x + 2] = in[4 * x];
      }
      break;
    default:  // RGBA
      for (int x = 0; x < width; ++x) {
        out[4 * x] = in[4 * x + 2];
        out[4 * x + 1] = in[4 * x + 1];
        out[4 * x + 2] = in[4 * x];
        out[4 * x + 3] = in[4 * x + 3];
      }
      break;
  }
}

void SetColourChunks(png_structp png, png_infop info, const TPngColourChunks& c) {
  if (c.HasIccProfile)
    png_set_iCCP(png, info, c.IccName.c_str(), PNG_COMPRESSION_TYPE_BASE, c.IccProfile.data(),
                 static_cast<png_uint_32>(c.IccProfile.size()));
  if (c.HasSrgb) png_set_sRGB(png, info, c.SrgbIntent);
  if (c.HasGamma) png_set_gAMA_fixed(png, info, c.Gamma);
  if (c.HasChromaticities) {
    const png_fixed_point* v = c.Chromaticities;
    png_set_cHRM_fixed(png, info, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
  }
  if (c.HasPhysical) png_set_pHYs(png, info, c.PixelsPerUnitX, c.PixelsPerUnitY, c.PhysicalUnit);
}

void WriteStep(void* context) {
  auto& s = *static_cast<TWriteSession*>(context);
  const TBitmap& bitmap = *s.bitmap;
  const int width = bitmap.Width(), height = bitmap.Height();
  // A colour chunk libpng finds fault with is left out rather than failing the whole file.
  png_set_benign_errors(s.png, 1);
  SetPngSizeLimits(s.png);
  png_set_IHDR(s.png, s.info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               s.colour_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
  SetColourChunks(s.png, s.info, *s.chunks);
  png_set_compression_level(s.png, s.compression->Level);
  png_set_compression_strategy(s.png, s.compression->Strategy);
  png_set_filter(s.png, PNG_FILTER_TYPE_BASE, s.compression->Filters);
  png_set_compression_mem_level(s.png, 9);  // larger deflate blocks: smaller and no slower
  png_set_compression_buffer_size(s.png, kIdatChunkSize);
  png_write_info(s.png, s.info);
  const uint8_t* pixels = bitmap.Bits();
  for (int y = 0; y < height; ++y) {
    PackRow(pixels + bitmap.RowBytes() * static_cast<size_t>(y), width, s.colour_type, s.row);
    png_write_row(s.png, s.row);
  }
  png_write_end(s.png, nullptr);
}

class TWriteStructs {
 public:
  explicit TWriteStructs(TWriteSession& s) : s_(s) {
    s.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &s.errors, OnPngError, OnPngWarning);
    if (s.png) s.info = png_create_info_struct(s.png);
    if (!s.png || !s.info) {
      png_destroy_write_struct(&s.png, &s.info);
      throw EOutOfMemory(kOutOfMemoryText);
    }
    png_set_write_fn(s.png, &s, WriteCallback, FlushCallback);
  }
  ~TWriteStructs() { png_destroy_write_struct(&s_.png, &s_.info); }
  TWriteStructs(const TWriteStructs&) = delete;
  TWriteStructs& operator=(const TWriteStructs&) = delete;

 private:
  TWriteSession& s_;
};

// An ICC profile describes either colour or grey data; a grey picture whose profile is
// an RGB one is kept in RGB so that the profile still applies to it.
int ColourTypeKeepingProfile(int colour_type, const TPngColourChunks& chunks) {
  const std::vector<uint8_t>& profile = chunks.IccProfile;
  const bool grey_profile = profile.size() >= 20 && std::memcmp(&profile[16], "GRAY", 4) == 0;
  if (chunks.HasIccProfile && !grey_profile) colour_type |= PNG_COLOR_MASK_COLOR;
  return colour_type;
}

}  // namespace

int PngColourTypeFor(const TBitmap& bitmap) {
  bool grey = true, opaque = true;
  for (int y = 0; y < bitmap.Height() && (grey || opaque); ++y) {
    const uint8_t* p = bitmap.ScanLine(y);
    for (int x = 0; x < bitmap.Width(); ++x, p += 4) {
      grey = grey && p[0] == p[1] && p[1] == p[2];
      opaque = opaque && p[3] == 0xFF;
    }
  }
  return (grey ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB) | (opaque ? 0 : PNG_COLOR_MASK_ALPHA);
}

namespace {

// A stream that only counts what is written to it.
class TCountingStream : public TStream {
 public:
  size_t Read(void*, size_t) override { return 0; }
  size_t Write(const void*, size_t count) override {
    written_ += count;
    return count;
  }
  int64_t Seek(int64_t, TSeekOrigin) override { return static_cast<int64_t>(written_); }
  size_t Written() const { return written_; }

 private:
  size_t written_ = 0;
};

void Encode(const TBitmap& bitmap, TStream& stream, const TPngColourChunks& chunks, int colour_type,
            const TPngCompression& compression) {
  TWriteSession s;
  s.stream = &stream;
  s.bitmap = &bitmap;
  s.chunks = &chunks;
  s.compression = &compression;
  s.colour_type = colour_type;
  std::vector<uint8_t> row(static_cast<size_t>(bitmap.Width()) * 4);
  s.row = row.data();

  TWriteStructs structs(s);
  if (!CallGuarded(s.png, WriteStep, &s)) {
    if (s.write_failed) throw EWriteError();
    throw EPNG(s.errors.Message);
  }
}

// Rows sampled for the trial: kSampleBands bands of kSampleBandRows rows spread evenly over
// the picture, about 1.6 % of a 4032-row photo, each row cut to its first kSampleColumns
// pixels: the trial costs a megapixel at most, however wide or short the picture.
constexpr int kSampleBands = 8;
constexpr int kSampleBandRows = 8;
constexpr int kSampleColumns = 16384;

// Filters that look at the previous row make libpng keep two more rows; on rows wider than
// this the file is written unfiltered (the graphics setting), so that a picture of a few
// very long rows costs little more than itself.
constexpr int kWideRowPixels = 1 << 20;

}  // namespace

TPngCompression ChoosePngCompression(const TBitmap& bitmap, int colour_type) {
  if (bitmap.Width() > kWideRowPixels) return kPngGraphicsCompression;
  const int height = bitmap.Height();
  const int bands = std::min(kSampleBands, std::max(1, height / kSampleBandRows));
  const int band_rows = std::min(kSampleBandRows, height);
  const int columns = std::min(kSampleColumns, bitmap.Width());
  TBitmap sample;
  sample.Allocate32(columns, bands * band_rows);
  for (int b = 0; b < bands; ++b) {
    const int first =
        static_cast<int>(static_cast<int64_t>(height - band_rows) * b / std::max(1, bands - 1));
    for (int r = 0; r < band_rows; ++r)
      std::memcpy(sample.ScanLine(b * band_rows + r), bitmap.ScanLine(first + r),
                  static_cast<size_t>(columns) * 4);
  }
  TCountingStream photo, graphics;
  Encode(sample, photo, {}, colour_type, kPngPhotoCompression);
  Encode(sample, graphics, {}, colour_type, kPngGraphicsCompression);
  return graphics.Written() < photo.Written() ? kPngGraphicsCompression : kPngPhotoCompression;
}

void WritePng(const TBitmap& bitmap, TStream& stream, const TPngColourChunks& chunks,
              const TPngCompression* compression) {
  if (bitmap.BitsPerPixel() != 32 || bitmap.Empty())
    throw EInvalidGraphicOperation("PNG: only a non-empty 32-bit picture can be written");
  const int colour_type = ColourTypeKeepingProfile(PngColourTypeFor(bitmap), chunks);
  Encode(bitmap, stream, chunks, colour_type,
         compression ? *compression : ChoosePngCompression(bitmap, colour_type));
}

void WritePng(const TBitmap& bitmap, const std::string& path, const TPngColourChunks& chunks) {
  TFileCreateStream stream(path);
  WritePng(bitmap, stream, chunks);
  stream.Commit();
}

}  // namespace kestrune
