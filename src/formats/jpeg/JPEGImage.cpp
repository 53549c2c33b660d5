// SPDX-License-Identifier: MIT
#include "formats/jpeg/JPEGImage.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "formats/jpeg/JpegLibrary.h"
#include "picture/PixelLimits.h"
#include "platform/Display.h"
#include "platform/Exceptions.h"

namespace kestrune {

namespace {

// How many colours the library's quantizer is asked for whenever decoding gives indexed rows.
constexpr int kQuantizedColours = 236;

// The form of the rows the library hands over.
enum class TRowKind {
  Indexed,  // one palette index a pixel
  Bgr,      // blue, green, red
  Bgrx,     // blue, green, red, one byte of no meaning
  Cmyk,     // cyan, magenta, yellow, black
};

// What ConfigureDecoder tells its caller: the form of the rows the library will write, and, for
// CMYK rows only, whether they hold 255 - ink.
struct TDecodeSetup {
  TRowKind kind;
  bool inverted_cmyk = false;  // Adobe-written CMYK stores 255 - ink
};

// The image's decoding settings, copied in by DIBNeeded and DecodeStrips so that ConfigureDecoder
// works without the image.
struct TDecodeSettings {
  bool grayscale;
  TJPEGPerformance performance;
  TJPEGPixelFormat pixel_format;
  TJPEGScale scale;
  bool smoothing;
};

// Sets the decompression parameters from the image's settings. `want32` asks for 4-byte
// pixels where the library can give them directly.
TDecodeSetup ConfigureDecoder(jpeg_decompress_struct& cinfo, const TDecodeSettings& settings,
                              bool want32) {
  cinfo.scale_num = 1;
  // The scale enum's order gives the denominator: full size 1, half 2, quarter 4, eighth 8; at
  // jsQuarter a 4000-pixel-wide frame decodes about 1000 pixels wide.
  cinfo.scale_denom = 1u << static_cast<unsigned>(settings.scale);
  cinfo.do_block_smoothing = settings.smoothing ? TRUE : FALSE;
  cinfo.dct_method = JDCT_FLOAT;
  // Speed mode swaps in the integer fast DCT; the plain upsampling, one-pass quantizing and
  // ordered dither only change anything where the library upsamples or quantizes.
  if (settings.performance == TJPEGPerformance::jpBestSpeed) {
    cinfo.dct_method = JDCT_IFAST;
    cinfo.do_fancy_upsampling = FALSE;
    cinfo.two_pass_quantize = FALSE;
    cinfo.dither_mode = JDITHER_ORDERED;
  }
  // This is checked before the grey and 8-bit settings, so a four-component file ignores both and
  // always comes out as true colour.
  if (cinfo.num_components == 4) {
    // CMYK, or YCCK which the library turns into CMYK; RGB is made from it here. No 236-colour
    // quantization: the library's quantizers do not take ink colours.
    cinfo.out_color_space = JCS_CMYK;
    return {TRowKind::Cmyk, cinfo.saw_Adobe_marker != FALSE};
  }
  // A grey file already has grey output from the library's header defaults, so grey rows, asked
  // for or not, always go through the quantizer.
  if (settings.grayscale) cinfo.out_color_space = JCS_GRAYSCALE;
  if (settings.pixel_format == TJPEGPixelFormat::jf8Bit || cinfo.out_color_space == JCS_GRAYSCALE) {
    // Grey output stays one component, so its colour map has a single row, which ColourTableOf
    // relies on.
    if (cinfo.out_color_space != JCS_GRAYSCALE) cinfo.out_color_space = JCS_RGB;
    cinfo.quantize_colors = TRUE;
    cinfo.desired_number_of_colors = kQuantizedColours;
    return {TRowKind::Indexed};
  }
  // DecodeStrips asks for 4-byte BGRX rows so the library can write straight into its 32-bit
  // strip; DIBNeeded asks for 3-byte rows to match its 24-bit bitmap.
  cinfo.out_color_space = want32 ? JCS_EXT_BGRX : JCS_EXT_BGR;
  return {want32 ? TRowKind::Bgrx : TRowKind::Bgr};
}

// Product of two 0..255 values scaled back to 0..255, rounded.
inline uint8_t Mul255(unsigned a, unsigned b) {
  // Rounded division by 255 without a divide: for 255 x 255, t = 65153, and (65153 + 254) >> 8 =
  // 255; for 128 x 255 it gives 128; the largest t fits easily in unsigned.
  unsigned t = a * b + 128;
  return static_cast<uint8_t>((t + (t >> 8)) >> 8);
}

// One CMYK row to blue, green, red (and a fourth byte 0 when `step` is 4).
void CmykToBgr(const uint8_t* cmyk, int width, bool inverted, uint8_t* out, int step) {
  for (int x = 0; x < width; ++x, cmyk += 4, out += step) {
    unsigned c = cmyk[0], m = cmyk[1], y = cmyk[2], k = cmyk[3];
    // Plain CMYK is flipped to 255 - ink so that both forms share the products below.
    if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
    // Inverted data already holds 255 - ink: the colour is that times the paper left by black.
    out[0] = Mul255(y, k);
    out[1] = Mul255(m, k);
    out[2] = Mul255(c, k);
    if (step == 4) out[3] = 0;
  }
}

// The library's colour map as a colour table (a grey map's one level is red, green and blue).
std::vector<TRGBQuad> ColourTableOf(const jpeg_decompress_struct& cinfo) {
  // actual_number_of_colors and colormap come from the quantizer after Start, so this is called
  // after Start and before Finish.
  std::vector<TRGBQuad> table(static_cast<size_t>(cinfo.actual_number_of_colors));
  for (size_t i = 0; i < table.size(); ++i) {
    if (cinfo.out_color_components == 1) {
      uint8_t level = cinfo.colormap[0][i];
      table[i] = {level, level, level, 0};
    } else {
      // libjpeg's colour map rows are red, green, blue; they go into the quad reversed, blue
      // first.
      table[i] = {cinfo.colormap[2][i], cinfo.colormap[1][i], cinfo.colormap[0][i], 0};
    }
  }
  return table;
}

}  // namespace

TJPEGImage::TJPEGImage()
    : pixel_format_(ScreenIsPaletted() ? TJPEGPixelFormat::jf8Bit : TJPEGPixelFormat::jf24Bit) {}

TJPEGImage::~TJPEGImage() = default;

void TJPEGImage::SetCompressionQuality(int quality) {
  // The clamp comes before the narrowing to one byte: 300 is kept as 100 rather than wrapping to
  // 44.
  quality_ = static_cast<uint8_t>(std::clamp(quality, 0, 100));
}

void TJPEGImage::LoadFromFile(const std::string& path) {
  // The file is opened before the old content is dropped, so a file that cannot be opened leaves
  // the image as it was.
  auto file = std::make_unique<TFileStream>(path);
  DropContent();
  // A 0-byte file leaves nothing loaded: HasData is false and the picture is 0 x 0.
  if (file->Size() <= 0) return;
  file_ = std::move(file);
  try {
    LoadHeader();
  } catch (...) {
    // A header that fails to read must not leave the file held as the image's compressed data.
    file_.reset();
    throw;
  }
}

void TJPEGImage::LoadFromStream(TStream& stream) {
  DropContent();
  int64_t size = stream.Size() - stream.Position();
  if (size <= 0) return;
  // Sizes past half the address range raise out-of-memory before any allocation is tried.
  if (static_cast<uint64_t>(size) > std::numeric_limits<size_t>::max() / 2) RaiseOutOfMemory();
  TPixelMemory data = AllocatePixelMemory(static_cast<size_t>(size));
  stream.ReadBuffer(data.get(), static_cast<size_t>(size));
  data_ = std::move(data);
  data_size_ = static_cast<size_t>(size);
  LoadHeader();
}

void TJPEGImage::DropContent() {
  bitmap_.reset();
  data_.reset();
  data_size_ = 0;
  file_.reset();
  // Cleared so that the next file's warnings are handed on again, even texts the last file gave.
  warned_.clear();
  width_ = height_ = 0;
  file_grayscale_ = file_progressive_ = false;
  metadata_ = TJpegMetadata{};
}

std::unique_ptr<TJpegDecompressor> TJPEGImage::OpenDecoder(TJpegMetadata* metadata) const {
  if (!file_) return std::make_unique<TJpegDecompressor>(data_.get(), data_size_, metadata);
  // Rewound on every open: a previous decode or save leaves the position elsewhere.
  file_->SetPosition(0);
  return std::make_unique<TJpegDecompressor>(*file_, metadata);
}

// Each text once per loaded file: decoding reads the header again, and with it any warning
// the header gave at load.
void TJPEGImage::HandOnWarnings(TJpegDecompressor& decoder) const {
  for (std::string& text : decoder.TakeWarnings()) {
    // The error manager drops repeated codes within one decoder; this drops repeated texts across
    // the decoders a load and later decodes open.
    if (std::find(warned_.begin(), warned_.end(), text) != warned_.end()) continue;
    warned_.push_back(std::move(text));
    if (WarningHandler) WarningHandler(this, kWarningSeverity, LibraryWarning(warned_.back()));
  }
}

void TJPEGImage::LoadHeader() {
  // Set before the decoder is handed metadata_, which then holds only the kinds asked for.
  metadata_.kinds = metadata_kinds_;
  std::unique_ptr<TJpegDecompressor> decoder = OpenDecoder(&metadata_);
  const jpeg_decompress_struct& cinfo = decoder->Info();
  width_ = static_cast<int>(cinfo.image_width);
  height_ = static_cast<int>(cinfo.image_height);
  file_grayscale_ = cinfo.jpeg_color_space == JCS_GRAYSCALE;
  file_progressive_ = cinfo.progressive_mode != FALSE;
  // A loaded file is written back in its own form, progressive or baseline, unless the setting is
  // changed afterwards.
  progressive_encoding_ = file_progressive_;
  HandOnWarnings(*decoder);
}

bool TJPEGImage::HasData() const {
  return file_ || data_size_ != 0;
}

size_t TJPEGImage::DataSize() const {
  return file_ ? static_cast<size_t>(file_->Size()) : data_size_;
}

int TJPEGImage::Width() const {
  // Once a bitmap form exists it wins: after a half-scale decode, Width is the halved width, not
  // the header's.
  return bitmap_ ? bitmap_->Width() : width_;
}
int TJPEGImage::Height() const {
  return bitmap_ ? bitmap_->Height() : height_;
}

void TJPEGImage::DIBNeeded() {
  if (bitmap_) return;
  auto bitmap = std::make_unique<TBitmap>();
  // An image with no data still gets a bitmap, so Bitmap() can always dereference bitmap_.
  if (!HasData()) {
    bitmap_ = std::move(bitmap);
    return;
  }
  std::unique_ptr<TJpegDecompressor> opened = OpenDecoder();
  TJpegDecompressor& decoder = *opened;
  jpeg_decompress_struct& cinfo = decoder.Info();
  const TDecodeSetup setup =
      ConfigureDecoder(cinfo, {grayscale_, performance_, pixel_format_, scale_, smoothing_}, false);
  // The output size read below is known only after Start, which is also where oversized frames are
  // refused before anything large is allocated.
  decoder.Start();

  const int width = static_cast<int>(cinfo.output_width);
  const int height = static_cast<int>(cinfo.output_height);
  const bool indexed = setup.kind == TRowKind::Indexed;
  const TPixelFormat format = indexed ? TPixelFormat::pf8bit : TPixelFormat::pf24bit;
  const size_t row_bytes = RowBytesFor(width, BitsPerPixelOf(format));
  TPixelMemory pixels = AllocatePixelMemory(row_bytes * static_cast<size_t>(height));
  std::vector<uint8_t> cmyk_row;
  // CMYK needs a 4-bytes-a-pixel scratch row, because the bitmap's rows hold 3.
  if (setup.kind == TRowKind::Cmyk) cmyk_row.resize(static_cast<size_t>(width) * 4);

  for (int y = 0; y < height;) {
    uint8_t* row = pixels.get() + row_bytes * static_cast<size_t>(y);
    if (setup.kind == TRowKind::Cmyk) {
      uint8_t* in = cmyk_row.data();
      decoder.ReadRows(&in, 1);
      CmykToBgr(in, width, setup.inverted_cmyk, row, 3);
      ++y;
    } else {
      // ReadRows returns how many rows it wrote, possibly none, and y advances by that count.
      y += decoder.ReadRows(&row, 1);
    }
  }
  // The colour table is taken from the library's map before Finish.
  std::vector<TRGBQuad> table = indexed ? ColourTableOf(cinfo) : std::vector<TRGBQuad>{};
  decoder.Finish();
  bitmap->Assign(width, height, format, std::move(pixels), std::move(table));
  // bitmap_ is set only after every row has been decoded, so an exception leaves no bitmap form
  // and the next call decodes again.
  bitmap_ = std::move(bitmap);
  HandOnWarnings(decoder);
}

const TBitmap& TJPEGImage::Bitmap() {
  DIBNeeded();
  return *bitmap_;
}

void TJPEGImage::DecodeStrips(int strip_rows, const TStripSink& sink) const {
  if (!HasData()) return;
  // Zero or negative strip sizes become one row a strip.
  strip_rows = std::max(strip_rows, 1);
  std::unique_ptr<TJpegDecompressor> opened = OpenDecoder();
  TJpegDecompressor& decoder = *opened;
  jpeg_decompress_struct& cinfo = decoder.Info();
  const TDecodeSetup setup =
      ConfigureDecoder(cinfo, {grayscale_, performance_, pixel_format_, scale_, smoothing_}, true);
  decoder.Start();

  const int width = static_cast<int>(cinfo.output_width);
  const int height = static_cast<int>(cinfo.output_height);
  const size_t stride = static_cast<size_t>(width);
  std::vector<uint32_t> strip(stride * static_cast<size_t>(strip_rows));
  // Rows the library writes in another form first: palette indices or CMYK.
  const size_t raw_row_bytes = setup.kind == TRowKind::Indexed ? stride
                               : setup.kind == TRowKind::Cmyk  ? stride * 4
                                                               : 0;
  std::vector<uint8_t> raw(raw_row_bytes * static_cast<size_t>(strip_rows));
  std::vector<uint32_t> palette;
  if (setup.kind == TRowKind::Indexed) {
    for (const TRGBQuad& q : ColourTableOf(cinfo))
      palette.push_back(uint32_t{q.rgbRed} << 16 | uint32_t{q.rgbGreen} << 8 | q.rgbBlue);
    // Padded to 256 entries so that any index byte is in range even when the quantizer made fewer
    // colours.
    palette.resize(256, 0);
  }
  std::vector<uint8_t*> rows(static_cast<size_t>(strip_rows));

  for (int first = 0; first < height;) {
    // The last strip can be shorter: a height of 100 with 32-row strips gives 32, 32, 32 and 4
    // rows.
    const int count = std::min(strip_rows, height - first);
    for (int i = 0; i < count; ++i)
      rows[i] = raw_row_bytes ? raw.data() + raw_row_bytes * i
                              : reinterpret_cast<uint8_t*>(strip.data() + stride * i);
    for (int done = 0; done < count;) done += decoder.ReadRows(rows.data() + done, count - done);
    // When raw_row_bytes is 0 the library has already written BGRX pixels into the strip, and this
    // loop does nothing.
    for (int i = 0; raw_row_bytes && i < count; ++i) {
      uint32_t* out = strip.data() + stride * i;
      if (setup.kind == TRowKind::Indexed) {
        const uint8_t* in = rows[i];
        for (int x = 0; x < width; ++x) out[x] = palette[in[x]];
      } else {
        CmykToBgr(rows[i], width, setup.inverted_cmyk, reinterpret_cast<uint8_t*>(out), 4);
      }
    }
    sink(strip.data(), stride, width, first, count);
    first += count;
  }
  // When the sink throws, Finish is skipped and the unique_ptr destroys the decoder.
  decoder.Finish();
  HandOnWarnings(decoder);
}

void TJPEGImage::Assign(const TBitmap& bitmap) {
  // The copy is made before bitmap_ is replaced, so passing in the result of this image's own
  // Bitmap() still works.
  auto copy = std::make_unique<TBitmap>();
  copy->Assign(bitmap);
  Assign(std::move(copy));
}

void TJPEGImage::Assign(std::unique_ptr<TBitmap> bitmap) {
  // With the compressed data gone, saving encodes the bitmap form afresh.
  data_.reset();
  data_size_ = 0;
  file_.reset();
  bitmap_ = std::move(bitmap);
}

void TJPEGImage::Compress() {
  data_.reset();
  data_size_ = 0;
  file_.reset();
  // Data is dropped first, so a missing or empty bitmap leaves the image with no compressed data.
  if (!bitmap_ || bitmap_->Empty()) return;
  // Room for two bytes a pixel: more than a quality-100 photo needs, so the buffer is almost
  // never copied; pages never written cost nothing.
  TJpegCompressor encoder(
      static_cast<size_t>(bitmap_->Width()) * static_cast<size_t>(bitmap_->Height()) * 2 + 65536);
  Encode(encoder);
  data_ = std::move(encoder.Destination().buffer);
  data_size_ = encoder.Destination().size;
}

void TJPEGImage::Encode(TJpegCompressor& encoder) const {
  // Rows go to the library as they are stored when it can read them so (24 bits; 32 bits
  // without colour masks, the fourth byte skipped); anything else through a 24-bit copy.
  const TBitmap* source = bitmap_.get();
  std::unique_ptr<TBitmap> copy24;
  J_COLOR_SPACE layout = JCS_EXT_BGR;
  int components = 3;
  const TPixelFormat format = source->PixelFormat();
  if ((format == TPixelFormat::pf32bit || format == TPixelFormat::pfDevice) &&
      !source->Masks().Any()) {
    layout = JCS_EXT_BGRX;
    components = 4;
  } else if (format != TPixelFormat::pf24bit) {
    copy24 = std::make_unique<TBitmap>();
    copy24->Assign(*source);
    copy24->SetPixelFormat(TPixelFormat::pf24bit);
    source = copy24.get();
  }

  const int width = source->Width();
  const int height = source->Height();
  jpeg_compress_struct& cinfo = encoder.Info();
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = components;
  cinfo.in_color_space = layout;
  const int quality = quality_;
  const bool grayscale = grayscale_;
  const bool progressive = progressive_encoding_;
  const bool full_chroma = full_chroma_;
  const bool fast = performance_ == TJPEGPerformance::jpBestSpeed;
  encoder.Guarded([&] {
    // The defaults come first because they reset everything below; full chroma follows the
    // colour-space choice, which sets its own sampling factors.
    jpeg_set_defaults(&cinfo);
    cinfo.dct_method = fast ? JDCT_IFAST : JDCT_FLOAT;
    // Forcing baseline keeps every quantization value within 8 bits.
    jpeg_set_quality(&cinfo, quality, TRUE);
    if (grayscale) jpeg_set_colorspace(&cinfo, JCS_GRAYSCALE);
    if (full_chroma && !grayscale)
      cinfo.comp_info[0].h_samp_factor = cinfo.comp_info[0].v_samp_factor = 1;
    if (progressive) jpeg_simple_progression(&cinfo);
    // TRUE writes all tables; libjpeg accepts markers only after this call and before the first
    // row, which is why the segments are written here.
    jpeg_start_compress(&cinfo, TRUE);
  });
  for (const TJpegSegment& segment : segments_) {
    if (segment.body.size() > kJpegMaxSegmentBody) continue;  // no segment can hold it
    encoder.Guarded([&] {
      jpeg_write_marker(&cinfo, segment.marker, segment.body.data(),
                        static_cast<unsigned>(segment.body.size()));
    });
  }

  constexpr int kBatch = 32;
  uint8_t* rows[kBatch];
  for (int y = 0; y < height;) {
    const int count = std::min(kBatch, height - y);
    // The library's row type is not const; it only reads these rows.
    for (int i = 0; i < count; ++i) rows[i] = const_cast<uint8_t*>(source->ScanLine(y + i));
    encoder.WriteRows(rows, count);
    y += count;
  }
  encoder.Finish();
}

void TJPEGImage::SaveToFile(const std::string& path) {
  TFileCreateStream stream(path);
  SaveToStream(stream);
  stream.Commit();
}

void TJPEGImage::SaveToStream(TStream& stream) {
  // With neither data nor a non-empty bitmap, the next branch writes nothing, since data_size_ is
  // 0.
  if (!HasData() && bitmap_ && !bitmap_->Empty()) {
    // Compressed straight into the stream: the compressed picture is never held whole.
    TJpegCompressor encoder(stream);
    Encode(encoder);
    return;
  }
  if (!file_) {
    stream.WriteBuffer(data_.get(), data_size_);
    return;
  }
  // The loaded file's bytes, a buffer at a time.
  constexpr size_t kChunk = 256 * 1024;
  std::vector<uint8_t> chunk(kChunk);
  // Rewound, then copied until Read returns 0, so only one chunk is ever held in memory.
  file_->SetPosition(0);
  for (size_t got; (got = file_->Read(chunk.data(), chunk.size())) != 0;)
    stream.WriteBuffer(chunk.data(), got);
}

}  // namespace kestrune
