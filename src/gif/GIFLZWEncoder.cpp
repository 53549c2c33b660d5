// SPDX-License-Identifier: MIT
#include "gif/GIFLZWEncoder.h"

#include <cstring>

#include "gif/GIFException.h"
#include "gif/GIFMessages.h"

namespace kestrune {

namespace {
// The last code the table assigns; the miss after it sends a clear.
constexpr int kLastCode = 4094;
}  // namespace

void TLZWEncoder::SendClear() {
  TGIFEncoder::SendClear();
  table_->Reset();
  std::memset(recent_.get(), 0xFF, sizeof(uint32_t) * 4096);
  next_code_ = static_cast<int16_t>(clear_code_ + 2);
}

void TLZWEncoder::EncodePixels() {
  table_ = std::make_unique<THashTable>();
  recent_ = std::make_unique<uint32_t[]>(4096);
  struct TableRelease {
    TLZWEncoder& encoder;
    ~TableRelease() {
      encoder.table_.reset();
      encoder.recent_.reset();
    }
  } release{*this};

  SendClear();
  THashTable& table = *table_;
  uint32_t* const recent = recent_.get();
  const uint32_t limit = static_cast<uint32_t>(color_limit_);

  // The pixels are walked span by span: the whole raster when sequential, one row at a time
  // when interlaced (NextRow moves the cursor).
  const uint8_t* p = cursor_;
  const uint8_t* end = p + pixels_left_;
  uint32_t prefix = *p++;
  if (prefix >= limit) RaiseGifError(gif::kColorNotInTableText);
  for (;;) {
    while (p != end) {
      const uint32_t c = *p++;
      if (c >= limit) RaiseGifError(gif::kColorNotInTableText);
      const uint32_t key = prefix << 8 | c;
      uint32_t entry = recent[prefix];
      if ((entry >> 12) == key) {
        prefix = entry & 0xFFF;
        continue;
      }
      const int slot = table.Probe(key);
      entry = table.SlotEntry(slot);
      if ((entry >> 12) == key) {
        recent[prefix] = entry;
        prefix = entry & 0xFFF;
        continue;
      }
      EmitCode(static_cast<int>(prefix));
      if (next_code_ <= kLastCode) {
        // The empty slot the probe ended at is where StoreCode would put the key.
        table.StoreAt(slot, key, next_code_);
        recent[prefix] = table.SlotEntry(slot);
        ++next_code_;
        prefix = c;
      } else {
        prefix = c;
        SendClear();
      }
    }
    if (!NextRow()) break;
    p = cursor_;
    end = p + pixels_left_;
  }
  EmitCode(static_cast<int>(prefix));
  prefix_ = static_cast<int16_t>(prefix);
}

}  // namespace kestrune
