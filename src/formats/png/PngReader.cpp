// SPDX-License-Identifier: MIT
#include "formats/png/PngReader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>

#include "formats/png/PngChunkWalk.h"
#include "formats/png/PngError.h"
#include "formats/png/PngLibrary.h"
#include "formats/png/PngPortrait.h"
#include "formats/png/PngWholeImage.h"
#include "picture/PixelLimits.h"

namespace kestrune {

// Everything libpng's frames and the guarded steps touch. It lives outside the guarded
// steps, so a longjmp out of a step leaves nothing to clean up but the libpng structures,
// which it frees when the reader goes (also when the reader's constructor fails).
struct TPngReader::TSession {
  png_structp png = nullptr;
  png_infop info = nullptr;
  TStream* stream = nullptr;
  std::exception_ptr* stream_error = nullptr;
  TPngErrorState errors;
  TPngForm form = TPngForm::Bgra8;
  ~TSession() { png_destroy_read_struct(&png, &info, nullptr); }
  // Filled by ReadInfoStep.
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int file_bits_per_pixel = 0;
  int file_bit_depth = 8;  // as stored (the info reports the depth after the transforms)
  bool interlaced = false;
  size_t row_bytes = 0;
  // Set before ReadRowsStep: rows to read and where.
  uint8_t* rows = nullptr;
  size_t stride = 0;
  int count = 0;
  // Where the image data lies (FindImageData): its bytes, its first IDAT chunk, and whether
  // its chunks are whole and follow one another.
  uint64_t image_data_bytes = 0;
  int64_t first_idat_at = -1;
  bool idat_consecutive = true;
};

namespace {

using TSession = TPngReader::TSession;

// libpng's read callback. A failing stream raises a C++ exception, which must not cross
// libpng's C frames: it is kept, libpng is stopped with png_error (outside the catch block,
// which a longjmp must not leave), and the reader raises it again once outside.
void ReadCallback(png_structp png, png_bytep data, size_t length) {
  auto* session = static_cast<TSession*>(png_get_io_ptr(png));
  size_t got = 0;
  bool failed = false;
  try {
    got = session->stream->ReadUpTo(data, length);
  } catch (...) {
    *session->stream_error = std::current_exception();
    failed = true;
  }
  if (failed) png_error(png, "read error");
  if (got != length) png_error(png, "unexpected end of file");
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
  auto& s = *static_cast<TSession*>(context);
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
  s.file_bit_depth = bit_depth;
  if (!PixelCountAllowed(s.width, s.height)) png_error(s.png, "image too large");
  s.interlaced = png_get_interlace_type(s.png, s.info) != PNG_INTERLACE_NONE;
  const bool has_trns = png_get_valid(s.png, s.info, PNG_INFO_tRNS) != 0;
  if (s.form == TPngForm::OwnIfOpaque8) {
    const bool opaque8 = bit_depth == 8 && !has_trns &&
                         (colour_type == PNG_COLOR_TYPE_RGB || colour_type == PNG_COLOR_TYPE_GRAY);
    s.form = opaque8 ? TPngForm::Own : TPngForm::Bgra8;
  }
  if (s.form == TPngForm::Own) {
    if (bit_depth < 8) png_set_packing(s.png);
  } else {
    if (colour_type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(s.png);
    if (colour_type == PNG_COLOR_TYPE_GRAY && bit_depth < 8) png_set_expand_gray_1_2_4_to_8(s.png);
    if (has_trns) png_set_tRNS_to_alpha(s.png);
    if (bit_depth == 16) png_set_scale_16(s.png);
    if (!(colour_type & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(s.png);
    png_set_bgr(s.png);
    if (!(colour_type & PNG_COLOR_MASK_ALPHA) && !has_trns)
      png_set_filler(s.png, 0xFF, PNG_FILLER_AFTER);
  }
  // Interlaced files are read pass by pass (no png_set_interlace_handling): each pass's rows
  // come out as they are stored, and the caller puts their pixels in place.
  png_read_update_info(s.png, s.info);
  s.row_bytes = png_get_rowbytes(s.png, s.info);
}

// Decodes the next `count` rows (of the picture, or of the current pass) into place.
void ReadRowsStep(void* context) {
  auto& s = *static_cast<TSession*>(context);
  for (int i = 0; i < s.count; ++i) png_read_row(s.png, s.rows + s.stride * size_t(i), nullptr);
}

void CopyColourChunks(const TSession& s, TPngColourChunks& chunks) {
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

// Bytes of image data (IDAT chunks) in the file, found by walking the chunk headers from
// the stream's position (the signature) and seeking over their data; a chunk cut short
// counts with what is there. Also where the first IDAT chunk is and whether all of them are
// whole and consecutive. The stream is put back where it was.
void FindImageData(TStream& stream, TSession& s) {
  const int64_t start = stream.Position();
  bool after = false;  // past the IDAT chunks
  WalkPngChunks(stream, [&](const TPngChunkHead& chunk) {
    if (chunk.Is("IDAT")) {
      s.image_data_bytes += chunk.DataPresent;
      if (s.first_idat_at < 0) s.first_idat_at = chunk.At;
      if (after || !chunk.Whole) s.idat_consecutive = false;
    } else if (s.first_idat_at >= 0) {
      after = true;
    }
    return !chunk.Is("IEND");
  });
  stream.SetPosition(start);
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

bool ImageDataCanHold(const TSession& s, uint64_t image_data_bytes) {
  const uint64_t row_bits =
      SaturatingProduct(s.width, static_cast<uint64_t>(s.file_bits_per_pixel));
  const uint64_t raw = SaturatingProduct((row_bits + 7) / 8 + 1, s.height);
  return DataCanHold(raw, image_data_bytes, kDeflateMaxRatio, kSlackPixels * 4);
}

void CopySampleFormat(const TSession& s, TPngSampleFormat& format) {
  format = TPngSampleFormat{};
  format.ColourType = png_get_color_type(s.png, s.info);
  format.BitDepth = s.file_bit_depth;
  png_colorp palette = nullptr;
  int entries = 0;
  if (png_get_PLTE(s.png, s.info, &palette, &entries) && palette)
    format.Palette.assign(palette, palette + entries);
  png_bytep alpha = nullptr;
  int alpha_count = 0;
  png_color_16p colour = nullptr;
  if (png_get_tRNS(s.png, s.info, &alpha, &alpha_count, &colour)) {
    if (format.ColourType == PNG_COLOR_TYPE_PALETTE && alpha) {
      format.PaletteAlpha.assign(alpha, alpha + alpha_count);
    } else if (colour) {
      format.HasTransparentColour = true;
      format.TransparentColour = *colour;
    }
  }
}

}  // namespace

int TPngSampleFormat::PixelBytes() const {
  const int channels = ColourType == PNG_COLOR_TYPE_RGB_ALPHA ? 4
                       : ColourType == PNG_COLOR_TYPE_RGB     ? 3
                       : ColourType == PNG_COLOR_TYPE_GA      ? 2
                                                              : 1;
  return channels * (BitDepth == 16 ? 2 : 1);
}

TPngReader::TPngReader(TStream& stream, TPngForm form) : s_(std::make_unique<TSession>()) {
  // The size is judged before libpng sees it (libpng would only say "Invalid IHDR data"),
  // and once more as libpng took it.
  const int64_t start = stream.Position();
  uint32_t width = 0, height = 0;
  if (ReadPngHeaderSize(stream, width, height)) CheckPngSize(width, height);
  stream.SetPosition(start);
  TSession& s = *s_;
  FindImageData(stream, s);
  const uint64_t image_data_bytes = s.image_data_bytes;

  s.stream = &stream;
  s.stream_error = &stream_error_;
  s.form = form;
  s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &s.errors, OnPngError, OnPngWarning);
  if (s.png) s.info = png_create_info_struct(s.png);
  if (!s.png || !s.info) {
    png_destroy_read_struct(&s.png, &s.info, nullptr);
    throw EOutOfMemory(kOutOfMemoryText);
  }
  png_set_read_fn(s.png, &s, ReadCallback);

  if (!CallGuarded(s.png, ReadInfoStep, &s)) Raise();
  CheckPngSize(s.width, s.height);
  const size_t pixel_bytes = s.form == TPngForm::Own ? 0 : 4;
  CopySampleFormat(s, format_);  // in either form: it also tells whether pixels carry alpha
  if (s.row_bytes !=
      static_cast<size_t>(s.width) * (pixel_bytes ? pixel_bytes : size_t(format_.PixelBytes())))
    throw EPNG("unexpected row layout");
  if (!ImageDataCanHold(s, image_data_bytes)) throw EPNG(kPngNotEnoughImageDataText);
  CopyColourChunks(s, chunks_);
}

TPngReader::~TPngReader() = default;

TPngForm TPngReader::Form() const {
  return s_->form;
}

bool TPngReader::Interlaced() const {
  return s_->interlaced;
}

int TPngReader::Width() const {
  return static_cast<int>(s_->width);
}

int TPngReader::Height() const {
  return static_cast<int>(s_->height);
}

void TPngReader::Raise() {
  if (stream_error_) std::rethrow_exception(stream_error_);
  throw EPNG(s_->errors.Message);
}

std::vector<std::string> TPngReader::TakeWarnings() {
  const std::vector<std::string>& all = s_->errors.Warnings;
  std::vector<std::string> taken(all.begin() + static_cast<std::ptrdiff_t>(warnings_taken_),
                                 all.end());
  warnings_taken_ = all.size();
  return taken;
}

// Plain 8-bit RGB pictures of a size within TPngWholeImage's budget are inflated at once
// and unfiltered here; their pixels are what libpng gives (blue, green, red, 255 in the
// 32-bit form). RGBA pictures stream through libpng: their inflated rows, a whole 32-bit
// picture more, raised the peak above today's (3.3 MiB at 1536 x 2048), where RGB rows fit
// within what the writer holds later anyway.
bool TPngReader::ReadWhole(int band_rows, const TBandSink& sink) {
  TSession& s = *s_;
  const TPngSampleFormat& f = format_;
  if (s.interlaced || f.BitDepth != 8 || f.ColourType != PNG_COLOR_TYPE_RGB ||
      f.HasTransparentColour || !s.idat_consecutive || s.first_idat_at < 0)
    return false;
  const int64_t resume = s.stream->Position();
  TPngWholeImage whole;
  if (!whole.Load(*s.stream, s.first_idat_at, s.image_data_bytes, size_t{s.width} * 3, 3,
                  s.height)) {
    s.stream->SetPosition(resume);  // where libpng left it
    return false;
  }
  const int width = Width(), height = Height();
  const bool own = s.form == TPngForm::Own;
  std::unique_ptr<uint8_t[]> band;
  if (!own) band.reset(new uint8_t[s.row_bytes * static_cast<size_t>(band_rows)]);
  for (int done = 0; done < height;) {
    const int count = std::min(band_rows, height - done);
    const uint8_t* rows = whole.Unfilter(static_cast<uint32_t>(done), static_cast<uint32_t>(count));
    TPixelBand out{rows, whole.RowStride(), 3, width, count, 0, 1, done, 1};
    if (!own) {
      for (int i = 0; i < count; ++i) {
        const uint8_t* in = rows + whole.RowStride() * size_t(i);
        uint8_t* to = band.get() + s.row_bytes * size_t(i);
        for (int j = 0; j < width; ++j, in += 3, to += 4) {
          to[0] = in[2], to[1] = in[1], to[2] = in[0], to[3] = 0xFF;
        }
      }
      out = {band.get(), s.row_bytes, 4, width, count, 0, 1, done, 1};
    }
    if (sink) sink(out);
    done += count;
  }
  return true;
}

void TPngReader::ReadBands(int band_rows, const TBandSink& sink) {
  TSession& s = *s_;
  const int width = Width(), height = Height();
  band_rows = std::clamp(band_rows, 1, height);
  if (ReadWhole(band_rows, sink)) return;
  const int pixel_bytes = static_cast<int>(s.row_bytes / s.width);
  // Every pixel of the band is written by the decode, so the buffer need not be cleared.
  std::unique_ptr<uint8_t[]> band(new uint8_t[s.row_bytes * static_cast<size_t>(band_rows)]);
  s.rows = band.get();
  s.stride = s.row_bytes;
  // Adam7's seven passes, or the one pass of a plain file: where its rows and columns are.
  const int passes = s.interlaced ? PNG_INTERLACE_ADAM7_PASSES : 1;
  for (int pass = 0; pass < passes; ++pass) {
    const int columns = s.interlaced ? static_cast<int>(PNG_PASS_COLS(s.width, pass)) : width;
    const int rows = s.interlaced ? static_cast<int>(PNG_PASS_ROWS(s.height, pass)) : height;
    if (columns == 0 || rows == 0) continue;  // libpng skips empty passes too
    const int first_column = s.interlaced ? PNG_PASS_START_COL(pass) : 0;
    const int column_step = s.interlaced ? 1 << PNG_PASS_COL_SHIFT(pass) : 1;
    const int first_row = s.interlaced ? PNG_PASS_START_ROW(pass) : 0;
    const int row_step = s.interlaced ? 1 << PNG_PASS_ROW_SHIFT(pass) : 1;
    for (int done = 0; done < rows;) {
      s.count = std::min(band_rows, rows - done);
      if (!CallGuarded(s.png, ReadRowsStep, &s)) Raise();
      if (sink)
        sink({band.get(), s.row_bytes, pixel_bytes, columns, s.count, first_column, column_step,
              first_row + done * row_step, row_step});
      done += s.count;
    }
  }
}

void TPngReader::Read(TBitmap& bitmap) {
  if (s_->form != TPngForm::Bgra8) throw EInvalidGraphicOperation("PNG: not the 32-bit form");
  TBitmap picture;
  picture.Allocate32(Width(), Height());
  ReadBands(s_->interlaced ? 8 : 64, [&picture](const TPixelBand& band) {
    for (int i = 0; i < band.Rows; ++i) {
      const auto* in = reinterpret_cast<const uint32_t*>(band.Pixels + band.RowBytes * size_t(i));
      auto* out = reinterpret_cast<uint32_t*>(picture.ScanLine(band.FirstRow + i * band.RowStep)) +
                  band.FirstColumn;
      for (int j = 0; j < band.Columns; ++j) out[size_t(j) * band.ColumnStep] = in[j];
    }
  });
  bitmap.Assign(Width(), Height(), TPixelFormat::pf32bit, picture.TakePixels());
}

void ReadPng(TStream& stream, TBitmap& bitmap, TPngColourChunks* chunks) {
  TPngReader reader(stream);
  reader.Read(bitmap);
  if (chunks) *chunks = reader.Chunks();
}

}  // namespace kestrune
