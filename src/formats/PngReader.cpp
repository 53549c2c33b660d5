#include "formats/PngReader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>

#include "formats/PixelLimits.h"
#include "formats/PngError.h"
#include "formats/PngLibrary.h"
#include "formats/PngPortrait.h"

namespace kestrune {

namespace {

// Everything libpng's frames and the guarded steps touch. It lives outside the guarded
// steps, so a longjmp out of a step leaves nothing to clean up but the libpng structures.
struct TReadSession {
  png_structp png = nullptr;
  png_infop info = nullptr;
  TStream* stream = nullptr;
  TPngErrorState errors;
  std::exception_ptr stream_error;  // what the stream raised, raised again outside libpng
  // Filled by ReadInfoStep.
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int file_bits_per_pixel = 0;
  int passes = 1;
  size_t row_bytes = 0;
  // Set before ReadRowsStep.
  uint8_t* pixels = nullptr;
  size_t stride = 0;
};

// libpng's read callback. A failing stream raises a C++ exception, which must not cross
// libpng's C frames: it is kept, libpng is stopped with png_error (outside the catch
// block, which a longjmp must not leave), and the reader raises it again once outside.
void ReadCallback(png_structp png, png_bytep data, size_t length) {
  auto* session = static_cast<TReadSession*>(png_get_io_ptr(png));
  size_t got = 0;
  try {
    got = session->stream->ReadUpTo(data, length);
  } catch (...) {
    session->stream_error = std::current_exception();
  }
  if (session->stream_error) png_error(png, "read error");
  if (got != length) png_error(png, "unexpected end of file");
}

// After a guarded step failed: the stream's own error when it was one, else libpng's.
[[noreturn]] void RaiseReadFailure(const TReadSession& s) {
  if (s.stream_error) std::rethrow_exception(s.stream_error);
  throw EPNG(s.errors.Message);
}

// Ancillary chunks the adapter has no use for. libpng skips them unread instead of
// allocating a buffer of the size their length field claims, which a damaged or hostile
// file can set near 2^31 bytes.
constexpr char kIgnoredChunks[] =
    "bKGD\0eXIf\0hIST\0iTXt\0oFFs\0pCAL\0sBIT\0sCAL\0sPLT\0sTER\0tEXt\0tIME\0zTXt";
constexpr int kIgnoredChunkCount = sizeof kIgnoredChunks / 5;

// Reads the chunks up to the image data and sets the transforms that turn any PNG pixel
// into blue, green, red, alpha at 8 bits each.
void ReadInfoStep(void* context) {
  auto& s = *static_cast<TReadSession*>(context);
  // Kestrune's own limits: a side of at most kPngMaxSide, and the pixel cap checked below
  // before libpng sizes its row buffers.
  SetPngSizeLimits(s.png);
  png_set_keep_unknown_chunks(s.png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
  png_set_keep_unknown_chunks(s.png, PNG_HANDLE_CHUNK_NEVER,
                              reinterpret_cast<png_const_bytep>(kIgnoredChunks),
                              kIgnoredChunkCount);
  png_read_info(s.png, s.info);

  int bit_depth = 0, colour_type = 0;
  png_get_IHDR(s.png, s.info, &s.width, &s.height, &bit_depth, &colour_type, nullptr, nullptr,
               nullptr);
  s.file_bits_per_pixel = png_get_channels(s.png, s.info) * bit_depth;
  if (!PixelCountAllowed(s.width, s.height)) png_error(s.png, "image too large");
  if (colour_type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(s.png);
  if (colour_type == PNG_COLOR_TYPE_GRAY && bit_depth < 8) png_set_expand_gray_1_2_4_to_8(s.png);
  const bool has_trns = png_get_valid(s.png, s.info, PNG_INFO_tRNS) != 0;
  if (has_trns) png_set_tRNS_to_alpha(s.png);
  if (bit_depth == 16) png_set_scale_16(s.png);
  if (!(colour_type & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(s.png);
  png_set_bgr(s.png);
  if (!(colour_type & PNG_COLOR_MASK_ALPHA) && !has_trns)
    png_set_filler(s.png, 0xFF, PNG_FILLER_AFTER);
  s.passes = png_set_interlace_handling(s.png);
  png_read_update_info(s.png, s.info);
  s.row_bytes = png_get_rowbytes(s.png, s.info);
}

// Decodes every row of every pass straight into the bitmap's rows; an interlaced picture
// fills in each row's pixels pass by pass, as png_read_image does, but without an array of
// row pointers.
void ReadRowsStep(void* context) {
  auto& s = *static_cast<TReadSession*>(context);
  for (int pass = 0; pass < s.passes; ++pass)
    for (png_uint_32 y = 0; y < s.height; ++y)
      png_read_row(s.png, s.pixels + s.stride * y, nullptr);
}

void CopyColourChunks(const TReadSession& s, TPngColourChunks& chunks) {
  png_const_structrp png = s.png;
  png_inforp info = s.info;
  chunks = TPngColourChunks{};
  chunks.HasGamma = png_get_gAMA_fixed(png, info, &chunks.Gamma) != 0;
  png_fixed_point* c = chunks.Chromaticities;
  chunks.HasChromaticities =
      png_get_cHRM_fixed(png, info, &c[0], &c[1], &c[2], &c[3], &c[4], &c[5], &c[6], &c[7]) != 0;
  chunks.HasSrgb = png_get_sRGB(png, info, &chunks.SrgbIntent) != 0;
  png_charp name = nullptr;
  int compression = 0;
  png_bytep profile = nullptr;
  png_uint_32 profile_length = 0;
  if (png_get_iCCP(png, info, &name, &compression, &profile, &profile_length) && profile) {
    chunks.HasIccProfile = true;
    chunks.IccName = name ? name : "";
    chunks.IccProfile.assign(profile, profile + profile_length);
  }
  png_uint_32 x = 0, y = 0;
  int unit = 0;
  if (png_get_pHYs(png, info, &x, &y, &unit)) {
    chunks.HasPhysical = true;
    chunks.PixelsPerUnitX = x;
    chunks.PixelsPerUnitY = y;
    chunks.PhysicalUnit = unit;
  }
}

class TReadStructs {
 public:
  explicit TReadStructs(TReadSession& s) : s_(s) {
    s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &s.errors, OnPngError, OnPngWarning);
    if (s.png) s.info = png_create_info_struct(s.png);
    if (!s.png || !s.info) {
      png_destroy_read_struct(&s.png, &s.info, nullptr);
      throw EOutOfMemory(kOutOfMemoryText);
    }
    png_set_read_fn(s.png, &s, ReadCallback);
  }
  ~TReadStructs() { png_destroy_read_struct(&s_.png, &s_.info, nullptr); }
  TReadStructs(const TReadStructs&) = delete;
  TReadStructs& operator=(const TReadStructs&) = delete;

 private:
  TReadSession& s_;
};

// Bytes of image data (IDAT chunks) in the file, found by walking the chunk headers from
// the stream's position (the signature) and seeking over their data; a chunk cut short
// counts with what is there. The stream is put back where it was.
uint64_t ImageDataBytes(TStream& stream) {
  const int64_t start = stream.Position();
  const int64_t end = stream.Size();
  uint64_t total = 0;
  for (int64_t at = start + 8; at + 8 <= end;) {
    uint8_t head[8];
    stream.SetPosition(at);
    if (stream.ReadUpTo(head, sizeof head) != sizeof head) break;
    const uint32_t length =
        uint32_t{head[0]} << 24 | uint32_t{head[1]} << 16 | uint32_t{head[2]} << 8 | head[3];
    const int64_t data_at = at + 8;
    if (std::memcmp(head + 4, "IDAT", 4) == 0)
      total += static_cast<uint64_t>(std::min<int64_t>(length, end - data_at));
    else if (std::memcmp(head + 4, "IEND", 4) == 0)
      break;
    at = data_at + int64_t{length} + 4;  // data and CRC
  }
  stream.SetPosition(start);
  return total;
}

// Deflate stands for at most 1032 bytes with one (a run of 258-byte matches, two bits each);
// the filtered rows of a picture are (bits per pixel x width + 7) / 8 + 1 bytes each (an
// interlaced picture's passes need a few more).
constexpr uint64_t kDeflateMaxRatio = 1032;

// Refuses a picture over the pixel cap or kPngMaxSide rows or columns, naming its size.
void CheckPngSize(uint32_t width, uint32_t height) {
  if (PixelCountAllowed(width, height) && width <= kPngMaxSide && height <= kPngMaxSide) return;
  char detail[128];
  std::snprintf(detail, sizeof detail, kPngTooLargeFormat, static_cast<unsigned>(width),
                static_cast<unsigned>(height), static_cast<long long>(kMaxBitmapPixels),
                static_cast<unsigned>(kPngMaxSide));
  throw EPNG(detail);
}

bool ImageDataCanHold(const TReadSession& s, uint64_t image_data_bytes) {
  const uint64_t row_bits =
      SaturatingProduct(s.width, static_cast<uint64_t>(s.file_bits_per_pixel));
  const uint64_t raw = SaturatingProduct((row_bits + 7) / 8 + 1, s.height);
  return DataCanHold(raw, image_data_bytes, kDeflateMaxRatio, kSlackPixels * 4);
}

}  // namespace

void ReadPng(TStream& stream, TBitmap& bitmap, TPngColourChunks* chunks) {
  // The size is judged before libpng sees it (libpng would only say "Invalid IHDR data"),
  // and once more as libpng took it.
  const int64_t start = stream.Position();
  uint32_t width = 0, height = 0;
  if (ReadPngHeaderSize(stream, width, height)) CheckPngSize(width, height);
  stream.SetPosition(start);
  const uint64_t image_data_bytes = ImageDataBytes(stream);
  TReadSession s;
  s.stream = &stream;
  TReadStructs structs(s);

  if (!CallGuarded(s.png, ReadInfoStep, &s)) RaiseReadFailure(s);
  CheckPngSize(s.width, s.height);
  if (s.row_bytes != static_cast<size_t>(s.width) * 4) throw EPNG("unexpected row layout");
  if (!ImageDataCanHold(s, image_data_bytes)) throw EPNG(kPngNotEnoughImageDataText);

  // Every pixel is written by the decode, so the buffer need not be cleared first.
  bitmap.Allocate32(static_cast<int>(s.width), static_cast<int>(s.height));
  s.pixels = bitmap.Bits();
  s.stride = bitmap.RowBytes();
  if (!CallGuarded(s.png, ReadRowsStep, &s)) RaiseReadFailure(s);
  if (chunks) CopyColourChunks(s, *chunks);
}

}  // namespace kestrune
