// SPDX-License-Identifier: MIT
// TLZWEncoder: the GIF LZW compressor (variable code width up to 12 bits, a clear code
// whenever the string table is full), and THashTable, its string table.
//
//   TLZWEncoder encoder;
//   encoder.Encode(stream, 8, width, height, false, raster, 256);
//
// The output is fixed to the bit: after a clear the width is code size + 1; it grows by one
// bit after the code emitted while the next free code had just passed the largest code of
// the current width; codes up to 4094 are assigned, and the miss after that sends a clear.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>

#include "gif/GIFEncoder.h"

namespace kestrune {

// The string table: 8009 slots (a prime) of (key << 12) | code, where key is
// (prefix << 8) | pixel. A slot is empty when its upper 20 bits are all ones; prefixes stay
// below 4095, so no key has that pattern. Collisions are resolved by doubling the slot
// number modulo 8009. Doubling alone cycles through only 4004 slots (the order of 2 modulo
// 8009), fewer than the 4089 strings a 2-bit table can hold, so a probe that has gone round
// more than the whole table continues slot by slot: every slot is then reachable and a
// lookup always ends.
class THashTable {
 public:
  static constexpr int kSlotCount = 8009;
  static constexpr uint32_t kEmptyKey = 0xFFFFF;

  THashTable() { Reset(); }
  void Reset() { std::memset(slots_, 0xFF, sizeof(slots_)); }

  // (key xor (key shr 4)) mod 8009. The value hashed stays below 2^20, where multiplying by
  // ceil(2^33 / 8009) and shifting by 33 gives the exact quotient in one multiplication.
  static int HashSlot(uint32_t key) {
    const uint32_t x = key ^ (key >> 4);
    const uint32_t quotient = static_cast<uint32_t>((uint64_t{x} * 1072536) >> 33);
    return static_cast<int>(x - quotient * kSlotCount);
  }
  static int NextSlot(int slot) {
    if (slot == 0) return kSlotCount - 1;
    slot *= 2;
    return slot < kSlotCount ? slot : slot - kSlotCount;
  }

  // The slot holding `key`, or the empty slot where it belongs.
  int Probe(uint32_t key) const {
    int slot = HashSlot(key);
    for (int steps = 0;; ++steps) {
      const uint32_t entry_key = slots_[slot] >> 12;
      if (entry_key == key || entry_key == kEmptyKey) return slot;
      if (steps < kSlotCount)
        slot = NextSlot(slot);
      else
        slot = slot + 1 < kSlotCount ? slot + 1 : 0;
    }
  }
  // The code stored for `key`, or -1.
  int FindCode(uint32_t key) const {
    const uint32_t entry = slots_[Probe(key)];
    return (entry >> 12) == key ? static_cast<int>(entry & 0xFFF) : -1;
  }
  void StoreCode(uint32_t key, int code) { StoreAt(Probe(key), key, code); }
  void StoreAt(int slot, uint32_t key, int code) {
    slots_[slot] = key << 12 | (static_cast<uint32_t>(code) & 0xFFF);
  }
  uint32_t SlotEntry(int slot) const { return slots_[slot]; }

 private:
  uint32_t slots_[kSlotCount];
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
  std::unique_ptr<THashTable> table_;
  // In front of the table: for each prefix code, the entry last found or stored for it, in
  // the table's (key << 12) | code form. Neighbouring pixels repeat the same extensions so
  // often that most lookups end here without hashing; a miss falls through to the table,
  // which stays the one dictionary. Cleared with the table.
  std::unique_ptr<uint32_t[]> recent_;
};

}  // namespace kestrune
