// SPDX-License-Identifier: MIT
// Shrinking a picture: a Lanczos-3 reduction (libswscale's, with its support widened by the
// reduction so that every source pixel counts) of 32-bit pixels, fed band by band as a reader
// decodes them, so that the full-size picture is never held.
//
//   TResampler shrink(3024, 4032, 204, 272, TResampleChannels::Colour);
//   reader.ReadBands(16, [&](const TPixelBand& band) { shrink.Push(band); });
//   std::unique_ptr<TBitmap> small = shrink.Finish();   // 204 x 272, 32-bit
//
//   std::unique_ptr<TBitmap> small = ResampleBitmap(picture, 204, 272, channels);
//
// Each channel is filtered on its own, with no colour conversion. With an alpha channel the
// colours are weighted by it (premultiplied, in 16 bits), so that transparent pixels lend no
// colour to their neighbours and edges get no dark fringes. A reduction of more than 16 times
// along a side first averages whole blocks of pixels (as libvips does before its reduce), which
// keeps the filter short and the cost of any picture bounded by its pixel count.
//
// Rows come in order: top first, or bottom first as a reader of bottom-up BMP files hands out
// its bands. The result is top first either way; the filter is symmetric, so the two orders
// give the same picture but for rounding. The working memory is a few dozen source rows and
// the result. No threads are started.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "picture/Bitmap.h"
#include "picture/PixelBand.h"

namespace kestrune {

enum class TResampleChannels {
  Colour,         // blue, green, red; the result's fourth bytes are 255
  Premultiplied,  // the fourth byte is alpha, and weights the colours
  Independent,    // all four bytes alike (a fourth byte with no set meaning)
};

class TResampler {
 public:
  // The source's and the result's sizes: each result side at least 1 and at most the
  // source's. Raises EInvalidGraphicOperation for other sizes and when libswscale (loaded
  // on first use) cannot be loaded, EOutOfMemory when it cannot be set up.
  TResampler(int src_width, int src_height, int dst_width, int dst_height,
             TResampleChannels channels);
  ~TResampler();
  TResampler(const TResampler&) = delete;
  TResampler& operator=(const TResampler&) = delete;

  // The next `count` source rows of 32-bit pixels, `row_bytes` apart, top first. Rows past
  // the source's height are ignored.
  void PushRows(const uint8_t* rows, size_t row_bytes, int count);
  // A reader's band of whole consecutive rows. The first band given sets the order: the top
  // band, then each band below it; or the bottom band, then each band above it. A band of
  // another shape or out of that order raises EInvalidGraphicOperation.
  void Push(const TPixelBand& band);
  // The result, once every source row is in (before that, or a second time, raises
  // EInvalidGraphicOperation).
  std::unique_ptr<TBitmap> Finish();

 private:
  struct TState;
  std::unique_ptr<TState> state_;
};

// The whole of a 32-bit bitmap, shrunk.
std::unique_ptr<TBitmap> ResampleBitmap(const TBitmap& source, int width, int height,
                                        TResampleChannels channels);

}  // namespace kestrune
