// SPDX-License-Identifier: MIT
#include "gif/GIFLZWDecoder.h"

#include <algorithm>
#include <cstring>

#include "gif/GIFException.h"
#include "gif/GIFMessages.h"

namespace kestrune {

TLZWDecoder::TLZWDecoder(TGIFSubBlockReader& blocks, int min_code_size, TWarn warn)
    : blocks_(blocks),
      warn_(std::move(warn)),
      clear_code_(1 << min_code_size),
      end_code_(clear_code_ + 1),
      min_code_size_(min_code_size) {
  for (int i = 0; i < clear_code_; ++i) {
    prefix_[i] = 0;
    suffix_[i] = static_cast<uint8_t>(i);
  }
  std::fill(prefix_ + clear_code_, prefix_ + kMaxCodes, uint16_t{0});
  std::fill(suffix_ + clear_code_, suffix_ + kMaxCodes, uint8_t{0});
}

// Leaves the table as the constructor made it. Only entries below the next free code have
// been written since then, so only those are cleared: some encoders send a clear code every
// few hundred pixels.
void TLZWDecoder::ResetTable() {
  const int written = std::max(next_free_code_, clear_code_);
  std::fill(prefix_ + clear_code_, prefix_ + written, uint16_t{0});
  std::fill(suffix_ + clear_code_, suffix_ + written, uint8_t{0});
  code_width_ = min_code_size_ + 1;
  width_limit_ = 2 * clear_code_;
  next_free_code_ = clear_code_ + 2;
  stack_top_ = 0;
}

// Brings at least `width` unread bits into the buffer, one sub-block at a time. The last two
// valid bytes are carried to the front so that a code straddling two sub-blocks comes out
// whole. Returns false when the data ended where a sub-block length was due.
bool TLZWDecoder::Refill(int width) {
  do {
    bit_buffer_[0] = bit_buffer_[buffer_fill_ - 2];
    bit_buffer_[1] = bit_buffer_[buffer_fill_ - 1];
    size_t count = 0;
    const int length = blocks_.Next(bit_buffer_ + 2, count);
    if (length < 0) return false;
    if (length == 0)
      terminator_seen_ = true;
    else if (count < static_cast<size_t>(length))
      Warn(gif::kPrematureEndText);
    buffer_fill_ = static_cast<int>(count) + 2;
    bit_pos_ = bit_pos_ - bit_end_ + 16;
    bit_end_ = buffer_fill_ * 8;
    // Sub-blocks shorter than a code: keep reading until the code is whole.
  } while (!terminator_seen_ && bit_pos_ + width > bit_end_);
  return true;
}

int TLZWDecoder::FetchCode(int width) {
  if (clear_pending_) {
    clear_pending_ = false;
    return clear_code_;
  }
  // A refill happens as soon as a code would reach the last valid bit.
  if (bit_pos_ + width >= bit_end_) {
    if (terminator_seen_) {
      if (bit_pos_ >= bit_end_) Warn(gif::kBitBufferUnderrunText);
      return -1;
    }
    if (!Refill(width)) return -1;
  }
  uint32_t bits;
  std::memcpy(&bits, bit_buffer_ + (bit_pos_ >> 3), sizeof bits);
  const int code = static_cast<int>((bits >> (bit_pos_ & 7)) & ((1u << width) - 1));
  bit_pos_ += width;
  return code;
}

int TLZWDecoder::ExpandFetched(int code) {
  if (code < 0) return code;
  if (code == clear_code_) {
    ResetTable();
    do code = FetchCode(code_width_);
    while (code == clear_code_);
    first_suffix_ = code;
    previous_code_ = code;
    return code;  // handed out as is, whatever it is
  }
  if (code == end_code_) {
    if (!terminator_seen_) blocks_.SkipRest();
    // The rest of the data is consumed: nothing after this may read the stream again.
    terminator_seen_ = true;
    end_seen_ = true;
    return -2;
  }
  const int incoming = code;
  if (code >= next_free_code_) {
    // A string not yet in the table: the previous string and its own first pixel.
    stack_[stack_top_++] = static_cast<uint8_t>(first_suffix_);
    code = previous_code_ & (kMaxCodes - 1);
  }
  int links = 0;
  while (code >= clear_code_) {
    stack_[stack_top_++] = suffix_[code];
    if (prefix_[code] == code || links == kMaxCodes) RaiseGifError(gif::kCircularTableText);
    ++links;
    code = prefix_[code];
  }
  first_suffix_ = suffix_[code];
  stack_[stack_top_++] = static_cast<uint8_t>(first_suffix_);
  if (next_free_code_ < kMaxCodes) {
    prefix_[next_free_code_] = static_cast<uint16_t>(previous_code_ & (kMaxCodes - 1));
    suffix_[next_free_code_] = static_cast<uint8_t>(first_suffix_);
    ++next_free_code_;
    if (next_free_code_ >= width_limit_ && width_limit_ < kMaxCodes) {
      width_limit_ *= 2;
      ++code_width_;
    }
  }
  previous_code_ = incoming;
  return stack_[--stack_top_];
}

namespace {

// Copies the run of `length` pixels at `from` to `to`, where the run ends at or before `to`.
// Runs are short (a few pixels), so where eight bytes past the run's end are still inside
// the raster they are moved eight at a time, the last word whole: up to seven pixels past
// the run are overwritten with whatever followed the run's source. They are the next
// pixels to decode, so the next code overwrites them; where the data end first, the
// decoder puts the fill value back (DecodeLinear). Keeping them as they were instead would
// mean reading them back right after the previous code's stores, which the processor
// cannot forward from its store buffer: a stall on nearly every code.
inline void CopyRun(uint8_t* out, size_t from, size_t to, size_t length, size_t count) {
  if (to + length + 8 > count) {
    std::memcpy(out + to, out + from, length);
    return;
  }
  const uint8_t* src = out + from;
  uint8_t* dst = out + to;
  // `to - from` is at least `length`: the words read hold the run's pixels first, and any
  // byte read that this copy wrote already lies past the run.
  for (size_t done = 0; done < length; done += 8) std::memcpy(dst + done, src + done, 8);
}

}  // namespace

// Decodes `count` pixels into consecutive bytes. Codes whose string is a known run of pixels
// already written are copied from that run; all other codes (clear, end, codes outside the
// table, entries built from such codes, strings longer than the pixels left) go through
// ExpandFetched, so the outcome is the same as expanding every code through the table.
//
// The copying codes are the bulk of any frame. They are handled in an inner loop that keeps
// the decoder's state in locals (the pixel stores could otherwise alias every member and
// force reloads after each one) and writes it back before any other code is expanded.
//
// Copies may leave up to seven bytes past `pos` overwritten (CopyRun); every other write
// lands below `pos`. So when the data end early, putting `fill` back into the eight bytes
// from `pos` restores every pixel not reached.
void TLZWDecoder::DecodeLinear(uint8_t* out, size_t count, uint8_t fill) {
  size_t pos = 0;
  struct TRestoreFill {
    uint8_t* out;
    const size_t& pos;
    size_t count;
    uint8_t fill;
    ~TRestoreFill() {
      if (pos < count) std::memset(out + pos, fill, std::min<size_t>(8, count - pos));
    }
  } restore{out, pos, count, fill};
  // The run of the code handed out last, when its table chain spells that run.
  size_t previous_start = 0;
  size_t previous_length = 0;
  bool previous_known = false;
  while (pos < count) {
    if (stack_top_ > 0) {
      const size_t n = std::min(static_cast<size_t>(stack_top_), count - pos);
      for (size_t i = 0; i < n; ++i) out[pos + i] = stack_[stack_top_ - 1 - i];
      stack_top_ -= static_cast<int>(n);
      pos += n;
      previous_known = false;
      continue;
    }
    int code;
    if (clear_pending_) {
      code = FetchCode(code_width_);
    } else {
      int bit_pos = bit_pos_, bit_end = bit_end_, width = code_width_;
      int next_free = next_free_code_, width_limit = width_limit_, previous_code = previous_code_;
      int first_suffix = first_suffix_;
      const int clear = clear_code_, end = end_code_;
      for (;;) {
        if (bit_pos + width < bit_end) {
          uint32_t bits;
          std::memcpy(&bits, bit_buffer_ + (bit_pos >> 3), sizeof bits);
          code = static_cast<int>((bits >> (bit_pos & 7)) & ((1u << width) - 1));
          bit_pos += width;
        } else {
          // Refill, or the end of the data: FetchCode knows both.
          bit_pos_ = bit_pos;
          code = FetchCode(width);
          bit_pos = bit_pos_;
          bit_end = bit_end_;
          if (code < 0) break;
        }
        const size_t left = count - pos;
        size_t length;
        // One test for pixel codes and table entries alike: known, in the table, and not
        // longer than the pixels left (a length of 0 wraps round and fails).
        if (const TRun run = runs_[code];
            code < next_free && static_cast<size_t>(run.length) - 1 < left) {
          length = run.length;
          CopyRun(out, run.start, pos, length, count);
          // A pixel code's run moves to its latest occurrence, which is in the cache; other
          // codes write a slot nothing reads, so that no branch tells the two apart.
          runs_[code < clear ? code : kMaxCodes] = TRun{static_cast<uint32_t>(pos), 1};
        } else if (code > end && code == next_free && previous_known && previous_length < left) {
          // The previous string followed by its own first pixel; that string ends at `pos`.
          CopyRun(out, previous_start, pos, previous_length, count);
          out[pos + previous_length] = out[previous_start];
          length = previous_length + 1;
        } else {
          break;
        }
        first_suffix = out[pos];
        if (next_free < kMaxCodes) {
          prefix_[next_free] = static_cast<uint16_t>(previous_code & (kMaxCodes - 1));
          suffix_[next_free] = static_cast<uint8_t>(first_suffix);
          runs_[next_free] = previous_known ? TRun{static_cast<uint32_t>(previous_start),
                                                   static_cast<uint32_t>(previous_length + 1)}
                                            : TRun{0, 0};
          ++next_free;
          if (next_free >= width_limit && width_limit < kMaxCodes) {
            width_limit *= 2;
            ++width;
          }
        }
        previous_code = code;
        previous_start = pos;
        previous_length = length;
        previous_known = true;
        pos += length;
        if (pos >= count) break;
      }
      bit_pos_ = bit_pos;
      code_width_ = width;
      next_free_code_ = next_free;
      width_limit_ = width_limit;
      previous_code_ = previous_code;
      first_suffix_ = first_suffix;
      if (pos >= count) return;
    }
    // A code the loop above does not copy: expanded through the table.
    const int free_before = next_free_code_;
    const int value = ExpandFetched(code);
    if (value < 0) return;
    // The entry just made is the previous string and this one's first pixel, at `pos`.
    if (code != clear_code_ && next_free_code_ > free_before)
      runs_[free_before] = previous_known ? TRun{static_cast<uint32_t>(previous_start),
                                                 static_cast<uint32_t>(previous_length + 1)}
                                          : TRun{0, 0};
    out[pos] = static_cast<uint8_t>(value);
    // A pixel code spells its pixel; so does the code after a clear, handed out as is, when
    // it is one. That pixel is the code's run from now on.
    const int single = code == clear_code_ ? value : code;
    previous_known =
        single < clear_code_ && stack_top_ == 0 && (code != clear_code_ || previous_code_ == value);
    if (previous_known) runs_[single] = TRun{static_cast<uint32_t>(pos), 1};
    previous_start = pos;
    previous_length = 1;
    ++pos;
  }
}

void TLZWDecoder::Decode(uint8_t* raster, int width, int height, bool interlaced, uint8_t fill) {
  if (!interlaced) {
    DecodeLinear(raster, static_cast<size_t>(width) * static_cast<size_t>(height), fill);
  } else {
    DecodeRows(raster, width, height);
  }
  FinishData();
}

// Decodes an interlaced frame, placing rows in the four-pass order.
void TLZWDecoder::DecodeRows(uint8_t* raster, int width, int height) {
  int row = 0, pass = 0, step = 8;
  bool ended = false;
  for (int rows_done = 0; rows_done < height && !ended; ++rows_done) {
    uint8_t* out = raster + static_cast<size_t>(row) * static_cast<size_t>(width);
    int left = width;
    while (left > 0) {
      if (stack_top_ == 0) {
        const int value = ExpandCode();
        if (value < 0) {
          ended = true;
          break;
        }
        *out++ = static_cast<uint8_t>(value);
        --left;
        continue;
      }
      const int n = std::min(stack_top_, left);
      for (int i = 0; i < n; ++i) out[i] = stack_[stack_top_ - 1 - i];
      stack_top_ -= n;
      out += n;
      left -= n;
    }
    row += step;
    while (row >= height) {
      if (pass > 0) step /= 2;
      ++pass;
      row = step / 2;
      if (step == 0) break;  // all four passes done
    }
  }
}

void TLZWDecoder::FinishData() {
  // One more request: with exactly the frame's pixels in the data it meets the end code,
  // which consumes the data up to the block terminator. After an end code there is
  // nothing left to read.
  if (!end_seen_) {
    if (stack_top_ > 0)
      --stack_top_;
    else
      ExpandCode();
  }
  // Codes beyond the frame's pixels: skip them, so the next block is read where it starts.
  if (!terminator_seen_) {
    blocks_.SkipRest();
    terminator_seen_ = true;
  }
}

}  // namespace kestrune
