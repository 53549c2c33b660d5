// In-memory data source and destination for libjpeg.
//
// The source reads a byte range that stays owned by the caller. When the data ends before
// the library is done, it supplies a fake end-of-image marker (and a warning, which our error
// manager drops), so a file cut short decodes with the missing part filled in by the library.
//
// The destination collects the compressed bytes in one growing buffer, sized up front from an
// estimate so that a typical picture needs no copy; untouched capacity costs no memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include <jpeglib.h>

#include "platform/PixelMemory.h"

namespace kestrune {

struct TJpegMemorySource {
  jpeg_source_mgr pub;  // first member: libjpeg sees a plain jpeg_source_mgr
  const uint8_t* data = nullptr;
  size_t size = 0;
};

// Points cinfo.src at `source`, reading data[0 .. size).
void UseJpegMemorySource(jpeg_decompress_struct& cinfo, TJpegMemorySource& source,
                         const uint8_t* data, size_t size);

struct TJpegMemoryDestination {
  jpeg_destination_mgr pub;  // first member: libjpeg sees a plain jpeg_destination_mgr
  TPixelMemory buffer;
  size_t capacity = 0;
  size_t size = 0;  // bytes written, valid after jpeg_finish_compress
};

// Points cinfo.dest at `destination`, with room for `initial_capacity` bytes to start with.
void UseJpegMemoryDestination(jpeg_compress_struct& cinfo, TJpegMemoryDestination& destination,
                              size_t initial_capacity);

}  // namespace kestrune
