#include "formats/JpegLibrary.h"

#include <cstring>

#include <jerror.h>

namespace kestrune {

TJpegDecompressor::TJpegDecompressor(const uint8_t* data, size_t size) {
  // A zeroed object is safe to destroy even if creation fails half-way.
  std::memset(&cinfo_, 0, sizeof cinfo_);
  cinfo_.err = InitJpegErrorManager(errors_);
  try {
    JpegGuarded(errors_, [&] { jpeg_create_decompress(&cinfo_); });
  } catch (...) {
    jpeg_destroy_decompress(&cinfo_);
    throw;
  }
  UseJpegMemorySource(cinfo_, source_, data, size);
  try {
    JpegGuarded(errors_, [&] { jpeg_read_header(&cinfo_, TRUE); });
  } catch (...) {
    jpeg_destroy_decompress(&cinfo_);  // the destructor does not run for a failed constructor
    throw;
  }
}

TJpegDecompressor::~TJpegDecompressor() {
  jpeg_destroy_decompress(&cinfo_);
}

void TJpegDecompressor::Start() {
  JpegGuarded(errors_, [&] { jpeg_start_decompress(&cinfo_); });
}

int TJpegDecompressor::ReadRows(uint8_t** rows, int count) {
  JDIMENSION read = 0;
  JpegGuarded(errors_, [&] {
    read = jpeg_read_scanlines(&cinfo_, rows, static_cast<JDIMENSION>(count));
    // With all data in memory the library always makes progress; if it ever did not, the
    // rows would stay unwritten, so that is an error rather than an endless loop.
    if (read == 0 && cinfo_.output_scanline < cinfo_.output_height)
      ERREXIT1(&cinfo_, JERR_BAD_STATE, cinfo_.global_state);
  });
  return static_cast<int>(read);
}

void TJpegDecompressor::Finish() {
  JpegGuarded(errors_, [&] { jpeg_finish_decompress(&cinfo_); });
}

TJpegCompressor::TJpegCompressor(size_t expected_size) {
  std::memset(&cinfo_, 0, sizeof cinfo_);
  cinfo_.err = InitJpegErrorManager(errors_);
  try {
    JpegGuarded(errors_, [&] { jpeg_create_compress(&cinfo_); });
    UseJpegMemoryDestination(cinfo_, destination_, expected_size);
  } catch (...) {
    jpeg_destroy_compress(&cinfo_);  // the destructor does not run for a failed constructor
    throw;
  }
}

TJpegCompressor::~TJpegCompressor() {
  jpeg_destroy_compress(&cinfo_);
}

void TJpegCompressor::WriteRows(uint8_t** rows, int count) {
  JpegGuarded(errors_,
              [&] { jpeg_write_scanlines(&cinfo_, rows, static_cast<JDIMENSION>(count)); });
}

void TJpegCompressor::Finish() {
  JpegGuarded(errors_, [&] { jpeg_finish_compress(&cinfo_); });
}

}  // namespace kestrune
