// SPDX-License-Identifier: MIT
#include "formats/jpeg/JpegLibrary.h"

#include <cstring>
#include <utility>

#include <jerror.h>

#include "picture/PixelLimits.h"

namespace kestrune {

// Called by the library before each step of its input: counts every scan once, when it
// starts, with the blocks of its components.
void TJpegDecompressor::CountScans(j_common_ptr common) {
  auto* cinfo = reinterpret_cast<j_decompress_ptr>(common);
  auto* budget = reinterpret_cast<TScanBudget*>(cinfo->progress);
  if (cinfo->input_scan_number == budget->scan) return;
  budget->scan = cinfo->input_scan_number;
  for (int i = 0; i < cinfo->comps_in_scan; ++i) {
    const jpeg_component_info* c = cinfo->cur_comp_info[i];
    budget->blocks += uint64_t{c->width_in_blocks} * c->height_in_blocks *
                      (cinfo->arith_code ? kJpegArithmeticBlockCost : 1);
  }
  if (budget->scan > kJpegMaxScans || budget->blocks > kJpegMaxScanBlocks) {
    ERREXIT1(cinfo, JERR_BAD_SCAN_SCRIPT, budget->scan);
  }
}

namespace {

uint64_t RoundUp(uint64_t value, int multiple) {
  const uint64_t m = multiple > 0 ? static_cast<uint64_t>(multiple) : 1;
  return (value + m - 1) / m * m;
}

}  // namespace

TJpegDecompressor::TJpegDecompressor(const uint8_t* data, size_t size, TJpegMetadata* metadata)
    : data_bytes_(size) {
  Create(metadata);
  UseJpegMemorySource(cinfo_, source_, data, size);
  ReadHeader();
}

TJpegDecompressor::TJpegDecompressor(TStream& stream, TJpegMetadata* metadata) {
  const int64_t left = stream.Size() - stream.Position();
  data_bytes_ = left > 0 ? static_cast<uint64_t>(left) : 0;
  Create(metadata);
  try {
    UseJpegStreamSource(cinfo_, stream_source_, stream);
  } catch (...) {
    jpeg_destroy_decompress(&cinfo_);  // the destructor does not run for a failed constructor
    throw;
  }
  ReadHeader();
}

void TJpegDecompressor::Create(TJpegMetadata* metadata) {
  // A zeroed object is safe to destroy even if creation fails half-way.
  std::memset(&cinfo_, 0, sizeof cinfo_);
  cinfo_.err = InitJpegErrorManager(errors_);
  try {
    JpegGuarded(errors_, [&] { jpeg_create_decompress(&cinfo_); });
  } catch (...) {
    jpeg_destroy_decompress(&cinfo_);
    throw;
  }
  if (metadata) GatherJpegMetadata(cinfo_, *metadata);
  budget_ = TScanBudget{};
  budget_.pub.progress_monitor = CountScans;
  cinfo_.progress = &budget_.pub;
}

void TJpegDecompressor::ReadHeader() {
  try {
    JpegGuarded(errors_, [&] { jpeg_read_header(&cinfo_, TRUE); });
  } catch (...) {
    jpeg_destroy_decompress(&cinfo_);  // the destructor does not run for a failed constructor
    throw;
  }
}

TJpegDecompressor::TFrameCost TJpegDecompressor::FrameCost() const {
  TFrameCost cost;
  for (int i = 0; i < cinfo_.num_components; ++i) {
    const jpeg_component_info& c = cinfo_.comp_info[i];
    cost.blocks += uint64_t{c.width_in_blocks} * c.height_in_blocks;
    // The library keeps whole rows of MCUs.
    cost.coefficient_bytes += RoundUp(c.width_in_blocks, c.h_samp_factor) *
                              RoundUp(c.height_in_blocks, c.v_samp_factor) * sizeof(JBLOCK);
  }
  return cost;
}

void TJpegDecompressor::CheckFrame() const {
  CheckPixelCount(cinfo_.image_width, cinfo_.image_height);
  // Huffman-coded data spends at least one bit on every block it describes (the shortest
  // code of a first DC or sequential scan), so the data must hold blocks / 8 bytes for a
  // picture to be there at all. Arithmetic coding can describe a flat block in far less than
  // a bit, so it is judged by memory alone. A megapixel's worth of blocks is always allowed.
  if (!cinfo_.arith_code &&
      !DataCanHold(FrameCost().blocks, data_bytes_, 8, kSlackPixels / DCTSIZE2))
    throw EJPEG(JERR_INPUT_EOF);
}

void TJpegDecompressor::CheckCost() {
  CheckFrame();
  JpegGuarded(errors_, [&] { jpeg_calc_output_dimensions(&cinfo_); });

  // Files of several scans (progressive, or components in scans of their own) are decoded
  // through coefficients of the whole picture; two-pass colour quantization keeps the whole
  // decoded picture as well.
  uint64_t working = 0;
  if (cinfo_.progressive_mode || cinfo_.comps_in_scan < cinfo_.num_components)
    working += FrameCost().coefficient_bytes;
  if (cinfo_.quantize_colors && cinfo_.two_pass_quantize && cinfo_.out_color_components == 3)
    working += uint64_t{cinfo_.output_width} * cinfo_.output_height * 3;
  if (!WorkingMemoryAllowed(working, cinfo_.image_width, cinfo_.image_height)) RaiseOutOfMemory();
}

TJpegDecompressor::~TJpegDecompressor() {
  jpeg_destroy_decompress(&cinfo_);
}

void TJpegDecompressor::Start() {
  CheckCost();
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

std::vector<std::string> TJpegDecompressor::TakeWarnings() {
  return std::exchange(errors_.warnings, {});
}

TJpegCompressor::TJpegCompressor() {
  std::memset(&cinfo_, 0, sizeof cinfo_);
  cinfo_.err = InitJpegErrorManager(errors_);
  try {
    JpegGuarded(errors_, [&] { jpeg_create_compress(&cinfo_); });
  } catch (...) {
    jpeg_destroy_compress(&cinfo_);  // the destructor does not run for a failed constructor
    throw;
  }
}

// Once the constructor they delegate to has run, a throw runs the destructor.
TJpegCompressor::TJpegCompressor(size_t expected_size) : TJpegCompressor() {
  UseJpegMemoryDestination(cinfo_, destination_, expected_size);
}

TJpegCompressor::TJpegCompressor(TStream& stream) : TJpegCompressor() {
  UseJpegStreamDestination(cinfo_, stream_destination_, stream);
}

TJpegCompressor::~TJpegCompressor() {
  jpeg_destroy_compress(&cinfo_);
}

void TJpegCompressor::WriteRows(uint8_t** rows, int count) {
  Guarded([&] { jpeg_write_scanlines(&cinfo_, rows, static_cast<JDIMENSION>(count)); });
}

void TJpegCompressor::Finish() {
  Guarded([&] { jpeg_finish_compress(&cinfo_); });
}

}  // namespace kestrune
