// SPDX-License-Identifier: MIT
#include "formats/png/PngImageData.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "formats/png/PngFilters.h"
#include "platform/Exceptions.h"
#include "platform/ThreadBudget.h"

namespace kestrune {

namespace {

// Filtered bytes a piece aims at: large enough that a thread's start and a piece's join
// (a few bytes, and a fresh start of string matching) cost next to nothing, small enough
// that two threads get many pieces of a photo and the pieces in flight stay small.
constexpr size_t kPieceBytes = size_t{1} << 20;
// The deflate window: what each piece takes as its dictionary from the data before it.
constexpr size_t kWindowBytes = size_t{1} << 15;
// Bytes of data per IDAT chunk.
constexpr size_t kIdatChunkBytes = 256 * 1024;

// One thread's tools: a raw deflate stream and the rows it filters.
class TPieceCompressor {
 public:
  TPieceCompressor(const TPngRows& rows, const TPngCompression& compression)
      : rows_(rows),
        filter_(rows.RowBytes, rows.BytesPerPixel, compression.Filters),
        current_(rows.RowBytes),
        previous_(rows.RowBytes) {
    // Raw deflate: the zlib header and checksum are written around the joined pieces.
    if (deflateInit2(&z_, compression.Level, Z_DEFLATED, -15, 9, compression.Strategy) != Z_OK)
      throw EOutOfMemory(kOutOfMemoryText);
    uses_window_ = compression.Strategy != Z_RLE && compression.Strategy != Z_HUFFMAN_ONLY;
  }
  ~TPieceCompressor() { deflateEnd(&z_); }
  TPieceCompressor(const TPieceCompressor&) = delete;
  TPieceCompressor& operator=(const TPieceCompressor&) = delete;

  // Compresses rows [first, last) into out[0, out_size); `last_piece` ends the deflate
  // stream. Returns the Adler-32 checksum of the piece's filtered bytes.
  uLong Compress(int first, int last, bool last_piece, std::vector<uint8_t>& out,
                 size_t& out_size) {
    const size_t filtered_row = rows_.RowBytes + 1;
    // The rows before the piece that fill the window are filtered again for the dictionary
    // of string matching (run-length and Huffman-only coding never look further back than
    // the piece itself).
    int start = first;
    if (uses_window_)
      start =
          std::max(0, first - static_cast<int>((kWindowBytes + filtered_row - 1) / filtered_row));
    filtered_.resize(static_cast<size_t>(last - start) * filtered_row);
    bool have_previous = start > 0;
    if (have_previous) rows_.Pack(start - 1, previous_.data());
    for (int y = start; y < last; ++y) {
      rows_.Pack(y, current_.data());
      std::memcpy(filtered_.data() + static_cast<size_t>(y - start) * filtered_row,
                  filter_.Filter(current_.data(), have_previous ? previous_.data() : nullptr),
                  filtered_row);
      std::swap(current_, previous_);
      have_previous = true;
    }
    const uint8_t* piece = filtered_.data() + static_cast<size_t>(first - start) * filtered_row;
    const size_t piece_size = static_cast<size_t>(last - first) * filtered_row;
    // libdeflate's checksums run several times faster than zlib's (same values).
    const uLong adler = libdeflate_adler32(1, piece, piece_size);
    deflateReset(&z_);
    if (piece != filtered_.data()) {
      const size_t window =
          std::min<size_t>(static_cast<size_t>(piece - filtered_.data()), kWindowBytes);
      deflateSetDictionary(&z_, piece - window, static_cast<uInt>(window));
    }
    const size_t bound = deflateBound(&z_, static_cast<uLong>(piece_size)) + 64;
    if (out.size() < bound) out.resize(bound);
    z_.next_in = const_cast<Bytef*>(piece);
    z_.avail_in = static_cast<uInt>(piece_size);
    z_.next_out = out.data();
    z_.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&z_, last_piece ? Z_FINISH : Z_SYNC_FLUSH);
    if (result != (last_piece ? Z_STREAM_END : Z_OK) || z_.avail_in != 0)
      throw EOutOfMemory(kOutOfMemoryText);
    out_size = out.size() - z_.avail_out;
    return adler;
  }

 private:
  const TPngRows& rows_;
  TPngRowFilter filter_;
  std::vector<uint8_t> current_, previous_, filtered_;
  z_stream z_ = {};
  bool uses_window_ = false;
};

// Pieces compressed by up to `threads` threads (the calling one included) and handed to
// `out` in order. At most two pieces per thread are held at once.
class TPieceRunner {
 public:
  TPieceRunner(const TPngRows& rows, const TPngCompression& compression, int rows_per_piece,
               int threads, const std::function<void(const uint8_t*, size_t)>& out)
      : rows_(rows),
        compression_(compression),
        rows_per_piece_(rows_per_piece),
        count_((rows.Height + rows_per_piece - 1) / rows_per_piece),
        window_(2 * threads),
        slots_(static_cast<size_t>(window_)),
        out_(out) {
    for (int i = 1; i < threads; ++i) {
      try {
        workers_.emplace_back([this] { Work(false); });
      } catch (const std::system_error&) {
        break;  // fewer threads compress the same pieces
      }
    }
  }

  ~TPieceRunner() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    for (std::thread& worker : workers_) worker.join();
  }

  // Compresses and hands out every piece; returns the whole stream's Adler-32 checksum.
  uLong Run() {
    Work(true);
    std::lock_guard<std::mutex> lock(mutex_);
    if (error_) std::rethrow_exception(error_);
    return adler_;
  }

 private:
  struct TSlot {
    std::vector<uint8_t> bytes;
    size_t size = 0;
    uLong adler = 0;
    size_t filtered = 0;
    bool done = false;
  };

  // A worker takes the next piece while it is within the window of pieces not yet handed
  // out; the calling thread (`writer`) also hands finished pieces out, in order.
  void Work(bool writer) {
    const TThreadAtWork at_work;
    std::optional<TPieceCompressor> compressor;
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop_ && !error_ && written_ < count_) {
      TSlot& next_out = slots_[static_cast<size_t>(written_ % window_)];
      if (writer && next_out.done) {
        const int index = written_;
        lock.unlock();
        try {
          out_(next_out.bytes.data(), next_out.size);
        } catch (...) {
          lock.lock();
          error_ = std::current_exception();
          break;
        }
        lock.lock();
        adler_ = index == 0 ? next_out.adler
                            : adler32_combine(adler_, next_out.adler,
                                              static_cast<z_off_t>(next_out.filtered));
        next_out.done = false;
        ++written_;
        changed_.notify_all();
        continue;
      }
      if (taken_ < count_ && taken_ < written_ + window_) {
        const int index = taken_++;
        TSlot& slot = slots_[static_cast<size_t>(index % window_)];
        lock.unlock();
        try {
          if (!compressor) compressor.emplace(rows_, compression_);
          const int first = index * rows_per_piece_;
          const int last = std::min(rows_.Height, first + rows_per_piece_);
          slot.adler =
              compressor->Compress(first, last, index + 1 == count_, slot.bytes, slot.size);
          slot.filtered = static_cast<size_t>(last - first) * (rows_.RowBytes + 1);
        } catch (...) {
          lock.lock();
          error_ = std::current_exception();
          break;
        }
        lock.lock();
        slot.done = true;
        changed_.notify_all();
        continue;
      }
      changed_.wait(lock);
    }
    changed_.notify_all();
  }

  const TPngRows& rows_;
  const TPngCompression& compression_;
  const int rows_per_piece_;
  const int count_;
  const int window_;
  std::vector<TSlot> slots_;
  const std::function<void(const uint8_t*, size_t)>& out_;
  std::mutex mutex_;
  std::condition_variable changed_;
  int taken_ = 0;
  int written_ = 0;
  bool stop_ = false;
  std::exception_ptr error_;
  uLong adler_ = 0;
  std::vector<std::thread> workers_;
};

}  // namespace

void DeflateImageData(const TPngRows& rows, const TPngCompression& compression,
                      const std::function<void(const uint8_t*, size_t)>& out, int threads) {
  const size_t filtered_row = rows.RowBytes + 1;
  const int rows_per_piece =
      static_cast<int>(std::clamp<size_t>(kPieceBytes / filtered_row, 1, size_t(rows.Height)));
  const int pieces = (rows.Height + rows_per_piece - 1) / rows_per_piece;
  // This thread and the helpers the thread budget can spare, one a piece at most.
  if (threads <= 0) threads = ThreadBudget();
  const THelperThreads helpers(std::min(threads, pieces) - 1);
  threads = 1 + helpers.Count();

  // The zlib header: deflate with a 32 KiB window, and the level as zlib itself marks it.
  const int level_flags = compression.Strategy >= Z_HUFFMAN_ONLY || compression.Level < 2 ? 0
                          : compression.Level < 6                                         ? 1
                          : compression.Level == 6                                        ? 2
                                                                                          : 3;
  unsigned header = 0x7800u | static_cast<unsigned>(level_flags) << 6;
  header += 31 - header % 31;
  const uint8_t zlib_header[2] = {static_cast<uint8_t>(header >> 8), static_cast<uint8_t>(header)};
  out(zlib_header, 2);

  uLong adler = 0;
  if (threads <= 1) {
    const TThreadAtWork at_work;
    TPieceCompressor compressor(rows, compression);
    std::vector<uint8_t> bytes;
    size_t size = 0;
    for (int first = 0, index = 0; first < rows.Height; first += rows_per_piece, ++index) {
      const int last = std::min(rows.Height, first + rows_per_piece);
      const uLong piece = compressor.Compress(first, last, last == rows.Height, bytes, size);
      adler = index == 0
                  ? piece
                  : adler32_combine(adler, piece,
                                    static_cast<z_off_t>(size_t(last - first) * filtered_row));
      out(bytes.data(), size);
    }
  } else {
    adler = TPieceRunner(rows, compression, rows_per_piece, threads, out).Run();
  }
  const uint8_t trailer[4] = {static_cast<uint8_t>(adler >> 24), static_cast<uint8_t>(adler >> 16),
                              static_cast<uint8_t>(adler >> 8), static_cast<uint8_t>(adler)};
  out(trailer, 4);
}

void WriteImageData(const TPngRows& rows, const TPngCompression& compression, TStream& stream,
                    int threads) {
  std::vector<uint8_t> chunk;
  chunk.reserve(kIdatChunkBytes + 12);
  auto flush = [&] {
    if (chunk.empty()) return;
    const size_t length = chunk.size();
    const uint8_t head[8] = {static_cast<uint8_t>(length >> 24),
                             static_cast<uint8_t>(length >> 16),
                             static_cast<uint8_t>(length >> 8),
                             static_cast<uint8_t>(length),
                             'I',
                             'D',
                             'A',
                             'T'};
    uint32_t crc = libdeflate_crc32(0, head + 4, 4);
    crc = libdeflate_crc32(crc, chunk.data(), length);
    const uint8_t tail[4] = {static_cast<uint8_t>(crc >> 24), static_cast<uint8_t>(crc >> 16),
                             static_cast<uint8_t>(crc >> 8), static_cast<uint8_t>(crc)};
    stream.WriteBuffer(head, sizeof head);
    stream.WriteBuffer(chunk.data(), length);
    stream.WriteBuffer(tail, sizeof tail);
    chunk.clear();
  };
  DeflateImageData(
      rows, compression,
      [&](const uint8_t* data, size_t size) {
        while (size > 0) {
          const size_t take = std::min(size, kIdatChunkBytes - chunk.size());
          chunk.insert(chunk.end(), data, data + take);
          data += take;
          size -= take;
          if (chunk.size() == kIdatChunkBytes) flush();
        }
      },
      threads);
  flush();
}

}  // namespace kestrune
