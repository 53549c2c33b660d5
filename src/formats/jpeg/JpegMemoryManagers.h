// SPDX-License-Identifier: MIT
// Data sources and destinations for libjpeg.
//
// The memory source reads a byte range that stays owned by the caller; the stream source
// reads a stream a buffer at a time from its position on, and skips what the library skips
// by seeking, so reading the header of a large file touches only its first bytes. When the
// data ends before the library is done, either source supplies a fake end-of-image marker
// (and the library's "Premature end of JPEG file" warning), so a file cut short decodes with
// the missing part filled in by the library. A stream that fails to read raises the
// library's JERR_FILE_READ.
//
// The memory destination collects the compressed bytes in one growing buffer, sized up front
// from an estimate so that a typical picture needs no copy; untouched capacity costs no
// memory. The stream destination writes them to a stream a buffer at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>

#include <jpeglib.h>

#include "platform/PixelMemory.h"
#include "platform/Streams.h"

namespace kestrune {

struct TJpegMemorySource {
  jpeg_source_mgr pub;  // first member: libjpeg sees a plain jpeg_source_mgr
  const uint8_t* data = nullptr;
  size_t size = 0;
};

// Points cinfo.src at `source`, reading data[0 .. size).
void UseJpegMemorySource(jpeg_decompress_struct& cinfo, TJpegMemorySource& source,
                         const uint8_t* data, size_t size);

struct TJpegStreamSource {
  jpeg_source_mgr pub;  // first member: libjpeg sees a plain jpeg_source_mgr
  TStream* stream = nullptr;
  TPixelMemory buffer;
};

// Points cinfo.src at `source`, reading `stream` from its position on. The stream must
// outlive the decompressor.
void UseJpegStreamSource(jpeg_decompress_struct& cinfo, TJpegStreamSource& source, TStream& stream);

struct TJpegMemoryDestination {
  jpeg_destination_mgr pub;  // first member: libjpeg sees a plain jpeg_destination_mgr
  TPixelMemory buffer;
  size_t capacity = 0;
  size_t size = 0;  // bytes written, valid after jpeg_finish_compress
};

// Points cinfo.dest at `destination`, with room for `initial_capacity` bytes to start with.
void UseJpegMemoryDestination(jpeg_compress_struct& cinfo, TJpegMemoryDestination& destination,
                              size_t initial_capacity);

struct TJpegStreamDestination {
  jpeg_destination_mgr pub;  // first member: libjpeg sees a plain jpeg_destination_mgr
  TStream* stream = nullptr;
  TPixelMemory buffer;
  // What the stream raised: the library is stopped with JERR_FILE_WRITE, and the caller
  // raises this instead of the library's error.
  std::exception_ptr failure;
};

// Points cinfo.dest at `destination`, writing to `stream` a buffer at a time, so that the
// compressed picture is never held whole. The stream must outlive the compressor.
void UseJpegStreamDestination(jpeg_compress_struct& cinfo, TJpegStreamDestination& destination,
                              TStream& stream);

}  // namespace kestrune
