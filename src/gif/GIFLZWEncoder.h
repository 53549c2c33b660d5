// SPDX-License-Identifier: MIT
// TLZWEncoder: the GIF LZW compressor (variable code width up to 12 bits, a clear code
// whenever the string table is full), and TStringTable, its string table.
//
//   TLZWEncoder encoder;
//   encoder.Encode(stream, 8, width, height, false, raster, 256);
//
// The output is fixed to the bit: after a clear the width is code size + 1; it grows by one
// bit after the code emitted while the next free code had just passed the largest code of
// the current width; codes up to 4094 are assigned, and the miss after that sends a clear.
#pragma once

#include <cstdint>
#include <memory>

#include "gif/GIFEncoder.h"

namespace kestrune {

// The string table, indexed directly by key: for each (pixel << 12) | prefix the code of that
// string, 0 when it is not in the table (no string is ever given a code below 4). A lookup
// is one load whatever the table holds. The pixel selects the row: neighbouring pixels often
// share a colour, and the prefixes met together were mostly assigned close together, so
// lookups that follow one another tend to fall on the same cache lines (measured about twice
// as fast on pictures as prefix-major order or a hash table).
//
// 2 MiB of codes, taken from the system as zero pages, so a frame touches only what it uses.
// A reset clears only the entries stored since the last one. A table is left empty when it
// is destroyed and its memory kept for the next table of the same thread, so the frames of
// an animation do not each pay for 2 MiB of fresh memory.
class TStringTable {
 public:
  static constexpr uint32_t kKeyCount = uint32_t{256} << 12;

  static uint32_t KeyOf(uint32_t prefix, uint32_t pixel) { return pixel << 12 | prefix; }

  // Raises the platform's out-of-memory error when the table cannot be had.
  TStringTable();
  ~TStringTable();
  TStringTable(const TStringTable&) = delete;
  TStringTable& operator=(const TStringTable&) = delete;

  // Empties the table.
  void Reset() {
    for (int i = 0; i < stored_; ++i) codes_[keys_[i]] = 0;
    stored_ = 0;
  }
  // The code stored for `key`, or 0.
  uint32_t FindCode(uint32_t key) const { return codes_[key]; }
  // At most 4096 codes between resets.
  void StoreCode(uint32_t key, int code) {
    codes_[key] = static_cast<uint16_t>(code);
    keys_[stored_++] = key;
  }

 private:
  uint16_t* codes_;
  int stored_ = 0;
  uint32_t keys_[4096];
};

class TLZWEncoder final : public TGIFEncoder {
 protected:
  void EmitCode(int code) override {
    PackCode(code);
    if (next_code_ > max_code_ || clear_pending_) {
      if (clear_pending_) {
        code_bits_ = initial_code_bits_;
        max_code_ = MaxCodeForBits(code_bits_);
        clear_pending_ = false;
      } else {
        ++code_bits_;
        max_code_ = code_bits_ >= 12 ? int16_t{4096} : MaxCodeForBits(code_bits_);
      }
    }
  }
  void SendClear() override;
  void EncodePixels() override;

 private:
  int16_t prefix_ = 0;
  int16_t next_code_ = 0;
  std::unique_ptr<TStringTable> table_;
};

}  // namespace kestrune
