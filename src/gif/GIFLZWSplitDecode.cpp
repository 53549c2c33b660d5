// SPDX-License-Identifier: MIT
#include "gif/GIFLZWSplitDecode.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "platform/Exceptions.h"
#include "platform/PixelMemory.h"

namespace kestrune {

namespace {

// Where a frame is split: the sub-block holding the last bit of the clear code there (the
// offset of its length byte in the run), and how many of its bits the clear code and the
// codes before it take.
struct TSplit {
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

// The frame's run of sub-blocks, read into memory.
struct TSubBlocks {
  TPixelMemory bytes;
  size_t size = 0;
};

// Reads the run of sub-blocks at the stream's position into `run`, up to and including the
// terminator (or to the end of the data), and leaves the stream after them. False, with the
// stream where it was, when the run is longer than `limit` bytes or the memory for it
// cannot be had. The memory is pixel memory: its pages come in a huge page at a time, and
// only those read into are ever touched.
bool ReadRun(TStream& stream, size_t limit, TSubBlocks& run) {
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

// Reads codes bit by bit anywhere in the run, across sub-blocks. Only for the few codes
// around a guess, so it is kept simple rather than fast.
class TCodeCursor {
 public:
  // At bit `bit` (counted from the run's first byte) inside the sub-block whose length byte
  // is at `block`.
  TCodeCursor(const TSubBlocks& run, size_t block, uint64_t bit)
      : data_(run.bytes.get()), size_(run.size), block_(block), bit_(bit) {
    block_end_ = 8 * (block + 1 + data_[block]);
  }

  // The next code of `width` bits, or -1 where the data end first.
  int Read(int width) {
    int code = 0;
    for (int got = 0; got < width; ++got) {
      if (bit_ == block_end_) {
        const size_t at = static_cast<size_t>(bit_ >> 3);
        if (at >= size_ || data_[at] == 0 || at + 1 + data_[at] > size_) return -1;
        block_ = at;
        block_end_ = 8 * (at + 1 + data_[at]);
        bit_ += 8;
      }
      code |= (data_[bit_ >> 3] >> (bit_ & 7) & 1) << got;
      ++bit_;
    }
    return code;
  }
  size_t Block() const { return block_; }
  // The bits of the current sub-block read so far.
  int BitsUsed() const { return static_cast<int>(bit_ - 8 * (block_ + 1)); }
  bool AtBlockEnd() const { return bit_ == block_end_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t block_;
  uint64_t bit_;
  uint64_t block_end_;
};

// Whether the codes after a clear code at `cursor` read as plain data for `codes` codes:
// every one inside the table as it grows, the first a pixel, no clear or end code (the
// guesses are made in the middle of the data, far from its end). Each code read is taken
// from `budget`; none left reads as not plain.
bool PlainAfterClear(TCodeCursor cursor, int min_code_size, int codes, int& budget) {
  constexpr int kMaxCodes = TLZWDecoder::kMaxCodes;
  const int clear = 1 << min_code_size;
  int width = min_code_size + 1, next_free = clear + 2;
  for (int i = 0; i < codes; ++i) {
    if (--budget < 0) return false;
    const int code = cursor.Read(width);
    if (code < 0 || code == clear || code == clear + 1) return false;
    if (i == 0) {
      if (code >= clear) return false;
      continue;
    }
    if (code > next_free) return false;
    if (next_free < kMaxCodes && ++next_free == 1 << width && width < 12) ++width;
  }
  return true;
}

// Guesses where a clear code ends at or after byte `from` of the run: a bit where the
// clear code's value stands at one of the widths a code can have, followed by a few hundred
// codes that read as plain data. A guess is only a guess (the bits of other codes can look
// the same, if seldom); the first part's decoder confirms it by meeting that clear code.
// Clear codes that end a sub-block are passed over: the first part's decoder reads the next
// sub-block before reading such a code, so it could not tell it from the next one. False
// when none turns up within `search` bytes, or once the codes read after candidates reach
// a bound (data made of such candidates must not cost more than a few milliseconds).
bool GuessClear(const TSubBlocks& run, int min_code_size, size_t from, size_t search,
                TSplit& split) {
  const uint8_t* data = run.bytes.get();
  const int clear = 1 << min_code_size;
  const uint32_t narrow = (2u << min_code_size) - 1;  // the bits of the narrowest code
  int budget = 1 << 16;
  // The sub-block holding byte `from`.
  size_t block = 0;
  for (;;) {
    if (block >= run.size || data[block] == 0) return false;
    const size_t end = block + 1 + data[block];
    if (end > run.size) return false;
    if (end > from) break;
    block = end;
  }
  for (const size_t last = from + search; block < last;) {
    const size_t end = block + 1 + data[block];
    for (uint64_t bit = 8 * (block + 1); bit < 8 * end; ++bit) {
      // The clear code at the narrowest width first: its low bits are the same at all. Inside
      // the sub-block they are read with one load.
      if (bit + 32 <= 8 * end) {
        uint32_t word;
        std::memcpy(&word, data + (bit >> 3), sizeof word);
        if ((word >> (bit & 7) & narrow) != static_cast<uint32_t>(clear)) continue;
      } else if (TCodeCursor(run, block, bit).Read(min_code_size + 1) != clear) {
        continue;
      }
      if (budget <= 0) return false;
      for (int width = min_code_size + 1; width <= 12; ++width) {
        TCodeCursor cursor(run, block, bit);
        if (cursor.Read(width) != clear || cursor.AtBlockEnd()) continue;
        if (PlainAfterClear(cursor, min_code_size, 512, budget)) {
          split.block = cursor.Block();
          split.bits_used = cursor.BitsUsed();
          return true;
        }
      }
    }
    if (end >= run.size || data[end] == 0 || end + 1 + data[end] > run.size) return false;
    block = end;
  }
  return false;
}

}  // namespace

TPartsDecoded DecodeInTwoParts(TStream& stream, int min_code_size, uint8_t* raster, size_t count,
                               uint8_t fill, const TLZWDecoder::TWarn& warn) {
  if (count < kSplitDecodePixels) return TPartsDecoded::kNone;
  // Both parts read one copy of the data, at most a byte and a half a pixel: pictures take
  // less (dithered photos about a byte, noise of 256 colours a little more), and data that
  // take more, hostile ones, are left to one decoder, which reads them as they come.
  const int64_t start = stream.Position();
  TSubBlocks run;
  if (!ReadRun(stream, count + count / 2, run)) return TPartsDecoded::kNone;
  const uint8_t* data = run.bytes.get();

  // Whatever happens below, the stream is left where the decoder that read the data last
  // stopped reading: this thread's, unless the second part is taken.
  TByteView first_bytes(data, run.size), second_bytes(data, run.size);
  struct TLeaveStream {
    TStream& stream;
    int64_t start;
    TByteView* reader;
    ~TLeaveStream() { stream.SetPosition(start + reader->Position()); }
  } leave{stream, start, &first_bytes};

  TGIFSubBlockReader first_blocks(first_bytes);
  auto first = std::make_unique<TLZWDecoder>(first_blocks, min_code_size, warn);
  // This thread's decoder reads to the end, from pixel `from` on (unless its data have
  // ended).
  auto first_to_end = [&](size_t from) {
    if (!first->Ended()) first->DecodeSpan(raster, from, count, fill);
    first->FinishData();
    return TPartsDecoded::kOne;
  };

  // The second part starts at a clear code guessed in the middle of the data, and goes into
  // a buffer of its own: which pixel it starts on is known only when this thread's decoder
  // meets that clear code.
  TSplit split;
  TPixelMemory second_pixels;
  if (GuessClear(run, min_code_size, run.size / 2, size_t{1} << 15, split)) {
    try {
      second_pixels = AllocateZeroedPixelMemory(count);
    } catch (const EOutOfMemory&) {
    }
  }
  if (!second_pixels) return first_to_end(0);
  const uint8_t* block = data + split.block;
  second_bytes.SetPosition(static_cast<int64_t>(split.block) + 1 + block[0]);
  TGIFSubBlockReader second_blocks(second_bytes);
  // Its warnings wait: they are the one decoder's only if its part is taken.
  std::vector<const char*> second_warnings;
  auto second = std::make_unique<TLZWDecoder>(
      second_blocks, min_code_size,
      [&](const char* message) { second_warnings.push_back(message); });
  second->StartInside(block + 1, block[0], split.bits_used);
  size_t second_end = 0;
  bool second_done = false;
  std::thread other;
  try {
    other = std::thread([&] {
      try {
        second_end = second->DecodeSpan(second_pixels.get(), 0, count, fill);
        second->FinishData();
        second_done = true;
      } catch (...) {
        // Taken by this thread's decoder if it gets there.
      }
    });
    first->StopAtClear(split.block, split.bits_used);
  } catch (...) {
    // No thread: this one decodes every pixel.
  }
  // Joined before anything it uses goes, an error of this thread's decoder included.
  struct TJoin {
    std::thread& thread;
    void Now() {
      if (thread.joinable()) thread.join();
    }
    ~TJoin() { Now(); }
  } join{other};
  const size_t first_end = first->DecodeSpan(raster, 0, count, fill);
  join.Now();
  // The guess was not a code of the data, or the data end before it.
  if (!first->StoppedAtClear()) return first_to_end(first_end);
  // The second part is the one decoder's where it ended inside the frame, or with an end code
  // right at its last pixel (one decoder reads that code after the frame's pixels). Past
  // that, the pixels and messages would be codes one decoder never reads.
  const size_t rest = count - first_end;
  if (second_done && second->Ended() &&
      (second_end < rest || (second_end == rest && second->EndCodeSeen()))) {
    std::memcpy(raster + first_end, second_pixels.get(), second_end);
    leave.reader = &second_bytes;
    for (const char* message : second_warnings) warn(message);
    return TPartsDecoded::kTwo;
  }
  return first_to_end(first_end);
}

}  // namespace kestrune
