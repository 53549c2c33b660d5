// SPDX-License-Identifier: MIT
#include "gif/GIFLZWSplitDecode.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <future>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "platform/Exceptions.h"
#include "platform/PixelMemory.h"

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

// A read-only stream over bytes held elsewhere, so that two decoders can read one copy.
class TByteView : public TStream {
 public:
  TByteView(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  size_t Read(void* buffer, size_t count) override {
    const size_t n = std::min(count, size_ - std::min(position_, size_));
    if (n > 0) std::memcpy(buffer, data_ + position_, n);
    position_ += n;
    return n;
  }
  size_t Write(const void*, size_t) override { return 0; }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override {
    const int64_t base = origin == TSeekOrigin::soBeginning ? 0
                         : origin == TSeekOrigin::soCurrent ? static_cast<int64_t>(position_)
                                                            : Size();
    position_ = static_cast<size_t>(std::max<int64_t>(0, base + offset));
    return static_cast<int64_t>(position_);
  }
  int64_t Size() override { return static_cast<int64_t>(size_); }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t position_ = 0;
};

// The run of sub-blocks read into memory.
struct TRun {
  TPixelMemory bytes;
  size_t size = 0;
};

// Reads the run of sub-blocks at the stream's position into `run`, up to and including the
// terminator (or to the end of the data), and leaves the stream after them. False, with the
// stream where it was, when the run is longer than `limit` bytes or the memory for it
// cannot be had. The memory is pixel memory: its pages come in a huge page at a time, and
// only those read into are ever touched.
bool ReadRun(TStream& stream, size_t limit, TRun& run) {
  constexpr size_t kPiece = size_t{1} << 18;
  const int64_t start = stream.Position();
  try {
    run.bytes = AllocatePixelMemory(limit + kPiece);
  } catch (const EOutOfMemory&) {
    return false;
  }
  uint8_t* bytes = run.bytes.get();
  size_t size = 0;
  size_t at = 0;  // the next length byte
  bool ended = false;
  for (;;) {
    if (at >= size) {
      if (ended) break;  // the data end here or inside the last sub-block
      if (size > limit) {
        stream.SetPosition(start);
        return false;
      }
      const size_t got = stream.ReadUpTo(bytes + size, kPiece);
      size += got;
      ended = got < kPiece;
      continue;
    }
    if (bytes[at] == 0) {
      ++at;  // the terminator
      break;
    }
    at += 1 + size_t{bytes[at]};
  }
  run.size = std::min(at, size);
  stream.SetPosition(start + static_cast<int64_t>(run.size));
  return true;
}

// Walks the codes from the first one, keeping only what fixes their widths (the next free
// code) and the length of every table entry's string, and stops at the first clear code met
// once the pixels before it reach `target`. False when anything else comes first: the end
// of the data, a sub-block cut short, the block terminator, an end code, a code outside the
// table, or `give_up` pixels reached at a clear code.
//
// This pass runs before the second part can start, so it is kept lean: the bits are taken
// eight bytes at a time inside a sub-block, every code's length is one table load (the
// entry a code makes is stored before the code is looked up, which covers the code that
// names the entry being made), and the pixels are checked against the frame only at clear
// codes (between two, 4096 codes of at most 4096 pixels cannot overflow the count). Its
// shifts by a variable count, two on the path from one code to the next, take one
// instruction where the processor has BMI2 and three otherwise: it is built both ways, and
// the loader picks the build the processor can run (twice as fast with BMI2 here).
__attribute__((target_clones("default", "bmi2"))) bool FindSplit(const TRun& run, int min_code_size,
                                                                 size_t target, size_t give_up,
                                                                 TSplit& split) {
  constexpr int kMaxCodes = TLZWDecoder::kMaxCodes;
  const int clear = 1 << min_code_size;
  // The last slot takes the entry a full table would make.
  uint16_t lengths[kMaxCodes + 1];
  for (int i = 0; i < clear; ++i) lengths[i] = 1;
  int width = min_code_size + 1, next_free = clear + 2, width_limit = 2 * clear;
  bool first_after_clear = true;
  int previous = 0;
  size_t pixel = 0;
  // The current sub-block (the offset of its length byte, and where it ends; a sub-block
  // cut short ends the pass), the next byte to take, and the bits taken but
  // not used. Bits above `bit_count` are either zero or those of the sub-block's next bytes,
  // which are put there again when taken.
  const uint8_t* data = run.bytes.get();
  const size_t size = run.size;
  size_t block = 0, block_end = 0, at = 0;
  uint64_t bits = 0;
  int bit_count = 0;
  for (;;) {
    if (at + 8 <= block_end) {
      uint64_t word;
      std::memcpy(&word, data + at, sizeof word);
      bits |= word << bit_count;
      const int taken = (63 - bit_count) >> 3;
      at += static_cast<size_t>(taken);
      bit_count += taken * 8;
    } else {
      while (bit_count < width) {
        if (at == block_end) {
          if (at >= size || data[at] == 0) return false;
          block = at;
          block_end = at + 1 + data[at];
          if (block_end > size) return false;
          ++at;
        }
        bits |= uint64_t{data[at]} << bit_count;
        bit_count += 8;
        ++at;
      }
    }
    const int code = static_cast<int>(bits & ((1u << width) - 1));
    bits >>= width;
    bit_count -= width;
    if (code == clear) {
      if (pixel >= give_up) return false;
      // The second part starts with the rest of this sub-block. A clear code that ends a
      // sub-block is passed over: one decoder reads the next sub-block before such a code
      // and the other after it, which differ where the data end there.
      const int bits_used = static_cast<int>(at - block - 1) * 8 - bit_count;
      if (pixel >= target && bits_used < static_cast<int>(block_end - block - 1) * 8) {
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
      if (code > next_free || code == clear + 1) return false;
      if (next_free < kMaxCodes) ++next_free;
      if (next_free >= width_limit && width_limit < kMaxCodes) {
        width_limit *= 2;
        ++width;
      }
    }
    pixel += lengths[code];
    previous = code;
  }
}

}  // namespace

TPartsDecoded DecodeInTwoParts(TStream& stream, int min_code_size, uint8_t* raster, size_t count,
                               uint8_t fill, const TLZWDecoder::TWarn& warn) {
  if (count < kSplitDecodePixels) return TPartsDecoded::kNone;
  // Both parts read one copy of the data, at most a byte and a half a pixel: pictures take
  // less (dithered photos about a byte, noise of 256 colours a little more), and data that
  // take more, hostile ones, are left to one decoder, which reads them as they come.
  const int64_t start = stream.Position();
  TRun run;
  if (!ReadRun(stream, count + count / 2, run)) return TPartsDecoded::kNone;

  // This thread decodes from the first pixel at once, while the other looks for a split: a
  // clear code at or past `target`, a little past the middle because the search delays the
  // other thread's part (by about a quarter of the time its share would take this thread to
  // decode; 9/16 measured best of 0.57, 0.63 and 0.68 on a 12-megapixel picture).
  const size_t target = count / 2 + count / 16;
  TByteView first_bytes(run.bytes.get(), run.size), second_bytes(run.bytes.get(), run.size);
  TGIFSubBlockReader first_blocks(first_bytes), second_blocks(second_bytes);
  auto first = std::make_unique<TLZWDecoder>(first_blocks, min_code_size, warn);
  // The second part's warnings come after all of the first part's: they wait.
  std::vector<const char*> second_warnings;
  auto second = std::make_unique<TLZWDecoder>(
      second_blocks, min_code_size,
      [&](const char* message) { second_warnings.push_back(message); });
  TSplit split;
  bool found = false;
  std::exception_ptr second_error;
  std::promise<void> searched;
  std::future<void> search = searched.get_future();
  std::thread other;
  try {
    other = std::thread([&] {
      found = FindSplit(run, min_code_size, target, count - count / 8, split);
      searched.set_value();
      if (!found) return;
      try {
        const uint8_t* block = run.bytes.get() + split.block;
        second->StartInside(block + 1, block[0], split.bits_used);
        second_bytes.SetPosition(static_cast<int64_t>(split.block) + 1 + block[0]);
        second->DecodeSpan(raster, split.pixel, count, fill);
        second->FinishData();
      } catch (...) {
        second_error = std::current_exception();
      }
    });
  } catch (...) {
    searched.set_value();  // no thread: this one decodes every pixel
  }
  std::exception_ptr first_error;
  try {
    // No split can fall before `target`.
    bool more = first->DecodeSpan(raster, 0, std::min(target, count), fill);
    search.wait();
    if (found) {
      if (more) first->DecodeSpan(raster, target, split.pixel, fill);
    } else {
      if (more) first->DecodeSpan(raster, target, count, fill);
      first->FinishData();
    }
  } catch (...) {
    first_error = std::current_exception();
  }
  if (other.joinable()) other.join();
  // The stream is left where one decoder would have left it.
  const bool second_read = found && !first_error;
  stream.SetPosition(start + (second_read ? second_bytes.Position() : first_bytes.Position()));
  if (first_error) std::rethrow_exception(first_error);
  for (const char* message : second_warnings) warn(message);
  if (second_error) std::rethrow_exception(second_error);
  return found ? TPartsDecoded::kTwo : TPartsDecoded::kOne;
}

}  // namespace kestrune
