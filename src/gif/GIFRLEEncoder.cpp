// SPDX-License-Identifier: MIT
#include "gif/GIFRLEEncoder.h"

#include "gif/GIFException.h"
#include "gif/GIFMessages.h"

namespace kestrune {

// Groups the raster into runs of one value and hands each run to CodeRun when the value changes;
// the last run is coded after the loop.
void TRLEEncoder::EncodePixels() {
  first_widening_ = clear_code_ - 1;
  // With clear_code_ 256, the normal clear limit is 254 codes and table_limit_ is 4095 - 258 =
  // 3837.
  normal_clear_limit_ = code_size_ <= 3 ? 9 : clear_code_ - 2;
  table_limit_ = 4095 - (clear_code_ + 2);
  SendClear();

  int32_t run_length = 0;
  run_pixel_ = -1;
  cursor_ = raster_;
  do {
    const int32_t c = *cursor_++;
    if (c >= color_limit_) RaiseGifError(gif::kColorNotInTableText);
    if (run_length > 0 && c != run_pixel_) {
      CodeRun(run_length);
      run_length = 0;
    }
    if (c == run_pixel_) {
      ++run_length;
    } else {
      run_pixel_ = c;
      run_length = 1;
    }
  } while (NextPixel());
  CodeRun(run_length);
}

// longest_run_code_ 0 keeps CodeRun from reusing run codes of the table the clear has just
// emptied.
void TRLEEncoder::SendClear() {
  widening_count_ = first_widening_;
  clear_limit_ = normal_clear_limit_;
  codes_since_clear_ = 0;
  longest_run_code_ = 0;
  TGIFEncoder::SendClear();
  code_bits_ = initial_code_bits_;
}

// After k codes since a clear the decoder has added k - 1 strings; it widens exactly when
// the widening count is reached.
void TRLEEncoder::PutCode(int code) {
  clear_pending_ = false;
  EmitCode(code);
  ++codes_since_clear_;
  // The next widening comes 2^(bits - 1) codes later: with a first widening at 255 codes and 9
  // bits before it, the second comes at 255 + 512 = 767.
  if (codes_since_clear_ >= widening_count_) {
    ++code_bits_;
    widening_count_ += 1 << (code_bits_ - 1);
  }
  if (codes_since_clear_ >= clear_limit_) SendClear();
}

// A clear limit raised while a run was coded may already be passed; the clear is sent here.
void TRLEEncoder::RestoreClearLimit() {
  clear_limit_ = normal_clear_limit_;
  if (codes_since_clear_ >= normal_clear_limit_) SendClear();
}

void TRLEEncoder::CodeRun(int32_t count) {
  if (count == 1)
    PutCode(run_pixel_);
  else if (clear_pending_)
    CodeRunFromClear(count);
  else if (longest_run_code_ >= 2 && run_code_pixel_ == run_pixel_)
    CodeRunWithTable(count);
  else
    CodeRunFresh(count);
}

// Sends a code for 1, 2, 3, ... pixels, each adding a string one pixel longer. For count 7: pixel,
// free+0, free+1 (6 pixels), then 1 left, sent as the pixel.
void TRLEEncoder::CodeRunFromClear(int32_t count) {
  RaiseClearLimit();
  run_code_pixel_ = run_pixel_;
  int32_t n = 1;
  while (count > 0) {
    if (n == 1) {
      longest_run_code_ = 1;
      PutCode(run_pixel_);
      count -= 1;
    } else if (n <= count) {
      longest_run_code_ = n;
      PutCode(first_free_code_ + n - 2);
      count -= n;
    } else {
      ++longest_run_code_;
      PutCode(count == 1 ? run_pixel_ : first_free_code_ + count - 2);
      break;
    }
    // A clear sent inside PutCode starts the runs again at one pixel.
    n = codes_since_clear_ == 0 ? 1 : n + 1;
  }
  RestoreClearLimit();
}

// Coding from a clear costs RunCodeCost plus the clear. For 10 pixels that is 4 + 1 = 5 codes,
// fewer than 10 literals.
void TRLEEncoder::CodeRunFresh(int32_t count) {
  if (RunCodeCost(count, table_limit_) + 1 < count) {
    SendClear();
    CodeRunFromClear(count);
  } else {
    for (int32_t i = 0; i < count; ++i) PutCode(run_pixel_);
  }
}

void TRLEEncoder::CodeRunWithTable(int32_t count) {
  const int32_t longest = longest_run_code_;
  int32_t n = count / longest;
  int32_t rest = count % longest;
  int32_t extra = rest > 0 ? 1 : 0;
  // When the whole-run codes would pass table_limit_, only the codes that still fit are counted,
  // and the rest is priced as runs from a clear.
  if (codes_since_clear_ + n + extra > table_limit_) {
    n = table_limit_ - codes_since_clear_;
    rest = count - longest * n;
    extra = RunCodeCost(rest, table_limit_) + 1;
  }
  if (RunCodeCost(count, table_limit_) + 1 < n + extra) {
    SendClear();
    CodeRunFromClear(count);
    return;
  }
  RaiseClearLimit();
  for (int32_t i = 0; i < n; ++i) PutCode(first_free_code_ + longest - 2);
  if (rest > 0) {
    if (clear_pending_)
      CodeRunFromClear(rest);
    else
      PutCode(rest == 1 ? run_pixel_ : first_free_code_ + rest - 2);
  }
  RestoreClearLimit();
}

// Counts the codes that cover `count` pixels with runs of 1, 2, ... pixels; a full table of
// `limit` codes covers limit(limit + 1) / 2 pixels.
int32_t TRLEEncoder::RunCodeCost(int32_t count, int32_t limit) {
  const int32_t whole_table = limit * (limit + 1) / 2;
  int32_t cost = 0;
  while (count >= whole_table) {
    cost += limit;
    count -= whole_table;
  }
  if (count > 0) {
    // The smallest m with m (m + 1) / 2 >= count.
    int32_t m = IntSqrt(count);
    while (m * (m + 1) >= 2 * count) --m;
    while (m * (m + 1) < 2 * count) ++m;
    cost += m;
  }
  return cost;
}

// Newton steps from a power of two at or above the root; for 10: 4, then 3, then 3 again, so 3.
int32_t TRLEEncoder::IntSqrt(int32_t x) {
  if (x < 2) return x;
  int32_t r = 1;
  for (int32_t v = x; v > 0; v >>= 2) r <<= 1;  // 2^(number of base-4 digits of x)
  for (;;) {
    const int32_t t = (x / r + r) / 2;
    if (t == r || t == r + 1) return r;
    r = t;
  }
}

}  // namespace kestrune
