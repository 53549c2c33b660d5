// SPDX-License-Identifier: MIT
#include "formats/bmp/BmpReader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

#include "picture/BitmapRowUnpacker.h"
#include "picture/PixelLimits.h"
#include "platform/Exceptions.h"

namespace kestrune {

namespace {

enum : uint32_t { BI_RGB = 0, BI_RLE8 = 1, BI_RLE4 = 2, BI_BITFIELDS = 3 };

constexpr uint32_t kCoreHeaderSize = 12;
constexpr uint32_t kInfoHeaderSize = 40;     // the only header the colour masks follow
constexpr uint32_t kMasksInHeaderSize = 52;  // V2 and longer headers hold the masks

// Pixel data may be short (the missing bytes read as zero), but a header that promises far
// more picture than the file could hold is refused before the buffer is allocated. Plain
// rows may need at most this many times the bytes present (plus the slack). Run-length data
// paints at most 255 pixels for every two bytes (one encoded run); what line ends, jumps and
// the end mark leave unpainted stays black, and such pictures are taken up to the
// checkpoint's megapixel of slack.
constexpr uint64_t kPlainBytesPerByte = 16;
constexpr uint64_t kSlackBytes = 64 * 1024;
constexpr uint64_t kRlePixelsPerByte = 128;

[[noreturn]] void Invalid() {
  throw EInvalidGraphic(kInvalidBitmapText);
}

uint16_t Get16(const uint8_t* at) {
  return static_cast<uint16_t>(at[0] | at[1] << 8);
}
uint32_t Get32(const uint8_t* at) {
  return uint32_t{at[0]} | uint32_t{at[1]} << 8 | uint32_t{at[2]} << 16 | uint32_t{at[3]} << 24;
}

struct THeader {
  int64_t width = 0;
  int64_t height = 0;  // negative: rows stored top row first
  uint16_t planes = 0;
  uint16_t bit_count = 0;
  uint32_t compression = BI_RGB;
  uint32_t image_size = 0;
  uint32_t colors_used = 0;
  TColorMasks masks;
  uint32_t size = 0;  // of the info header
  bool core = false;
};

THeader ReadInfoHeader(TStream& stream, int64_t& left) {
  uint8_t size_bytes[4];
  stream.ReadBuffer(size_bytes, 4);
  const uint32_t size = Get32(size_bytes);
  if (size < kCoreHeaderSize) Invalid();
  if (size - 4 > static_cast<uint64_t>(std::max<int64_t>(left - 4, 0))) throw EReadError();
  std::vector<uint8_t> bytes(std::max<uint32_t>(size, kMasksInHeaderSize), 0);
  stream.ReadBuffer(bytes.data() + 4, size - 4);
  left -= size;

  THeader header;
  header.size = size;
  const uint8_t* h = bytes.data();
  if (size == kCoreHeaderSize) {
    header.core = true;
    header.width = Get16(h + 4);
    header.height = Get16(h + 6);
    header.planes = Get16(h + 8);
    header.bit_count = Get16(h + 10);
    return header;
  }
  header.width = static_cast<int32_t>(Get32(h + 4));
  header.height = static_cast<int32_t>(Get32(h + 8));
  header.planes = Get16(h + 12);
  header.bit_count = Get16(h + 14);
  header.compression = Get32(h + 16);
  header.image_size = Get32(h + 20);
  header.colors_used = Get32(h + 32);
  if (header.compression == BI_BITFIELDS && size >= kMasksInHeaderSize)
    header.masks = {Get32(h + 40), Get32(h + 44), Get32(h + 48)};
  return header;
}

std::vector<TRGBQuad> ReadColorTable(TStream& stream, const THeader& header, int64_t& left) {
  uint64_t count = header.colors_used;
  if (count == 0 && (header.bit_count == 1 || header.bit_count == 4 || header.bit_count == 8))
    count = uint64_t{1} << header.bit_count;
  if (count == 0) return {};
  const uint64_t entry_size = header.core ? 3 : 4;
  if (count * entry_size > static_cast<uint64_t>(std::max<int64_t>(left, 0))) throw EReadError();
  std::vector<uint8_t> raw(count * entry_size);
  stream.ReadBuffer(raw.data(), raw.size());
  left -= static_cast<int64_t>(raw.size());
  // Only the entries a pixel can name are kept; deeper pictures keep none.
  uint64_t keep =
      header.bit_count <= 8 ? std::min<uint64_t>(count, uint64_t{1} << header.bit_count) : 0;
  std::vector<TRGBQuad> table(keep);
  for (uint64_t i = 0; i < keep; ++i) {
    const uint8_t* e = raw.data() + i * entry_size;
    table[i] = {e[0], e[1], e[2], 0};
  }
  return table;
}

// Where run-length data is painted: bands of at most `band_rows` rows of 32-bit pixels,
// counted from the picture's bottom row, since the data paints bottom-up and only ever moves
// up. Each band is handed to `flush` once (bottom band first, its rows stored top row first)
// when the data leaves it or ends; what the data leaves out stays black.
class TRunLengthBands {
 public:
  TRunLengthBands(int width, int height, int band_rows, uint8_t* pixels, size_t row_bytes,
                  std::function<void(int first_row_from_top, int rows)> flush)
      : width_(width),
        height_(height),
        band_rows_(band_rows),
        pixels_(pixels),
        row_bytes_(row_bytes),
        flush_(std::move(flush)) {
    std::memset(pixels_, 0, row_bytes_ * static_cast<size_t>(RowsOfBand()));
  }

  // Pixel x of row y counted from the bottom (both inside the picture).
  void Put(int x, int y, uint32_t colour) {
    while (y >= bottom_ + band_rows_) NextBand();
    const int row_in_band = RowsOfBand() - 1 - (y - bottom_);
    reinterpret_cast<uint32_t*>(pixels_ + row_bytes_ * static_cast<size_t>(row_in_band))[x] =
        colour;
  }

  // Hands out the band being painted and every band after it.
  void Finish() {
    while (bottom_ < height_) NextBand();
  }

 private:
  int RowsOfBand() const { return std::min(band_rows_, height_ - bottom_); }
  void NextBand() {
    const int rows = RowsOfBand();
    flush_(height_ - bottom_ - rows, rows);
    bottom_ += rows;
    if (bottom_ < height_) std::memset(pixels_, 0, row_bytes_ * static_cast<size_t>(RowsOfBand()));
  }

  int width_;
  int height_;
  int band_rows_;
  uint8_t* pixels_;
  size_t row_bytes_;
  std::function<void(int, int)> flush_;
  int bottom_ = 0;  // the band's bottom row, counted from the bottom
};

// Decodes 4- or 8-bit run-length data (bottom-up) into the bands. Pixels the data leaves
// out (delta jumps, early line and picture ends, data cut short) stay black. Returns the rows
// the data covers: all of them when it reaches its end mark or the last row, fewer when it is
// cut short.
int DecodeRle(const std::vector<uint8_t>& data, bool four_bit, const std::vector<TRGBQuad>& table,
              int width, int height, TRunLengthBands& bands) {
  uint32_t colors[256] = {};
  for (size_t i = 0; i < table.size() && i < 256; ++i)
    colors[i] = uint32_t{table[i].rgbRed} << 16 | table[i].rgbGreen << 8 | table[i].rgbBlue;
  int x = 0, y = 0;  // y counts rows from the bottom
  auto put = [&](uint8_t index) {
    if (x < width && y < height) bands.Put(x, y, colors[index]);
    ++x;
  };
  size_t i = 0;
  const size_t n = data.size();
  while (i + 1 < n && y < height) {
    const uint8_t count = data[i], value = data[i + 1];
    i += 2;
    if (count > 0) {  // encoded run
      for (int k = 0; k < count && x < width; ++k)
        put(four_bit ? ((k & 1) ? value & 15 : value >> 4) : value);
      continue;
    }
    if (value == 0) {  // end of line
      x = 0;
      ++y;
    } else if (value == 1) {  // end of picture
      return height;
    } else if (value == 2) {  // delta
      if (i + 1 >= n) break;
      x += data[i];
      y += data[i + 1];
      i += 2;
    } else {  // absolute run of `value` pixels, padded to a 16-bit boundary
      const size_t bytes = four_bit ? (value + 1) / 2 : value;
      for (int k = 0; k < value; ++k) {
        const size_t at = i + (four_bit ? static_cast<size_t>(k) / 2 : static_cast<size_t>(k));
        if (at >= n) break;
        put(four_bit ? ((k & 1) ? data[at] & 15 : data[at] >> 4) : data[at]);
      }
      i += (bytes + 1) & ~size_t{1};
    }
  }
  // A row the data fills to its end counts even without its line-end mark.
  return y >= height ? height : y + (x >= width ? 1 : 0);
}

}  // namespace

TBmpReader::TBmpReader(TStream& stream, TWarningHandler warnings, const void* sender)
    : stream_(stream), warnings_(std::move(warnings)), sender_(sender) {
  const int64_t start = stream.Position();
  const int64_t file_size = stream.Size() - start;
  if (file_size <= 0) return;  // 0 x 0
  int64_t left = file_size;
  uint8_t file_header[14];
  stream.ReadBuffer(file_header, sizeof file_header);
  left -= sizeof file_header;
  if (file_header[0] != 'B' || file_header[1] != 'M') Invalid();
  const uint32_t pixel_offset = Get32(file_header + 10);

  THeader header = ReadInfoHeader(stream, left);
  if (header.planes != 1) Invalid();
  // Only the 40-byte header is followed by masks; longer headers carry their own, and masks
  // that are all zero there mean the standard layout of the depth.
  if (header.size == kInfoHeaderSize && header.compression == BI_BITFIELDS &&
      (header.bit_count == 16 || header.bit_count == 32)) {
    uint8_t masks[12];
    if (left < 12) throw EReadError();
    stream.ReadBuffer(masks, sizeof masks);
    left -= sizeof masks;
    header.masks = {Get32(masks), Get32(masks + 4), Get32(masks + 8)};
  }
  table_ = ReadColorTable(stream, header, left);

  // A gap between the colour table and the pixels: the pixel-offset field says where they
  // start. It is honoured only when it points past the table and inside the file.
  const int64_t here = file_size - left;
  if (pixel_offset > here && pixel_offset < file_size) {
    stream.SetPosition(start + pixel_offset);
    left = file_size - pixel_offset;
  }

  // Which forms load: plain and bit-field pictures of the usual depths, and run-length
  // 4- and 8-bit bottom-up pictures. Everything else is refused as not a valid bitmap.
  const uint16_t bits = header.bit_count;
  const bool plain_depth =
      bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
  const bool plain = (header.compression == BI_RGB && plain_depth) ||
                     (header.compression == BI_BITFIELDS && (bits == 16 || bits == 32));
  const bool rle =
      (header.compression == BI_RLE8 && bits == 8) || (header.compression == BI_RLE4 && bits == 4);
  if (!plain && !rle) Invalid();
  if (header.width <= 0 || header.height == 0) Invalid();
  if (rle && header.height < 0) Invalid();
  const int width = static_cast<int>(header.width);
  const bool top_down = header.height < 0;
  const int height = static_cast<int>(top_down ? -header.height : header.height);
  if (!PixelCountAllowed(width, height)) Invalid();

  const uint64_t available = static_cast<uint64_t>(std::max<int64_t>(left, 0));
  const size_t file_row_bytes = RowBytesFor(width, bits);
  if (rle) {
    const uint64_t pixels_claimed = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    if (!DataCanHold(pixels_claimed, available, kRlePixelsPerByte)) Invalid();
  } else {
    const uint64_t needed = uint64_t{file_row_bytes} * static_cast<uint64_t>(height);
    if (!DataCanHold(needed, available, kPlainBytesPerByte, kSlackBytes)) Invalid();
  }
  // Run-length data has no size of its own: without an image-size field it runs to the end.
  const uint64_t data_size = header.image_size ? header.image_size
                             : rle             ? available
                                   : uint64_t{file_row_bytes} * static_cast<uint64_t>(height);

  width_ = width;
  height_ = height;
  top_down_ = top_down;
  run_length_ = rle;
  bits_ = rle ? 32 : bits;
  format_ = rle         ? TPixelFormat::pfDevice
            : bits == 1 ? TPixelFormat::pf1bit
            : bits == 4 ? TPixelFormat::pf4bit
            : bits == 8 ? TPixelFormat::pf8bit
            : bits == 16
                ? (header.masks.Green == 0x07E0 ? TPixelFormat::pf16bit : TPixelFormat::pf15bit)
            : bits == 24 ? TPixelFormat::pf24bit
                         : TPixelFormat::pf32bit;
  if (header.compression == BI_BITFIELDS) masks_ = header.masks;
  if (rle) run_length_four_bit_ = bits == 4;
  file_row_bytes_ = file_row_bytes;
  data_size_ = std::min(data_size, available);
}

void TBmpReader::WarnShort(TWarningId id, int rows_present) const {
  if (rows_present >= height_ || !warnings_) return;
  warnings_(sender_, kWarningSeverity, TWarning{id, {rows_present, height_}, {}});
}

std::vector<uint8_t> TBmpReader::ReadRunLengthData() {
  std::vector<uint8_t> data(data_size_);
  data.resize(stream_.ReadUpTo(data.data(), data.size()));
  return data;
}

// The next row of plain pixel data in file order; what the data lacks reads as zero.
void TBmpReader::ReadPlainRow(uint8_t* row, uint64_t& remaining, int& rows_present) {
  const size_t want = static_cast<size_t>(std::min<uint64_t>(file_row_bytes_, remaining));
  const size_t got = want ? stream_.ReadUpTo(row, want) : 0;
  remaining = got == want ? remaining - got : 0;
  if (got == file_row_bytes_) ++rows_present;
  std::memset(row + got, 0, file_row_bytes_ - got);
}

void TBmpReader::Read(TBitmap& bitmap) {
  if (width_ == 0) {
    bitmap.Clear();
    return;
  }
  if (run_length_) {
    const std::vector<uint8_t> data = ReadRunLengthData();
    const size_t row_bytes = RowBytesFor(width_, 32);
    TPixelMemory pixels = AllocatePixelMemory(row_bytes * static_cast<size_t>(height_));
    TRunLengthBands whole(width_, height_, height_, pixels.get(), row_bytes, [](int, int) {});
    const int rows = DecodeRle(data, run_length_four_bit_, table_, width_, height_, whole);
    bitmap.Assign(width_, height_, TPixelFormat::pfDevice, std::move(pixels));
    WarnShort(TWarningId::BmpRunLengthEndsEarly, rows);
    return;
  }
  TPixelMemory pixels = AllocatePixelMemory(file_row_bytes_ * static_cast<size_t>(height_));
  uint64_t remaining = data_size_;
  int rows_present = 0;
  for (int i = 0; i < height_; ++i)
    ReadPlainRow(
        pixels.get() + file_row_bytes_ * static_cast<size_t>(top_down_ ? i : height_ - 1 - i),
        remaining, rows_present);
  bitmap.Assign(width_, height_, format_, std::move(pixels), table_, masks_);
  WarnShort(TWarningId::BmpPixelDataEndsEarly, rows_present);
}

void TBmpReader::ReadBands(int band_rows, const TBandSink& sink) {
  if (width_ == 0) return;
  band_rows = std::clamp(band_rows, 1, height_);
  const size_t row_bytes = RowBytesFor(width_, 32);
  std::vector<uint8_t> band(row_bytes * static_cast<size_t>(band_rows));
  auto hand_out = [&](int first_row, int rows) {
    if (sink) sink({band.data(), row_bytes, 4, width_, rows, 0, 1, first_row, 1});
  };
  if (run_length_) {
    const std::vector<uint8_t> data = ReadRunLengthData();
    TRunLengthBands bands(width_, height_, band_rows, band.data(), row_bytes, hand_out);
    const int rows = DecodeRle(data, run_length_four_bit_, table_, width_, height_, bands);
    bands.Finish();
    WarnShort(TWarningId::BmpRunLengthEndsEarly, rows);
    return;
  }
  // 32-bit files without masks are read straight into the band; others a row at a time into
  // a row of their own depth, then unpacked.
  const bool as_stored = bits_ == 32 && !masks_.Any();
  std::optional<TRowUnpacker> unpacker;
  std::vector<uint8_t> file_row;
  if (!as_stored) {
    unpacker.emplace(bits_, table_, masks_);
    file_row.resize(file_row_bytes_);
  }
  uint64_t remaining = data_size_;
  int rows_present = 0;
  for (int done = 0; done < height_;) {
    const int rows = std::min(band_rows, height_ - done);
    // The band's rows counted from the top; in a bottom-up file the last of them comes first.
    const int first_row = top_down_ ? done : height_ - done - rows;
    for (int i = 0; i < rows; ++i) {
      const int in_band = top_down_ ? i : rows - 1 - i;
      uint8_t* out = band.data() + row_bytes * static_cast<size_t>(in_band);
      if (as_stored) {
        ReadPlainRow(out, remaining, rows_present);
      } else {
        ReadPlainRow(file_row.data(), remaining, rows_present);
        if (sink) unpacker->Unpack(file_row.data(), width_, reinterpret_cast<uint32_t*>(out));
      }
    }
    hand_out(first_row, rows);
    done += rows;
  }
  WarnShort(TWarningId::BmpPixelDataEndsEarly, rows_present);
}

void ReadBmp(TStream& stream, TBitmap& bitmap, TWarningHandler warnings) {
  TBmpReader(stream, std::move(warnings), &bitmap).Read(bitmap);
}

TPictureProbe ProbeBmp(TStream& stream) {
  const TBmpReader reader(stream);
  return TPictureProbe{reader.Width(), reader.Height(), 1, true};
}

void LoadBmpFile(const std::string& path, TBitmap& bitmap, TWarningHandler warnings) {
  TFileStream stream(path);
  ReadBmp(stream, bitmap, std::move(warnings));
}

}  // namespace kestrune
