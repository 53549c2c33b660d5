// Owners of libjpeg's compress and decompress objects. Each wraps the library calls the
// adapter makes so that a fatal library error comes out as EJPEG, and destroys the library
// object (releasing all its working memory) when it goes, on the normal path and on errors.
#pragma once

#include <cstddef>
#include <cstdint>

#include "formats/JpegErrorManager.h"
#include "formats/JpegMemoryManagers.h"

namespace kestrune {

class TJpegDecompressor {
 public:
  // Creates the decompressor over data[0 .. size) and reads the header (an image is
  // required). The data must outlive the object.
  TJpegDecompressor(const uint8_t* data, size_t size);
  ~TJpegDecompressor();
  TJpegDecompressor(const TJpegDecompressor&) = delete;
  TJpegDecompressor& operator=(const TJpegDecompressor&) = delete;

  jpeg_decompress_struct& Info() { return cinfo_; }
  void Start();
  // Reads up to `count` rows; never returns 0 while rows remain (raises EJPEG instead).
  int ReadRows(uint8_t** rows, int count);
  void Finish();

 private:
  TJpegErrorManager errors_;
  TJpegMemorySource source_;
  jpeg_decompress_struct cinfo_;
};

class TJpegCompressor {
 public:
  // Creates the compressor writing into memory, room for `expected_size` bytes at first.
  explicit TJpegCompressor(size_t expected_size);
  ~TJpegCompressor();
  TJpegCompressor(const TJpegCompressor&) = delete;
  TJpegCompressor& operator=(const TJpegCompressor&) = delete;

  jpeg_compress_struct& Info() { return cinfo_; }
  TJpegErrorManager& Errors() { return errors_; }
  void WriteRows(uint8_t** rows, int count);
  void Finish();
  // The compressed bytes, after Finish.
  TJpegMemoryDestination& Destination() { return destination_; }

 private:
  TJpegErrorManager errors_;
  TJpegMemoryDestination destination_;
  jpeg_compress_struct cinfo_;
};

}  // namespace kestrune
