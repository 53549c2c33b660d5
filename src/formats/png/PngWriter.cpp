// SPDX-License-Identifier: MIT
#include "formats/png/PngWriter.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "formats/png/PngError.h"
#include "formats/png/PngLibrary.h"
#include "platform/Exceptions.h"

namespace kestrune {

// Photos: each row takes the filter whose output looks smallest (libpng's adaptive choice),
// then deflate's run-length strategy. On 3024 x 4032 photos that writes files within a few
// per cent of libpng's defaults (level 6, Z_FILTERED, adaptive filters): string matching
// finds little in camera noise, and run-length coding spends a fraction of its time. Paeth
// alone came within 5 to 9 %; Sub, Up and Average alone each lost 20 % or more on some
// photo. bench_png_write measures every candidate.
const TPngCompression kPngPhotoCompression = {6, Z_RLE, PNG_ALL_FILTERS};
// Drawings and screenshots: unfiltered rows and full string matching at level 6, as vips
// writes them. Repeated shapes (letters, icons) are where string matching pays.
const TPngCompression kPngGraphicsCompression = {6, Z_DEFAULT_STRATEGY, PNG_FILTER_NONE};

namespace {

// What the file's header says, and where the chunks before the image data come from.
struct TPngLayout {
  int Width = 0;
  int Height = 0;
  int ColourType = PNG_COLOR_TYPE_RGB;
  int BitDepth = 8;
  const TPngSampleFormat* Samples = nullptr;  // palette and tRNS, when kept
  int BitsPerPixel() const {
    const int channels = ColourType == PNG_COLOR_TYPE_RGB_ALPHA ? 4
                         : ColourType == PNG_COLOR_TYPE_RGB     ? 3
                         : ColourType == PNG_COLOR_TYPE_GA      ? 2
                                                                : 1;
    return channels * BitDepth;
  }
};

// Everything libpng's frames and the guarded step touch; trivially destructible, so that a
// longjmp out of the step leaves nothing to clean up but the libpng structures.
struct TWriteSession {
  png_structp png = nullptr;
  png_infop info = nullptr;
  TStream* stream = nullptr;
  bool write_failed = false;
  TPngErrorState errors;
  const TPngLayout* layout = nullptr;
  const TPngColourChunks* chunks = nullptr;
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

// One row of one-byte pixels of 1, 2 or 4 bits, packed leftmost pixel first; the row's last
// byte is padded with zero bits.
void PackBits(const uint8_t* in, int width, int bits, uint8_t* out) {
  const int per_byte = 8 / bits;
  for (int x = 0; x < width; x += per_byte) {
    unsigned byte = 0;
    for (int k = 0; k < per_byte; ++k)
      byte = byte << bits | (x + k < width ? in[x + k] & ((1u << bits) - 1) : 0u);
    out[x / per_byte] = static_cast<uint8_t>(byte);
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
  if (!c.Exif.empty())
    png_set_eXIf_1(png, info, static_cast<png_uint_32>(c.Exif.size()),
                   const_cast<png_bytep>(c.Exif.data()));
}

// The signature and every chunk before the image data.
void WriteHeaderStep(void* context) {
  auto& s = *static_cast<TWriteSession*>(context);
  const TPngLayout& layout = *s.layout;
  // A colour chunk libpng finds fault with is left out rather than failing the whole file.
  png_set_benign_errors(s.png, 1);
  SetPngSizeLimits(s.png);
  png_set_IHDR(s.png, s.info, static_cast<png_uint_32>(layout.Width),
               static_cast<png_uint_32>(layout.Height), layout.BitDepth, layout.ColourType,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
  if (const TPngSampleFormat* f = layout.Samples) {
    if (!f->Palette.empty())
      png_set_PLTE(s.png, s.info, f->Palette.data(), static_cast<int>(f->Palette.size()));
    if (!f->PaletteAlpha.empty())
      png_set_tRNS(s.png, s.info, f->PaletteAlpha.data(), static_cast<int>(f->PaletteAlpha.size()),
                   nullptr);
    else if (f->HasTransparentColour)
      png_set_tRNS(s.png, s.info, nullptr, 0, &f->TransparentColour);
  }
  SetColourChunks(s.png, s.info, *s.chunks);
  png_write_info(s.png, s.info);
}

void WriteHeader(const TPngLayout& layout, const TPngColourChunks& chunks, TStream& stream) {
  TWriteSession s;
  s.stream = &stream;
  s.layout = &layout;
  s.chunks = &chunks;
  s.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &s.errors, OnPngError, OnPngWarning);
  if (s.png) s.info = png_create_info_struct(s.png);
  if (!s.png || !s.info) {
    png_destroy_write_struct(&s.png, &s.info);
    throw EOutOfMemory(kOutOfMemoryText);
  }
  png_set_write_fn(s.png, &s, WriteCallback, FlushCallback);
  const bool written = CallGuarded(s.png, WriteHeaderStep, &s);
  png_destroy_write_struct(&s.png, &s.info);
  if (!written) {
    if (s.write_failed) throw EWriteError();
    throw EPNG(s.errors.Message);
  }
}

// The whole file: header and colour chunks, image data, end.
void Encode(const TPngLayout& layout, const TPngRows& rows, const TPngColourChunks& chunks,
            const TPngCompression& compression, TStream& stream) {
  WriteHeader(layout, chunks, stream);
  WriteImageData(rows, compression, stream);
  static const uint8_t kEnd[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
  stream.WriteBuffer(kEnd, sizeof kEnd);
}

// An ICC profile describes either colour or grey data; a grey picture whose profile is
// an RGB one is kept in RGB so that the profile still applies to it.
int ColourTypeKeepingProfile(int colour_type, const TPngColourChunks& chunks) {
  const std::vector<uint8_t>& profile = chunks.IccProfile;
  const bool grey_profile = profile.size() >= 20 && std::memcmp(&profile[16], "GRAY", 4) == 0;
  if (chunks.HasIccProfile && !grey_profile) colour_type |= PNG_COLOR_MASK_COLOR;
  return colour_type;
}

// Rows sampled for the trial: kSampleBands bands of kSampleBandRows rows spread evenly over
// the picture, about 1.6 % of a 4032-row photo, each row cut to its first kSampleColumns
// pixels: the trial costs a megapixel at most, however wide or short the picture.
constexpr int kSampleBands = 8;
constexpr int kSampleBandRows = 8;
constexpr int kSampleColumns = 16384;

// Filters that look at the previous row need copies of the rows around each row; on rows
// wider than this the file is written unfiltered (the graphics setting), so that a picture
// of a few very long rows costs little more than itself.
constexpr int kWideRowPixels = 1 << 20;

// The trial of both settings on sampled rows of `rows` (a picture `width` pixels wide).
TPngCompression ChooseCompression(const TPngRows& rows, int width, int bits_per_pixel) {
  if (width > kWideRowPixels) return kPngGraphicsCompression;
  const int height = rows.Height;
  const int bands = std::min(kSampleBands, std::max(1, height / kSampleBandRows));
  const int band_rows = std::min(kSampleBandRows, height);
  const int columns = std::min(kSampleColumns, width);
  std::vector<uint8_t> full_row(rows.RowBytes);
  TPngRows sample;
  sample.Height = bands * band_rows;
  sample.RowBytes = (static_cast<size_t>(columns) * static_cast<size_t>(bits_per_pixel) + 7) / 8;
  sample.BytesPerPixel = rows.BytesPerPixel;
  sample.Pack = [&](int y, uint8_t* out) {
    const int b = y / band_rows;
    const int first =
        static_cast<int>(static_cast<int64_t>(height - band_rows) * b / std::max(1, bands - 1));
    rows.Pack(first + y % band_rows, full_row.data());
    std::memcpy(out, full_row.data(), sample.RowBytes);
  };
  size_t sizes[2] = {0, 0};
  const TPngCompression* settings[2] = {&kPngPhotoCompression, &kPngGraphicsCompression};
  for (int i = 0; i < 2; ++i)
    DeflateImageData(
        sample, *settings[i], [&](const uint8_t*, size_t size) { sizes[i] += size; }, 1);
  return sizes[1] < sizes[0] ? kPngGraphicsCompression : kPngPhotoCompression;
}

TPngRows BitmapRows(const TBitmap& bitmap, int colour_type) {
  TPngLayout layout{bitmap.Width(), bitmap.Height(), colour_type, 8, nullptr};
  TPngRows rows;
  rows.Height = bitmap.Height();
  rows.RowBytes =
      static_cast<size_t>(bitmap.Width()) * static_cast<size_t>(layout.BitsPerPixel()) / 8;
  rows.BytesPerPixel = layout.BitsPerPixel() / 8;
  rows.Pack = [&bitmap, colour_type](int y, uint8_t* out) {
    PackRow(bitmap.ScanLine(y), bitmap.Width(), colour_type, out);
  };
  return rows;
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

TPngCompression ChoosePngCompression(const TBitmap& bitmap, int colour_type) {
  const TPngRows rows = BitmapRows(bitmap, colour_type);
  return ChooseCompression(rows, bitmap.Width(), rows.BytesPerPixel * 8);
}

void WritePng(const TBitmap& bitmap, TStream& stream, const TPngColourChunks& chunks,
              const TPngCompression* compression) {
  if (bitmap.BitsPerPixel() != 32 || bitmap.Empty())
    throw EInvalidGraphicOperation("PNG: only a non-empty 32-bit picture can be written");
  const int colour_type = ColourTypeKeepingProfile(PngColourTypeFor(bitmap), chunks);
  const TPngRows rows = BitmapRows(bitmap, colour_type);
  const TPngLayout layout{bitmap.Width(), bitmap.Height(), colour_type, 8, nullptr};
  Encode(
      layout, rows, chunks,
      compression ? *compression : ChooseCompression(rows, bitmap.Width(), layout.BitsPerPixel()),
      stream);
}

void WritePng(const TBitmap& bitmap, const std::string& path, const TPngColourChunks& chunks) {
  TFileCreateStream stream(path);
  WritePng(bitmap, stream, chunks);
  stream.Commit();
}

void WritePngSamples(const TPngSamples& picture, TStream& stream, const TPngColourChunks& chunks) {
  const TPngSampleFormat& format = picture.Format;
  if (picture.Width <= 0 || picture.Height <= 0 || !picture.Pixels)
    throw EInvalidGraphicOperation("PNG: only a non-empty picture can be written");
  const TPngLayout layout{picture.Width, picture.Height, format.ColourType, format.BitDepth,
                          &format};
  const int bits = layout.BitsPerPixel();
  TPngRows rows;
  rows.Height = picture.Height;
  rows.RowBytes = (static_cast<size_t>(picture.Width) * static_cast<size_t>(bits) + 7) / 8;
  rows.BytesPerPixel = std::max(1, bits / 8);
  rows.Pack = [&picture, bits, &rows](int y, uint8_t* out) {
    const uint8_t* in = picture.Pixels.get() + picture.RowBytes * static_cast<size_t>(y);
    if (bits < 8)
      PackBits(in, picture.Width, bits, out);
    else
      std::memcpy(out, in, rows.RowBytes);
  };
  Encode(layout, rows, chunks, ChooseCompression(rows, picture.Width, bits), stream);
}

void WritePngSamples(const TPngSamples& picture, const std::string& path,
                     const TPngColourChunks& chunks) {
  TFileCreateStream stream(path);
  WritePngSamples(picture, stream, chunks);
  stream.Commit();
}

bool IsOpaqueEightBit(const TPngSampleFormat& format) {
  return format.BitDepth == 8 && !format.HasTransparentColour &&
         (format.ColourType == PNG_COLOR_TYPE_RGB || format.ColourType == PNG_COLOR_TYPE_GRAY);
}

void WritePngOpaque8(const TPngSamples& picture, TStream& stream, const TPngColourChunks& chunks) {
  if (picture.Width <= 0 || picture.Height <= 0 || !picture.Pixels ||
      !IsOpaqueEightBit(picture.Format))
    throw EInvalidGraphicOperation("PNG: only a non-empty opaque 8-bit picture can be written");
  const bool rgb = picture.Format.ColourType == PNG_COLOR_TYPE_RGB;
  const auto row_of = [&picture](int y) {
    return picture.Pixels.get() + picture.RowBytes * static_cast<size_t>(y);
  };
  // The colour type PngColourTypeFor gives the same pixels in 32 bits (always opaque here).
  bool grey = true;
  for (int y = 0; rgb && grey && y < picture.Height; ++y) {
    const uint8_t* p = row_of(y);
    for (int x = 0; x < picture.Width && grey; ++x, p += 3) grey = p[0] == p[1] && p[1] == p[2];
  }
  const int colour_type =
      ColourTypeKeepingProfile(grey ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB, chunks);
  const TPngLayout layout{picture.Width, picture.Height, colour_type, 8, nullptr};
  TPngRows rows;
  rows.Height = picture.Height;
  rows.BytesPerPixel = layout.BitsPerPixel() / 8;
  rows.RowBytes = static_cast<size_t>(picture.Width) * static_cast<size_t>(rows.BytesPerPixel);
  const int width = picture.Width;
  rows.Pack = [&, width](int y, uint8_t* out) {
    const uint8_t* in = row_of(y);
    if (colour_type == PNG_COLOR_TYPE_GRAY) {
      if (!rgb) return void(std::memcpy(out, in, static_cast<size_t>(width)));
      for (int x = 0; x < width; ++x) out[x] = in[3 * x];
    } else {
      if (rgb) return void(std::memcpy(out, in, static_cast<size_t>(width) * 3));
      for (int x = 0; x < width; ++x) out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = in[x];
    }
  };
  Encode(layout, rows, chunks, ChooseCompression(rows, width, layout.BitsPerPixel()), stream);
}

void WritePngOpaque8(const TPngSamples& picture, const std::string& path,
                     const TPngColourChunks& chunks) {
  TFileCreateStream stream(path);
  WritePngOpaque8(picture, stream, chunks);
  stream.Commit();
}

}  // namespace kestrune
