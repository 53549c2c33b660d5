#include "gif/GIFLZWEncoder.h"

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
  next_code_ = static_cast<int16_t>(clear_code_ + 2);
}

void TLZWEncoder::EncodePixels() {
  table_ = std::make_unique<THashTable>();
  struct TableRelease {
    std::unique_ptr<THashTable>& table;
    ~TableRelease() { table.reset(); }
  } release{table_};

  SendClear();
  THashTable& table = *table_;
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
      const int slot = table.Probe(key);
      const uint32_t entry = table.SlotEntry(slot);
      if ((entry >> 12) == key) {
        prefix = entry & 0xFFF;
        continue;
      }
      EmitCode(static_cast<int>(prefix));
      prefix = c;
      if (next_code_ <= kLastCode) {
        // The empty slot the probe ended at is where StoreCode would put the key.
        table.StoreAt(slot, key, next_code_);
        ++next_code_;
      } else {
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
