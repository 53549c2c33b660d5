// SPDX-License-Identifier: MIT
#include "formats/png/PngFilters.h"

#include <png.h>

#include <cstdlib>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kestrune {

namespace {

// Each filter subtracts a prediction from every byte. The first `bpp` bytes have no left
// neighbour (taken as 0); the loops after them are plain enough for the compiler to
// vectorise.
void Sub(const uint8_t* x, const uint8_t*, size_t n, size_t bpp, uint8_t* out) {
  for (size_t i = 0; i < bpp && i < n; ++i) out[i] = x[i];
  for (size_t i = bpp; i < n; ++i) out[i] = static_cast<uint8_t>(x[i] - x[i - bpp]);
}

void Up(const uint8_t* x, const uint8_t* up, size_t n, size_t, uint8_t* out) {
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(x[i] - up[i]);
}

void Average(const uint8_t* x, const uint8_t* up, size_t n, size_t bpp, uint8_t* out) {
  for (size_t i = 0; i < bpp && i < n; ++i) out[i] = static_cast<uint8_t>(x[i] - (up[i] >> 1));
  for (size_t i = bpp; i < n; ++i)
    out[i] = static_cast<uint8_t>(x[i] - ((unsigned{x[i - bpp]} + up[i]) >> 1));
}

// The Paeth predictor: of left (a), above (b) and upper left (c), the one nearest to
// a + b - c, preferring a, then b.
inline uint8_t PaethPredictor(int a, int b, int c) {
  const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
  const int ab = pb < pa ? b : a;
  const int pab = pb < pa ? pb : pa;
  return static_cast<uint8_t>(pc < pab ? c : ab);
}

#if defined(__SSE2__)
// |v| of signed 16-bit lanes.
inline __m128i Abs16(__m128i v) {
  return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v));
}

// Eight Paeth predictions at once, in 16-bit lanes.
inline __m128i PaethPredictor8(__m128i a, __m128i b, __m128i c) {
  const __m128i b_c = _mm_sub_epi16(b, c), a_c = _mm_sub_epi16(a, c);
  const __m128i pa = Abs16(b_c), pb = Abs16(a_c), pc = Abs16(_mm_add_epi16(b_c, a_c));
  // a unless pa > pb or pa > pc; then b unless pb > pc, then c.
  const __m128i not_a = _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc));
  const __m128i c_over_b = _mm_cmpgt_epi16(pb, pc);
  const __m128i b_or_c = _mm_or_si128(_mm_and_si128(c_over_b, c), _mm_andnot_si128(c_over_b, b));
  return _mm_or_si128(_mm_and_si128(not_a, b_or_c), _mm_andnot_si128(not_a, a));
}
#endif

void Paeth(const uint8_t* x, const uint8_t* up, size_t n, size_t bpp, uint8_t* out) {
  size_t i = 0;
  for (; i < bpp && i < n; ++i) out[i] = static_cast<uint8_t>(x[i] - up[i]);
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  for (; i + 16 <= n; i += 16) {
    const __m128i xs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + i));
    const __m128i as = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + i - bpp));
    const __m128i bs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(up + i));
    const __m128i cs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(up + i - bpp));
    const __m128i low = PaethPredictor8(_mm_unpacklo_epi8(as, zero), _mm_unpacklo_epi8(bs, zero),
                                        _mm_unpacklo_epi8(cs, zero));
    const __m128i high = PaethPredictor8(_mm_unpackhi_epi8(as, zero), _mm_unpackhi_epi8(bs, zero),
                                         _mm_unpackhi_epi8(cs, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                     _mm_sub_epi8(xs, _mm_packus_epi16(low, high)));
  }
#endif
  for (; i < n; ++i)
    out[i] = static_cast<uint8_t>(x[i] - PaethPredictor(x[i - bpp], up[i], up[i - bpp]));
}

// The sum of the bytes' absolute values, each taken as signed.
uint64_t SumOfAbsolutes(const uint8_t* bytes, size_t n) {
  uint64_t sum = 0;
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  __m128i sums = zero;
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
    // min(v, -v) as unsigned bytes is |v| (and 128 for -128).
    const __m128i absolute = _mm_min_epu8(v, _mm_sub_epi8(zero, v));
    sums = _mm_add_epi64(sums, _mm_sad_epu8(absolute, zero));
  }
  sum = static_cast<uint64_t>(_mm_cvtsi128_si64(sums)) +
        static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
#endif
  for (; i < n; ++i) sum += static_cast<unsigned>(std::abs(int{int8_t(bytes[i])}));
  return sum;
}

}  // namespace

TPngRowFilter::TPngRowFilter(size_t row_bytes, int bytes_per_pixel, int filters)
    : row_bytes_(row_bytes), bpp_(static_cast<size_t>(bytes_per_pixel)), zeros_(row_bytes, 0) {
  const int masks[] = {PNG_FILTER_NONE, PNG_FILTER_SUB, PNG_FILTER_UP, PNG_FILTER_AVG,
                       PNG_FILTER_PAETH};
  for (int type = 0; type < 5; ++type)
    if (filters & masks[type]) types_.push_back(type);
  if (types_.empty()) types_.push_back(0);
  for (auto& candidate : candidates_) candidate.resize(row_bytes + 1);
}

const uint8_t* TPngRowFilter::Filter(const uint8_t* row, const uint8_t* previous) {
  const uint8_t* up = previous ? previous : zeros_.data();
  uint64_t best_sum = 0;
  int best = -1;
  for (int type : types_) {
    uint8_t* out = candidates_[best < 0 ? 0 : 1].data();
    out[0] = static_cast<uint8_t>(type);
    switch (type) {
      case 0:
        std::memcpy(out + 1, row, row_bytes_);
        break;
      case 1:
        Sub(row, up, row_bytes_, bpp_, out + 1);
        break;
      case 2:
        Up(row, up, row_bytes_, bpp_, out + 1);
        break;
      case 3:
        Average(row, up, row_bytes_, bpp_, out + 1);
        break;
      default:
        Paeth(row, up, row_bytes_, bpp_, out + 1);
        break;
    }
    if (types_.size() == 1) return out;
    const uint64_t sum = SumOfAbsolutes(out + 1, row_bytes_);
    if (best < 0 || sum < best_sum) {
      if (best >= 0) std::swap(candidates_[0], candidates_[1]);
      best = type;
      best_sum = sum;
    }
  }
  return candidates_[0].data();
}

}  // namespace kestrune
