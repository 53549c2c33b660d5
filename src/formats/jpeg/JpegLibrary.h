// SPDX-License-Identifier: MIT
// Owners of libjpeg's compress and decompress objects. Each wraps the library calls the
// adapter makes so that a fatal library error comes out as EJPEG, and destroys the library
// object (releasing all its working memory) when it goes, on the normal path and on errors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "formats/jpeg/JpegErrorManager.h"
#include "formats/jpeg/JpegMemoryManagers.h"
#include "formats/jpeg/JpegMetadata.h"
#include "platform/Streams.h"

namespace kestrune {

// What the scans of a file may cost before decoding stops with EJPEG (JERR_BAD_SCAN_SCRIPT).
// Every scan is a pass over the blocks of its components, data or not. Real files have a
// dozen scans or so, which go through 10 to 20 million blocks for a 100-megapixel photo.
// libjpeg-turbo's own tools stop at 500 scans; the blocks all scans go through together are
// bounded as well (20 to 60 passes over all the blocks of a picture at the pixel cap), so
// that 500 empty scans over such a picture cannot cost a minute. An arithmetic-coded block costs
// about four times a Huffman-coded one.
inline constexpr int kJpegMaxScans = 500;
inline constexpr uint64_t kJpegMaxScanBlocks = uint64_t{1} << 27;
inline constexpr uint64_t kJpegArithmeticBlockCost = 4;

class TJpegDecompressor {
 public:
  // Creates the decompressor over data[0 .. size) and reads the header (an image is
  // required), gathering into `metadata` what it asks for. The data must outlive the object.
  TJpegDecompressor(const uint8_t* data, size_t size, TJpegMetadata* metadata = nullptr);
  // The same over the stream, from its position to its end, read a buffer at a time. The
  // stream must outlive the object.
  explicit TJpegDecompressor(TStream& stream, TJpegMetadata* metadata = nullptr);
  ~TJpegDecompressor();
  TJpegDecompressor(const TJpegDecompressor&) = delete;
  TJpegDecompressor& operator=(const TJpegDecompressor&) = delete;

  jpeg_decompress_struct& Info() { return cinfo_; }

  // What the frame's coefficients cost: the 8 x 8 blocks of all components, and the bytes of
  // the library's coefficient arrays of the whole picture (whole rows of MCUs).
  struct TFrameCost {
    uint64_t blocks = 0;
    uint64_t coefficient_bytes = 0;
  };
  TFrameCost FrameCost() const;
  // The part of the size checkpoint every use of the data passes: EOutOfMemory for a frame
  // over the pixel cap, EJPEG JERR_INPUT_EOF for Huffman-coded data too short to spend one
  // bit on every block.
  void CheckFrame() const;
  // Asks the size checkpoint about the decoding the settings in Info() ask for, then starts
  // it. Before anything large is allocated: EOutOfMemory for a frame over the pixel cap or
  // working memory past its budget (the whole-picture coefficients of a progressive file),
  // EJPEG JERR_INPUT_EOF for Huffman-coded data too short to spend one bit on every block.
  void Start();
  // Reads up to `count` rows; never returns 0 while rows remain (raises EJPEG instead).
  int ReadRows(uint8_t** rows, int count);
  void Finish();
  // The library's warnings so far (each message code once), handed over and forgotten.
  std::vector<std::string> TakeWarnings();

 private:
  void Create(TJpegMetadata* metadata);
  void ReadHeader();
  void CheckCost();
  static void CountScans(j_common_ptr cinfo);

  // The progress monitor, which keeps count of the scans and their blocks.
  struct TScanBudget {
    jpeg_progress_mgr pub;  // first member: libjpeg sees a plain jpeg_progress_mgr
    int scan = 0;           // the scan last counted
    uint64_t blocks = 0;    // blocks of all scans so far, weighted by their cost
  };

  TJpegErrorManager errors_;
  TJpegMemorySource source_;
  TJpegStreamSource stream_source_;
  TScanBudget budget_;
  uint64_t data_bytes_ = 0;
  jpeg_decompress_struct cinfo_;
};

class TJpegCompressor {
 public:
  // Creates the compressor writing into memory, room for `expected_size` bytes at first.
  explicit TJpegCompressor(size_t expected_size);
  // Creates the compressor writing to `stream` as it goes (the stream outlives it).
  explicit TJpegCompressor(TStream& stream);
  ~TJpegCompressor();
  TJpegCompressor(const TJpegCompressor&) = delete;
  TJpegCompressor& operator=(const TJpegCompressor&) = delete;

  jpeg_compress_struct& Info() { return cinfo_; }
  TJpegErrorManager& Errors() { return errors_; }
  // Runs `body`, which calls into libjpeg with this compressor (as JpegGuarded runs it), and
  // raises what the stream raised when writing to it failed, else the library's EJPEG.
  template <class Body>
  void Guarded(Body&& body) {
    try {
      JpegGuarded(errors_, body);
    } catch (const EJPEG&) {
      if (stream_destination_.failure) std::rethrow_exception(stream_destination_.failure);
      throw;
    }
  }
  void WriteRows(uint8_t** rows, int count);
  void Finish();
  // The compressed bytes, after Finish, when writing into memory.
  TJpegMemoryDestination& Destination() { return destination_; }

 private:
  TJpegCompressor();  // the library's object, with no destination yet

  TJpegErrorManager errors_;
  TJpegMemoryDestination destination_;
  TJpegStreamDestination stream_destination_;
  jpeg_compress_struct cinfo_;
};

}  // namespace kestrune
