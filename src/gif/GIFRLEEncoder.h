// SPDX-License-Identifier: MIT
// TRLEEncoder: GIF image data made of runs, readable by every GIF LZW decoder. It never
// searches for repeated strings. A single pixel is sent as itself; a run of one value is
// sent, right after a clear code, as the value followed by codes the decoder does not know
// yet, each of which the decoder expands to the previous string plus its first pixel: runs
// of 1, 2, 3, ... pixels. Those run codes can be reused for later runs of the same value.
// The encoder tracks the decoder's table size and code width only through the number of
// codes sent since the last clear, and sends clears itself to keep them where it wants.
//
//   TRLEEncoder encoder;
//   encoder.Encode(stream, 8, width, height, false, raster, 256);
#pragma once

#include <cstdint>

#include "gif/GIFEncoder.h"

namespace kestrune {

class TRLEEncoder final : public TGIFEncoder {
 public:
  // The number of codes a run of `count` pixels needs when coded from a clear, with at most
  // `limit` codes between clears.
  static int32_t RunCodeCost(int32_t count, int32_t limit);
  // The integer square root, rounded down.
  static int32_t IntSqrt(int32_t x);

 protected:
  void SendClear() override;
  void EncodePixels() override;

 private:
  void PutCode(int code);
  void RaiseClearLimit() { clear_limit_ = table_limit_; }
  void RestoreClearLimit();
  void CodeRun(int32_t count);
  void CodeRunFromClear(int32_t count);
  void CodeRunFresh(int32_t count);
  void CodeRunWithTable(int32_t count);

  int32_t run_pixel_ = -1;
  int32_t table_limit_ = 0;         // codes between clears before the decoder's table is full
  int32_t first_widening_ = 0;      // codes after a clear at which the width first grows
  int32_t normal_clear_limit_ = 0;  // codes after which plain coding sends a clear
  int32_t codes_since_clear_ = 0;
  int32_t widening_count_ = 0;
  int32_t clear_limit_ = 0;
  int32_t run_code_pixel_ = 0;    // the pixel value the decoder's run codes stand for
  int32_t longest_run_code_ = 0;  // the longest run the decoder has a code for
};

}  // namespace kestrune
