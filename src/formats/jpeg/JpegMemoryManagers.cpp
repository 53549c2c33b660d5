// SPDX-License-Identifier: MIT
#include "formats/jpeg/JpegMemoryManagers.h"

#include <cstring>

#include <jerror.h>

namespace kestrune {

namespace {

// --- source ---------------------------------------------------------------------------

void InitSource(j_decompress_ptr) {}

// Called only when the data is used up: hand the library an end-of-image marker.
boolean FillInputBuffer(j_decompress_ptr cinfo) {
  static const JOCTET kFakeEoi[2] = {0xFF, JPEG_EOI};
  WARNMS(cinfo, JWRN_JPEG_EOF);
  cinfo->src->next_input_byte = kFakeEoi;
  cinfo->src->bytes_in_buffer = 2;
  return TRUE;
}

void SkipInputData(j_decompress_ptr cinfo, long count) {
  if (count <= 0) return;
  jpeg_source_mgr* src = cinfo->src;
  while (static_cast<size_t>(count) > src->bytes_in_buffer) {
    count -= static_cast<long>(src->bytes_in_buffer);
    FillInputBuffer(cinfo);  // never fails; the fake marker then ends the data
  }
  src->next_input_byte += count;
  src->bytes_in_buffer -= static_cast<size_t>(count);
}

void TermSource(j_decompress_ptr) {}

// --- stream source --------------------------------------------------------------------

constexpr size_t kStreamBufferSize = 64 * 1024;

TJpegStreamSource& StreamSourceOf(j_decompress_ptr cinfo) {
  return *reinterpret_cast<TJpegStreamSource*>(cinfo->src);
}

boolean FillFromStream(j_decompress_ptr cinfo) {
  TJpegStreamSource& source = StreamSourceOf(cinfo);
  size_t got = 0;
  bool failed = false;
  try {
    got = source.stream->Read(source.buffer.get(), kStreamBufferSize);
  } catch (...) {
    failed = true;  // leave the handler before the library's error long-jumps away
  }
  if (failed) ERREXIT(cinfo, JERR_FILE_READ);
  if (got == 0) return FillInputBuffer(cinfo);
  source.pub.next_input_byte = source.buffer.get();
  source.pub.bytes_in_buffer = got;
  return TRUE;
}

void SkipInStream(j_decompress_ptr cinfo, long count) {
  if (count <= 0) return;
  TJpegStreamSource& source = StreamSourceOf(cinfo);
  if (static_cast<size_t>(count) <= source.pub.bytes_in_buffer) {
    source.pub.next_input_byte += count;
    source.pub.bytes_in_buffer -= static_cast<size_t>(count);
    return;
  }
  const int64_t beyond = count - static_cast<int64_t>(source.pub.bytes_in_buffer);
  source.pub.bytes_in_buffer = 0;
  bool failed = false;
  try {
    source.stream->Seek(beyond, TSeekOrigin::soCurrent);  // past the end reads nothing
  } catch (...) {
    failed = true;
  }
  if (failed) ERREXIT(cinfo, JERR_FILE_READ);
}

// --- destination ----------------------------------------------------------------------

void InitDestination(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<TJpegMemoryDestination*>(cinfo->dest);
  dest->pub.next_output_byte = dest->buffer.get();
  dest->pub.free_in_buffer = dest->capacity;
}

uint8_t* TryAllocate(size_t size) noexcept {
  try {
    return AllocatePixelMemory(size).release();
  } catch (...) {
    return nullptr;
  }
}

// The buffer is full: double it. Allocation failure is reported as the library's own
// out-of-memory error; nothing with a destructor is alive when that long-jumps away.
boolean EmptyOutputBuffer(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<TJpegMemoryDestination*>(cinfo->dest);
  size_t used = dest->capacity;  // free_in_buffer is 0 when the library calls us
  size_t grown = used * 2;
  uint8_t* bigger = TryAllocate(grown);
  if (!bigger) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 10);
  std::memcpy(bigger, dest->buffer.get(), used);
  dest->buffer.reset(bigger);
  dest->capacity = grown;
  dest->pub.next_output_byte = bigger + used;
  dest->pub.free_in_buffer = grown - used;
  return TRUE;
}

void TermDestination(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<TJpegMemoryDestination*>(cinfo->dest);
  dest->size = dest->capacity - dest->pub.free_in_buffer;
}

}  // namespace

namespace {

// Points cinfo.src at a source manager reading with `fill` and `skip`, from `bytes` bytes at
// `next` on.
void UseSource(jpeg_decompress_struct& cinfo, jpeg_source_mgr& pub,
               boolean (*fill)(j_decompress_ptr), void (*skip)(j_decompress_ptr, long),
               const uint8_t* next, size_t bytes) {
  pub.init_source = InitSource;
  pub.fill_input_buffer = fill;
  pub.skip_input_data = skip;
  pub.resync_to_restart = jpeg_resync_to_restart;
  pub.term_source = TermSource;
  pub.next_input_byte = next;
  pub.bytes_in_buffer = bytes;
  cinfo.src = &pub;
}

}  // namespace

void UseJpegMemorySource(jpeg_decompress_struct& cinfo, TJpegMemorySource& source,
                         const uint8_t* data, size_t size) {
  source.data = data;
  source.size = size;
  UseSource(cinfo, source.pub, FillInputBuffer, SkipInputData, data, size);
}

void UseJpegStreamSource(jpeg_decompress_struct& cinfo, TJpegStreamSource& source,
                         TStream& stream) {
  source.stream = &stream;
  if (!source.buffer) source.buffer = AllocatePixelMemory(kStreamBufferSize);
  UseSource(cinfo, source.pub, FillFromStream, SkipInStream, nullptr, 0);
}

namespace {

// The stream destination's buffer: large enough that its writes cost little.
constexpr size_t kStreamBufferBytes = 256 * 1024;

void InitStreamDestination(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<TJpegStreamDestination*>(cinfo->dest);
  dest->pub.next_output_byte = dest->buffer.get();
  dest->pub.free_in_buffer = kStreamBufferBytes;
}

// Writes the buffer's first `bytes` to the stream. What the stream raises is kept, and the
// library stopped by its own error once the handler has ended (a long jump out of a handler
// would leave the exception behind).
void WriteStreamBuffer(j_compress_ptr cinfo, size_t bytes) {
  auto* dest = reinterpret_cast<TJpegStreamDestination*>(cinfo->dest);
  try {
    dest->stream->WriteBuffer(dest->buffer.get(), bytes);
  } catch (...) {
    dest->failure = std::current_exception();
  }
  if (dest->failure) ERREXIT(cinfo, JERR_FILE_WRITE);
}

boolean EmptyStreamBuffer(j_compress_ptr cinfo) {
  WriteStreamBuffer(cinfo, kStreamBufferBytes);  // free_in_buffer is 0 when the library calls
  InitStreamDestination(cinfo);
  return TRUE;
}

void TermStreamDestination(j_compress_ptr cinfo) {
  WriteStreamBuffer(cinfo, kStreamBufferBytes - cinfo->dest->free_in_buffer);
}

}  // namespace

void UseJpegStreamDestination(jpeg_compress_struct& cinfo, TJpegStreamDestination& destination,
                              TStream& stream) {
  destination.stream = &stream;
  destination.buffer = AllocatePixelMemory(kStreamBufferBytes);
  destination.failure = nullptr;
  destination.pub.init_destination = InitStreamDestination;
  destination.pub.empty_output_buffer = EmptyStreamBuffer;
  destination.pub.term_destination = TermStreamDestination;
  cinfo.dest = &destination.pub;
}

void UseJpegMemoryDestination(jpeg_compress_struct& cinfo, TJpegMemoryDestination& destination,
                              size_t initial_capacity) {
  if (initial_capacity < 4096) initial_capacity = 4096;
  destination.buffer = AllocatePixelMemory(initial_capacity);
  destination.capacity = initial_capacity;
  destination.size = 0;
  destination.pub.init_destination = InitDestination;
  destination.pub.empty_output_buffer = EmptyOutputBuffer;
  destination.pub.term_destination = TermDestination;
  cinfo.dest = &destination.pub;
}

}  // namespace kestrune
