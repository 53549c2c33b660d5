// SPDX-License-Identifier: MIT
#include "picture/Orientation.h"

#include <algorithm>
#include <cstring>

#include "picture/RotateBitmap.h"

namespace kestrune {

namespace {

// Source columns moved together when the destination runs across rows: their destination
// pixels stay in cache from one source row to the next.
constexpr int kColumnTile = 64;

}  // namespace

TOrientation OrientationFromExif(int value) {
  switch (value) {
    case 2:
      return {false, true, false};
    case 3:
      return {false, true, true};
    case 4:
      return {false, false, true};
    case 5:
      return {true, false, false};
    case 6:
      return {true, true, false};
    case 7:
      return {true, true, true};
    case 8:
      return {true, false, true};
    default:
      return {};
  }
}

TOrientation QuarterTurn(bool clockwise) {
  return clockwise ? TOrientation{true, true, false} : TOrientation{true, false, true};
}

TOrientation Then(TOrientation first, TOrientation second) {
  // A transpose in `second` swaps the axes that `first` mirrored.
  const bool mirror_x = second.transpose ? first.mirror_y : first.mirror_x;
  const bool mirror_y = second.transpose ? first.mirror_x : first.mirror_y;
  return {first.transpose != second.transpose, mirror_x != second.mirror_x,
          mirror_y != second.mirror_y};
}

void TransformRows32(const uint32_t* rows, size_t stride, int width, int height, int first_row,
                     int count, TOrientation o, uint32_t* dst, size_t dst_stride) {
  if (width <= 0 || count <= 0) return;
  // The quarter turns: the tuned turn, into the band of destination columns these rows fill.
  if (o == QuarterTurn(true)) {
    RotatePixels32(rows, width, count, stride, dst + (height - first_row - count), dst_stride,
                   true);
    return;
  }
  if (o == QuarterTurn(false)) {
    RotatePixels32(rows, width, count, stride, dst + first_row, dst_stride, false);
    return;
  }
  // Anything else: where column 0 of each row lands, and the step from column to column.
  const int out_width = o.transpose ? height : width;
  const int out_height = o.transpose ? width : height;
  const auto ds = static_cast<ptrdiff_t>(dst_stride);
  auto at = [&](int c, int r) {
    int x = o.transpose ? r : c, y = o.transpose ? c : r;
    if (o.mirror_x) x = out_width - 1 - x;
    if (o.mirror_y) y = out_height - 1 - y;
    return static_cast<ptrdiff_t>(y) * ds + x;
  };
  const ptrdiff_t step = at(std::min(1, width - 1), first_row) - at(0, first_row);
  const int tile = o.transpose ? kColumnTile : width;
  for (int c0 = 0; c0 < width; c0 += tile) {
    const int c1 = std::min(width, c0 + tile);
    for (int i = 0; i < count; ++i) {
      const uint32_t* in = rows + stride * static_cast<size_t>(i) + c0;
      uint32_t* out = dst + at(c0, first_row + i);
      for (int c = c0; c < c1; ++c, out += step) *out = *in++;
    }
  }
}

void TransformBitmap(const TBitmap* source, std::unique_ptr<TBitmap>& destination,
                     TOrientation orientation) {
  if (!source) return;
  destination.reset();
  RequireTurnable(*source);
  auto out = std::make_unique<TBitmap>();
  const int width = source->Width(), height = source->Height();
  if (orientation.transpose)
    out->Allocate32(height, width);
  else
    out->Allocate32(width, height);
  if (!source->Empty())
    TransformRows32(reinterpret_cast<const uint32_t*>(source->Bits()), source->RowBytes() / 4,
                    width, height, 0, height, orientation, reinterpret_cast<uint32_t*>(out->Bits()),
                    out->RowBytes() / 4);
  destination = std::move(out);
}

void PlaceBandPixels(const TPixelBand& band, int width, int height, TOrientation orientation,
                     uint8_t* dst, size_t dst_row_bytes) {
  const int out_width = orientation.transpose ? height : width;
  const int out_height = orientation.transpose ? width : height;
  const size_t pixel = static_cast<size_t>(band.PixelBytes);
  for (int i = 0; i < band.Rows; ++i) {
    const int r = band.FirstRow + i * band.RowStep;
    const uint8_t* in = band.Pixels + band.RowBytes * static_cast<size_t>(i);
    for (int j = 0; j < band.Columns; ++j, in += pixel) {
      const int c = band.FirstColumn + j * band.ColumnStep;
      int x = orientation.transpose ? r : c, y = orientation.transpose ? c : r;
      if (orientation.mirror_x) x = out_width - 1 - x;
      if (orientation.mirror_y) y = out_height - 1 - y;
      std::memcpy(dst + dst_row_bytes * static_cast<size_t>(y) + pixel * static_cast<size_t>(x), in,
                  pixel);
    }
  }
}

}  // namespace kestrune
