// SPDX-License-Identifier: MIT
#include "picture/Resample.h"

#include <dlfcn.h>

#include <algorithm>
#include <string>
#include <vector>

#include "picture/PictureMessages.h"
#include "picture/PixelLimits.h"
#include "picture/Transform.h"
#include "platform/Exceptions.h"
#include "platform/PixelMemory.h"

extern "C" {
#include <libavutil/log.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace kestrune {

namespace {

// The most a side is reduced by the filter alone; beyond it, blocks are averaged first.
constexpr int kMaxFilterReduction = 16;
// Averaged rows handed to libswscale at a time.
constexpr int kSliceRows = 16;
// Plane rows are this many bytes apart at least, as libswscale's vector code prefers.
constexpr size_t kAlign = 64;

size_t Aligned(size_t bytes) {
  return (bytes + kAlign - 1) / kAlign * kAlign;
}

// The block side that leaves at most kMaxFilterReduction for the filter.
int BlockSide(int from, int to) {
  const int64_t reduction = (int64_t{from} + to - 1) / to;
  return reduction > kMaxFilterReduction ? static_cast<int>(reduction / kMaxFilterReduction) : 1;
}

// libswscale's functions, loaded with the library when a picture is first shrunk: linked,
// libavutil's own libraries would cost every run their loading (about 5 ms).
struct TSwscale {
  decltype(&sws_getContext) GetContext = nullptr;
  decltype(&sws_freeContext) FreeContext = nullptr;
  decltype(&sws_scale) Scale = nullptr;
  decltype(&sws_getColorspaceDetails) GetColorspaceDetails = nullptr;
  decltype(&sws_setColorspaceDetails) SetColorspaceDetails = nullptr;
  std::string Error;  // why the library could not be loaded
};

template <typename TFunction>
void Find(void* library, const char* name, TFunction& function, std::string& error) {
  function = reinterpret_cast<TFunction>(::dlsym(library, name));
  if (!function && error.empty()) error = name;
}

// The library, loaded once; libswscale reports through av_log, to standard error, and the job
// reports its own errors, so its log is silenced. Raises EInvalidGraphicOperation when the
// library cannot be loaded.
const TSwscale& Swscale() {
  static const TSwscale library = [] {
    TSwscale s;
    void* handle = ::dlopen(KESTRUNE_SWSCALE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      const char* error = ::dlerror();
      s.Error = error ? error : KESTRUNE_SWSCALE_LIBRARY;
      return s;
    }
    Find(handle, "sws_getContext", s.GetContext, s.Error);
    Find(handle, "sws_freeContext", s.FreeContext, s.Error);
    Find(handle, "sws_scale", s.Scale, s.Error);
    Find(handle, "sws_getColorspaceDetails", s.GetColorspaceDetails, s.Error);
    Find(handle, "sws_setColorspaceDetails", s.SetColorspaceDetails, s.Error);
    decltype(&av_log_set_level) set_level = nullptr;
    Find(handle, "av_log_set_level", set_level, s.Error);  // libavutil, which libswscale loads
    if (set_level) set_level(AV_LOG_QUIET);
    return s;
  }();
  if (!library.Error.empty())
    throw EInvalidGraphicOperation(std::string(KESTRUNE_SWSCALE_LIBRARY) + ": " + library.Error);
  return library;
}

}  // namespace

struct TResampler::TState {
  int src_width, src_height, dst_width, dst_height;
  TResampleChannels channels;
  int direction = 0;  // 1: rows top first; -1: bottom first; 0: none given yet
  int planes;         // 3 (colours) or 4
  int sample_bytes;   // 1, or 2 for premultiplied samples
  int block_x, block_y;
  int mid_width, mid_height;  // after the block averages
  SwsContext* context = nullptr;

  // Block sums of the mid row being gathered, plane after plane, and one block's samples.
  std::vector<uint64_t> sums;
  std::vector<uint16_t> split_row;
  int rows_in_sums = 0;
  int rows_in = 0;  // source rows taken
  // Mid rows waiting for libswscale, and the result's planes.
  TPixelMemory slice, result;
  size_t slice_stride = 0, result_stride = 0;
  int slice_rows = 0, mid_rows_sent = 0;
  bool finished = false;

  ~TState() {
    if (context) Swscale().FreeContext(context);
  }

  uint8_t* SlicePlane(int p) {
    return slice.get() + static_cast<size_t>(p) * slice_stride * kSliceRows;
  }
  uint8_t* ResultPlane(int p) {
    return result.get() + static_cast<size_t>(p) * result_stride * static_cast<size_t>(dst_height);
  }

  // A row's pixels as samples, plane after plane, written at `out` (planes `plane_stride`
  // samples apart): 8-bit colours (and fourth bytes), or premultiplied colours in 16 bits
  // (colour x alpha, at most 255 x 255) with alpha x 257, so that opaque colours come back
  // exactly. `Sample` is uint8_t or uint16_t to match.
  template <typename Sample>
  void Split(const uint8_t* row, int count, Sample* out, size_t plane_stride) const {
    Sample* b = out;
    Sample* g = out + plane_stride;
    Sample* r = out + 2 * plane_stride;
    Sample* a = out + 3 * plane_stride;
    switch (channels) {
      case TResampleChannels::Colour:
        for (int x = 0; x < count; ++x, row += 4) {
          b[x] = row[0];
          g[x] = row[1];
          r[x] = row[2];
        }
        break;
      case TResampleChannels::Independent:
        for (int x = 0; x < count; ++x, row += 4) {
          b[x] = row[0];
          g[x] = row[1];
          r[x] = row[2];
          a[x] = row[3];
        }
        break;
      case TResampleChannels::Premultiplied:
        for (int x = 0; x < count; ++x, row += 4) {
          const unsigned alpha = row[3];
          b[x] = static_cast<Sample>(row[0] * alpha);
          g[x] = static_cast<Sample>(row[1] * alpha);
          r[x] = static_cast<Sample>(row[2] * alpha);
          a[x] = static_cast<Sample>(alpha * 257);
        }
        break;
    }
  }

  void AddRow(const uint8_t* row) {
    if (block_x == 1 && block_y == 1) {
      // No averaging: the row goes straight into the slice.
      uint8_t* out = SlicePlane(0) + static_cast<size_t>(slice_rows) * slice_stride;
      const size_t plane_stride = slice_stride * kSliceRows;
      if (sample_bytes == 1)
        Split(row, src_width, out, plane_stride);
      else
        Split(row, src_width, reinterpret_cast<uint16_t*>(out), plane_stride / 2);
      NextMidRow();
      return;
    }
    // Each block's pixels of the row, split into samples, then added to the block's sums.
    std::vector<uint16_t>& split = split_row;
    for (int mid_x = 0; mid_x < mid_width; ++mid_x) {
      const int first = mid_x * block_x;
      const int count = std::min(block_x, src_width - first);
      Split(row + static_cast<size_t>(first) * 4, count, split.data(),
            static_cast<size_t>(block_x));
      for (int p = 0; p < planes; ++p) {
        const uint16_t* samples = split.data() + static_cast<size_t>(p) * block_x;
        uint64_t total = 0;
        for (int i = 0; i < count; ++i) total += samples[i];
        sums[static_cast<size_t>(p) * mid_width + mid_x] += total;
      }
    }
    if (++rows_in_sums == block_y) AverageBlocks();
  }

  // The averages of the gathered rows become the next mid row.
  void AverageBlocks() {
    const int rows = rows_in_sums;
    for (int p = 0; p < planes; ++p) {
      uint8_t* out = SlicePlane(p) + static_cast<size_t>(slice_rows) * slice_stride;
      const uint64_t* in = sums.data() + static_cast<size_t>(p) * mid_width;
      for (int x = 0; x < mid_width; ++x) {
        const int columns = std::min(block_x, src_width - x * block_x);
        const uint64_t count = static_cast<uint64_t>(columns) * static_cast<uint64_t>(rows);
        const uint64_t average = (in[x] + count / 2) / count;
        if (sample_bytes == 1)
          out[x] = static_cast<uint8_t>(average);
        else
          reinterpret_cast<uint16_t*>(out)[x] = static_cast<uint16_t>(average);
      }
    }
    std::fill(sums.begin(), sums.end(), 0);
    rows_in_sums = 0;
    NextMidRow();
  }

  // The slice's next row is written: the slice goes to libswscale when full or last.
  void NextMidRow() {
    ++slice_rows;
    if (slice_rows == kSliceRows || mid_rows_sent + slice_rows == mid_height) SendSlice();
  }

  void SendSlice() {
    if (slice_rows == 0) return;
    const uint8_t* src[4] = {};
    int src_strides[4] = {};
    uint8_t* dst[4] = {};
    int dst_strides[4] = {};
    for (int p = 0; p < planes; ++p) {
      src[p] = SlicePlane(p);
      src_strides[p] = static_cast<int>(slice_stride);
      dst[p] = ResultPlane(p);
      dst_strides[p] = static_cast<int>(result_stride);
    }
    Swscale().Scale(context, src, src_strides, mid_rows_sent, slice_rows, dst, dst_strides);
    mid_rows_sent += slice_rows;
    slice_rows = 0;
  }

  void Take(const uint8_t* row) {
    if (rows_in >= src_height) return;
    AddRow(row);
    ++rows_in;
    if (rows_in == src_height && rows_in_sums > 0) AverageBlocks();  // a last, shorter block
  }
};

TResampler::TResampler(int src_width, int src_height, int dst_width, int dst_height,
                       TResampleChannels channels)
    : state_(std::make_unique<TState>()) {
  if (dst_width < 1 || dst_height < 1 || dst_width > src_width || dst_height > src_height)
    throw EInvalidGraphicOperation(kResampleSizeText);
  Swscale();  // the library loaded (or the reason it cannot be) before anything is allocated
  TState& s = *state_;
  s.src_width = src_width;
  s.src_height = src_height;
  s.dst_width = dst_width;
  s.dst_height = dst_height;
  s.channels = channels;
  s.planes = channels == TResampleChannels::Colour ? 3 : 4;
  s.sample_bytes = channels == TResampleChannels::Premultiplied ? 2 : 1;
  s.block_x = BlockSide(src_width, dst_width);
  s.block_y = BlockSide(src_height, dst_height);
  s.mid_width = (src_width + s.block_x - 1) / s.block_x;
  s.mid_height = (src_height + s.block_y - 1) / s.block_y;
  // The result and its planes are what this takes beyond a few rows: check them against the
  // pixel cap as a decode would.
  CheckPixelCount(dst_width, dst_height);

  const AVPixelFormat format = channels == TResampleChannels::Colour        ? AV_PIX_FMT_YUV444P
                               : channels == TResampleChannels::Independent ? AV_PIX_FMT_YUVA444P
                                                                            : AV_PIX_FMT_YUVA444P16;
  // Planes of samples filtered one by one: the same format on both sides and the full range
  // on both, so libswscale converts nothing.
  const int flags =
      SWS_LANCZOS | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT | SWS_FULL_CHR_H_INP | SWS_BITEXACT;
  s.context = Swscale().GetContext(s.mid_width, s.mid_height, format, dst_width, dst_height, format,
                                   flags, nullptr, nullptr, nullptr);
  if (!s.context) RaiseOutOfMemory();
  int *inverse = nullptr, *table = nullptr, src_range = 0, dst_range = 0;
  int brightness = 0, contrast = 0, saturation = 0;
  Swscale().GetColorspaceDetails(s.context, &inverse, &src_range, &table, &dst_range, &brightness,
                                 &contrast, &saturation);
  Swscale().SetColorspaceDetails(s.context, inverse, 1, table, 1, brightness, contrast, saturation);

  if (s.block_x > 1 || s.block_y > 1) {
    s.sums.assign(static_cast<size_t>(s.planes) * static_cast<size_t>(s.mid_width), 0);
    s.split_row.resize(static_cast<size_t>(s.block_x) * 4);
  }
  s.slice_stride = Aligned(static_cast<size_t>(s.mid_width) * s.sample_bytes);
  s.slice = AllocatePixelMemory(s.slice_stride * kSliceRows * static_cast<size_t>(s.planes));
  s.result_stride = Aligned(static_cast<size_t>(dst_width) * s.sample_bytes);
  s.result = AllocatePixelMemory(s.result_stride * static_cast<size_t>(dst_height) *
                                 static_cast<size_t>(s.planes));
}

TResampler::~TResampler() = default;

void TResampler::PushRows(const uint8_t* rows, size_t row_bytes, int count) {
  TState& s = *state_;
  if (s.direction < 0) throw EInvalidGraphicOperation(kResampleBandText);
  s.direction = 1;
  for (int i = 0; i < count; ++i) s.Take(rows + row_bytes * static_cast<size_t>(i));
}

void TResampler::Push(const TPixelBand& band) {
  TState& s = *state_;
  if (band.PixelBytes != 4 || band.ColumnStep != 1 || band.FirstColumn != 0 ||
      band.Columns != s.src_width || band.RowStep != 1 || band.Rows < 1)
    throw EInvalidGraphicOperation(kResampleBandText);
  if (s.direction == 0) s.direction = band.FirstRow == 0 ? 1 : -1;
  const bool next = s.direction > 0 ? band.FirstRow == s.rows_in
                                    : band.FirstRow + band.Rows == s.src_height - s.rows_in;
  if (!next) throw EInvalidGraphicOperation(kResampleBandText);
  for (int i = 0; i < band.Rows; ++i) {
    const int row = s.direction > 0 ? i : band.Rows - 1 - i;
    s.Take(band.Pixels + band.RowBytes * static_cast<size_t>(row));
  }
}

std::unique_ptr<TBitmap> TResampler::Finish() {
  TState& s = *state_;
  if (s.finished || s.rows_in < s.src_height) throw EInvalidGraphicOperation(kResampleBandText);
  s.finished = true;
  s.SendSlice();

  auto bitmap = std::make_unique<TBitmap>();
  bitmap->Allocate32(s.dst_width, s.dst_height);
  for (int y = 0; y < s.dst_height; ++y) {
    const int out_y = s.direction < 0 ? s.dst_height - 1 - y : y;
    uint8_t* out = bitmap->ScanLine(out_y);
    const size_t offset = s.result_stride * static_cast<size_t>(y);
    if (s.sample_bytes == 1) {
      const uint8_t* b = s.ResultPlane(0) + offset;
      const uint8_t* g = s.ResultPlane(1) + offset;
      const uint8_t* r = s.ResultPlane(2) + offset;
      const uint8_t* a = s.planes == 4 ? s.ResultPlane(3) + offset : nullptr;
      for (int x = 0; x < s.dst_width; ++x, out += 4) {
        out[0] = b[x];
        out[1] = g[x];
        out[2] = r[x];
        out[3] = a ? a[x] : 255;
      }
    } else {
      const auto* b = reinterpret_cast<const uint16_t*>(s.ResultPlane(0) + offset);
      const auto* g = reinterpret_cast<const uint16_t*>(s.ResultPlane(1) + offset);
      const auto* r = reinterpret_cast<const uint16_t*>(s.ResultPlane(2) + offset);
      const auto* a = reinterpret_cast<const uint16_t*>(s.ResultPlane(3) + offset);
      for (int x = 0; x < s.dst_width; ++x, out += 4) {
        // Colours back from colour x alpha: colour = sample x 257 / (alpha x 257).
        const uint32_t alpha = a[x];
        const uint32_t alpha8 = (alpha + 128) / 257;
        out[3] = static_cast<uint8_t>(alpha8);
        if (alpha8 == 0) {
          out[0] = out[1] = out[2] = 0;
          continue;
        }
        const uint16_t* colour[3] = {b, g, r};
        for (int c = 0; c < 3; ++c) {
          const uint32_t value = (uint32_t{colour[c][x]} * 257 + alpha / 2) / alpha;
          out[c] = static_cast<uint8_t>(std::min<uint32_t>(value, 255));
        }
      }
    }
  }
  return bitmap;
}

std::unique_ptr<TBitmap> ResampleBitmap(const TBitmap& source, int width, int height,
                                        TResampleChannels channels) {
  RequireTurnable(source);
  TResampler resampler(source.Width(), source.Height(), width, height, channels);
  for (int y = 0; y < source.Height(); ++y)
    resampler.PushRows(source.ScanLine(y), source.RowBytes(), 1);
  return resampler.Finish();
}

}  // namespace kestrune
