// SPDX-License-Identifier: MIT
#include "gif/GIFLZWEncoder.h"

#include <cstdlib>
#include <utility>

#include "gif/GIFException.h"
#include "gif/GIFMessages.h"
#include "platform/Exceptions.h"
#include "platform/PlatformMessages.h"

namespace kestrune {

namespace {
// The last code the table assigns; the miss after it sends a clear.
constexpr int kLastCode = 4094;

// The memory of the last table this thread destroyed, all zero.
struct TSpareCodes {
  uint16_t* codes = nullptr;
  ~TSpareCodes() { std::free(codes); }
};
thread_local TSpareCodes spare_codes;
}  // namespace

TStringTable::TStringTable()
    : codes_(spare_codes.codes ? std::exchange(spare_codes.codes, nullptr)
                               : static_cast<uint16_t*>(std::calloc(kKeyCount, sizeof(uint16_t)))) {
  if (!codes_) throw EOutOfMemory(kOutOfMemoryText);
}

TStringTable::~TStringTable() {
  Reset();
  if (spare_codes.codes)
    std::free(codes_);
  else
    spare_codes.codes = codes_;
}

void TLZWEncoder::SendClear() {
  TGIFEncoder::SendClear();
  table_->Reset();
  next_code_ = static_cast<int16_t>(clear_code_ + 2);
}

void TLZWEncoder::EncodePixels() {
  table_ = std::make_unique<TStringTable>();
  struct TableRelease {
    TLZWEncoder& encoder;
    ~TableRelease() { encoder.table_.reset(); }
  } release{*this};

  SendClear();
  TStringTable& table = *table_;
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
      const uint32_t key = TStringTable::KeyOf(prefix, c);
      const uint32_t code = table.FindCode(key);
      if (code != 0) {
        prefix = code;
        continue;
      }
      EmitCode(static_cast<int>(prefix));
      if (next_code_ <= kLastCode) {
        table.StoreCode(key, next_code_);
        ++next_code_;
      } else {
        SendClear();
      }
      prefix = c;
    }
    if (!NextRow()) break;
    p = cursor_;
    end = p + pixels_left_;
  }
  EmitCode(static_cast<int>(prefix));
  prefix_ = static_cast<int16_t>(prefix);
}

}  // namespace kestrune
