// SPDX-License-Identifier: MIT
#include "gif/GIFLZWSplitDecode.h"

#include <cstring>
#include <exception>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace kestrune {

namespace {

// Where a frame is split: the pixel the second part starts on, and the sub-block holding the
// last bit of the clear code there (the offset of its length byte among the bytes read, and
// how many of its bits the clear and the codes before it take).
struct TSplit {
  size_t pixel = 0;
  size_t block = 0;
  int bits_used = 0;
};

// The sub-blocks' bytes as the stream holds them, read in large pieces as the pass over the
// codes needs them, never more than a limit (room for which is set aside at once, so that
// the bytes are never moved).
class TBlockBytes {
 public:
  TBlockBytes(TStream& stream, size_t limit) : stream_(stream), limit_(limit) {
    bytes_.reserve(limit + kPiece);
  }

  // Whether the byte at `at` is there, reading on as far as needed.
  bool Has(size_t at) {
    while (at >= bytes_.size()) {
      if (ended_ || bytes_.size() >= limit_) return false;
      const size_t had = bytes_.size();
      bytes_.resize(had + kPiece);
      const size_t got = stream_.ReadUpTo(bytes_.data() + had, kPiece);
      bytes_.resize(had + got);
      ended_ = got < kPiece;
    }
    return true;
  }
  size_t Size() const { return bytes_.size(); }
  const uint8_t* Data() const { return bytes_.data(); }
  uint8_t operator[](size_t at) const { return bytes_[at]; }
  std::vector<uint8_t>& Bytes() { return bytes_; }

 private:
  static constexpr size_t kPiece = size_t{1} << 16;
  TStream& stream_;
  size_t limit_;
  std::vector<uint8_t> bytes_;
  bool ended_ = false;
};

// Walks the codes from the first one, keeping only what fixes their widths (the next free
// code) and the length of every table entry's string, and stops at the first clear code met
// once the pixels before it reach `target`. False when anything else comes first: the end
// of the data, the block terminator, an end code, a code outside the table, a string that
// would pass `give_up` pixels, or `bytes`' limit.
//
// This pass runs before the second part can start, so it is kept lean: the bits are taken
// eight bytes at a time inside a sub-block, and every code's length is one table load (the
// entry a code makes is stored before the code is looked up, which covers the code that
// names the entry being made).
bool FindSplit(TBlockBytes& bytes, int min_code_size, size_t target, size_t give_up,
               TSplit& split) {
  constexpr int kMaxCodes = TLZWDecoder::kMaxCodes;
  const int clear = 1 << min_code_size;
  const int end = clear + 1;
  // The last slot takes the entry a full table would make.
  uint16_t lengths[kMaxCodes + 1];
  for (int i = 0; i < clear; ++i) lengths[i] = 1;
  int width = min_code_size + 1, next_free = clear + 2, width_limit = 2 * clear;
  bool first_after_clear = true;
  int previous = 0;
  size_t pixel = 0;
  // The current sub-block (the offset of its length byte, its length, its bytes not taken
  // into `bits` yet) and the bits taken but not used. Bits above `bit_count` are either
  // zero or the bits of the sub-block's next bytes, which are put there again when taken.
  size_t at = 0, block = 0;
  int block_length = 0, left = 0;
  uint64_t bits = 0;
  int bit_count = 0;
  for (;;) {
    if (left >= 8 && at + 8 <= bytes.Size()) {
      uint64_t word;
      std::memcpy(&word, bytes.Data() + at, sizeof word);
      bits |= word << bit_count;
      const int taken = (63 - bit_count) >> 3;
      at += static_cast<size_t>(taken);
      left -= taken;
      bit_count += taken * 8;
    } else {
      while (bit_count < width) {
        if (left == 0) {
          if (!bytes.Has(at) || bytes[at] == 0) return false;
          block = at;
          block_length = left = bytes[at];
          ++at;
        }
        if (!bytes.Has(at)) return false;
        bits |= uint64_t{bytes[at]} << bit_count;
        bit_count += 8;
        ++at;
        --left;
      }
    }
    const int code = static_cast<int>(bits & ((1u << width) - 1));
    bits >>= width;
    bit_count -= width;
    if (code == clear) {
      // The second part starts with the rest of this sub-block, which must be whole. A clear
      // code that ends a sub-block is passed over: one decoder reads the next sub-block
      // before such a code and the other after it, which differ where the data end there.
      const int bits_used = (block_length - left) * 8 - bit_count;
      if (pixel >= target && bits_used < block_length * 8) {
        if (!bytes.Has(block + static_cast<size_t>(block_length))) return false;
        split.pixel = pixel;
        split.block = block;
        split.bits_used = bits_used;
        return true;
      }
      width = min_code_size + 1;
      next_free = clear + 2;
      width_limit = 2 * clear;
      first_after_clear = true;
      continue;
    }
    if (first_after_clear) {
      if (code >= clear) return false;
      first_after_clear = false;
    } else {
      lengths[next_free] = static_cast<uint16_t>(lengths[previous] + 1);
      if (code > next_free || code == end) return false;
      if (next_free < kMaxCodes) ++next_free;
      if (next_free >= width_limit && width_limit < kMaxCodes) {
        width_limit *= 2;
        ++width;
      }
    }
    pixel += lengths[code];
    if (pixel >= give_up) return false;
    previous = code;
  }
}

}  // namespace

bool DecodeInTwoParts(TGIFSubBlockReader& blocks, TStream& stream, int min_code_size,
                      uint8_t* raster, size_t count, uint8_t fill, const TLZWDecoder::TWarn& warn) {
  if (count < kSplitDecodePixels) return false;
  const int64_t start = stream.Position();
  // The second part has the pass over the codes to do before it starts, so it takes a little
  // less than half the pixels. The pass reads at most a byte per pixel of the frame (plain
  // data spend about a byte on the first half), so hostile data cost bounded memory.
  TBlockBytes bytes(stream, count);
  TSplit split;
  if (!FindSplit(bytes, min_code_size, count / 2 + count / 32, count - count / 4, split)) {
    stream.SetPosition(start);
    return false;
  }
  std::vector<uint8_t>& read = bytes.Bytes();
  const int length = read[split.block];
  const size_t first_end = split.block + 1 + static_cast<size_t>(length);

  // Warnings are kept and given out in the order one decoder would have given them.
  std::vector<const char*> first_warnings, second_warnings;
  auto second = std::make_unique<TLZWDecoder>(
      blocks, min_code_size, [&](const char* message) { second_warnings.push_back(message); });
  second->StartInside(read.data() + split.block + 1, length, split.bits_used);
  stream.SetPosition(start + static_cast<int64_t>(first_end));

  read.resize(first_end);
  TMemoryStream first_bytes(std::move(read));
  TGIFSubBlockReader first_blocks(first_bytes);
  auto first = std::make_unique<TLZWDecoder>(
      first_blocks, min_code_size, [&](const char* message) { first_warnings.push_back(message); });
  std::exception_ptr first_error, second_error;
  auto decode_first = [&] {
    try {
      first->DecodeSpan(raster, split.pixel, fill);
    } catch (...) {
      first_error = std::current_exception();
    }
  };
  std::thread other;
  try {
    other = std::thread(decode_first);
  } catch (...) {
    decode_first();  // no thread: one after the other
  }
  try {
    second->DecodeSpan(raster + split.pixel, count - split.pixel, fill);
    second->FinishData();
  } catch (...) {
    second_error = std::current_exception();
  }
  if (other.joinable()) other.join();
  for (const char* message : first_warnings) warn(message);
  if (first_error) std::rethrow_exception(first_error);
  for (const char* message : second_warnings) warn(message);
  if (second_error) std::rethrow_exception(second_error);
  return true;
}

}  // namespace kestrune
