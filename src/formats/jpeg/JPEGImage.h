// SPDX-License-Identifier: MIT
// TJPEGImage: JPEG files on libjpeg-turbo, as the conversion job reads and writes them.
//
//   TJPEGImage jpeg;
//   jpeg.WarningHandler = ...;          // optional: the library's warnings (data ends early)
//   jpeg.LoadFromFile("in.jpg");        // header read: Width(), Height(); the file stays open
//   const TBitmap& picture = jpeg.Bitmap();   // decoded: 24 bits, or 8 bits with a palette
//
//   TJPEGImage out;
//   out.Assign(turned);                 // a copy of a bitmap (or hand one over by unique_ptr)
//   out.SetCompressionQuality(100);
//   out.SaveToFile("out.jpg");          // compresses straight into the file
//
// Decoding: full scale, block smoothing on, floating-point DCT, blue-green-red rows. Grey files
// (and every file when the screen is paletted) are quantized to 236 colours with the library's
// Floyd-Steinberg dithering and come out as 8-bit pictures with that palette. Four-component
// (CMYK, YCCK) files come out as true colour: the library turns YCCK into CMYK, and CMYK is
// made RGB here, taking Adobe-written files (those with an Adobe marker) as inverted CMYK.
//
// Encoding: the library's defaults, then jpeg_set_quality(quality, force baseline), the
// floating-point DCT, all tables: a baseline JFIF 1.01 file of Y, Cb, Cr sampled 2x2, 1x1, 1x1
// with the standard Huffman tables. Quality 0 goes to the library as 0 (which it takes as 1).
// Segments handed over with SetSegments (metadata, see JpegMetadata.h) follow the JFIF one.
//
// Metadata: loading keeps what SetMetadataKinds asks for (nothing at first) in Metadata().
//
// A file is read only as far as the header when loaded, and read again a buffer at a time
// when decoded: a large file that is only copied never sits in memory.
//
// Errors: every fatal library error raises EJPEG "JPEG エラー #<message code>". Warnings
// (data that ends early, say) do not stop decoding; their texts, the library's own, go to
// WarningHandler once each. Before a decode allocates anything large it goes past the size
// checkpoint (TJpegDecompressor::Start): a frame over the pixel cap or whose working memory
// is past its budget raises EOutOfMemory, Huffman data too short to hold the picture at all
// raises EJPEG #JERR_INPUT_EOF, and a file of more than kJpegMaxScans scans stops with EJPEG.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "formats/jpeg/JpegErrorManager.h"
#include "formats/jpeg/JpegMetadata.h"
#include "picture/Bitmap.h"
#include "platform/PixelMemory.h"
#include "platform/Streams.h"
#include "platform/Warnings.h"

namespace kestrune {

class TJpegCompressor;
class TJpegDecompressor;

enum class TJPEGPerformance { jpBestQuality, jpBestSpeed };
enum class TJPEGPixelFormat { jf24Bit, jf8Bit };
enum class TJPEGScale { jsFullSize, jsHalf, jsQuarter, jsEighth };

class TJPEGImage {
 public:
  // The decoded pixel format starts as 8 bits when the screen is paletted, 24 bits otherwise.
  TJPEGImage();
  ~TJPEGImage();
  TJPEGImage(const TJPEGImage&) = delete;
  TJPEGImage& operator=(const TJPEGImage&) = delete;

  // Opens the file (EFOpenError) and, unless it is empty, reads its header (EJPEG); the
  // file stays open as the compressed data. Drops any bitmap form. A 0-byte file is a
  // 0 x 0 picture.
  void LoadFromFile(const std::string& path);
  // The same for the bytes from the stream's position to its end, read into memory
  // (EReadError when the stream gives fewer).
  void LoadFromStream(TStream& stream);

  // The bitmap form's size when there is one, else the frame header's.
  int Width() const;
  int Height() const;
  bool Empty() const { return Width() == 0 || Height() == 0; }
  // Facts of the loaded file's header.
  bool FileIsGrayscale() const { return file_grayscale_; }
  bool FileIsProgressive() const { return file_progressive_; }
  // What loading keeps of the file's metadata (TJpegMetadataKind flags), and what it kept.
  void SetMetadataKinds(unsigned kinds) { metadata_kinds_ = kinds; }
  const TJpegMetadata& Metadata() const { return metadata_; }
  // Hands the kept metadata over without copying it; the image keeps none after.
  TJpegMetadata TakeMetadata() { return std::exchange(metadata_, TJpegMetadata{}); }

  // Settings, with their start values.
  int CompressionQuality() const { return quality_; }  // 90
  void SetCompressionQuality(int quality);             // kept within 0..100
  bool Grayscale() const { return grayscale_; }        // off
  void SetGrayscale(bool on) { grayscale_ = on; }
  TJPEGPerformance Performance() const { return performance_; }  // best quality
  void SetPerformance(TJPEGPerformance p) { performance_ = p; }
  TJPEGPixelFormat PixelFormat() const { return pixel_format_; }
  void SetPixelFormat(TJPEGPixelFormat f) { pixel_format_ = f; }
  bool ProgressiveDisplay() const { return progressive_display_; }  // off; nothing draws
  void SetProgressiveDisplay(bool on) { progressive_display_ = on; }
  // Colour at full resolution (4:4:4) instead of libjpeg's halved chroma (4:2:0); off.
  bool FullChroma() const { return full_chroma_; }
  void SetFullChroma(bool on) { full_chroma_ = on; }
  bool ProgressiveEncoding() const { return progressive_encoding_; }  // the file's flag
  void SetProgressiveEncoding(bool on) { progressive_encoding_ = on; }
  TJPEGScale Scale() const { return scale_; }  // full size
  void SetScale(TJPEGScale s) { scale_ = s; }
  bool Smoothing() const { return smoothing_; }  // on: block smoothing
  void SetSmoothing(bool on) { smoothing_ = on; }

  // Makes the bitmap form from the compressed data when there is none yet. An image with no
  // data gets an empty bitmap.
  void DIBNeeded();
  const TBitmap& Bitmap();

  // Decodes as DIBNeeded would, without keeping a bitmap form: the picture comes in strips
  // of at most `strip_rows` rows, top strip first, as 32-bit pixels (blue, green, red, and
  // a fourth byte of no meaning), `stride` pixels from row to row. The strip memory is reused
  // for the next strip. `sink` may throw; the library's state is then released.
  using TStripSink = std::function<void(const uint32_t* pixels, size_t stride, int width,
                                        int first_row, int rows)>;
  void DecodeStrips(int strip_rows, const TStripSink& sink) const;

  // Drops the compressed data and holds the bitmap as the bitmap form.
  void Assign(const TBitmap& bitmap);
  void Assign(std::unique_ptr<TBitmap> bitmap);

  // Segments Compress writes after the JFIF segment (each body at most 65533 bytes).
  void SetSegments(std::vector<TJpegSegment> segments) { segments_ = std::move(segments); }

  // Makes new compressed data from the bitmap form; none, or an empty bitmap, gives none.
  void Compress();
  // Writes the compressed data; when there is none, compresses the bitmap form straight into
  // the file or stream (the same bytes Compress makes), keeping none of it.
  void SaveToFile(const std::string& path);
  void SaveToStream(TStream& stream);

  // Bytes of compressed data (0 when there is none).
  size_t DataSize() const;

  // Where the library's warnings about the loaded data go; empty (the default) drops them.
  TWarningHandler WarningHandler;

 private:
  void DropContent();
  bool HasData() const;
  std::unique_ptr<TJpegDecompressor> OpenDecoder(TJpegMetadata* metadata = nullptr) const;
  void HandOnWarnings(TJpegDecompressor& decoder) const;
  void LoadHeader();
  // Compresses the bitmap form (not empty) with `encoder`, segments and all.
  void Encode(TJpegCompressor& encoder) const;

  // The compressed data: in memory (loaded from a stream, or compressed here), or in the
  // file it was loaded from.
  TPixelMemory data_;
  size_t data_size_ = 0;
  std::unique_ptr<TStream> file_;
  mutable std::vector<std::string> warned_;  // warnings handed on since the load
  int width_ = 0;
  int height_ = 0;
  bool file_grayscale_ = false;
  bool file_progressive_ = false;
  unsigned metadata_kinds_ = 0;
  TJpegMetadata metadata_;
  std::vector<TJpegSegment> segments_;
  std::unique_ptr<TBitmap> bitmap_;

  uint8_t quality_ = 90;
  bool grayscale_ = false;
  TJPEGPerformance performance_ = TJPEGPerformance::jpBestQuality;
  TJPEGPixelFormat pixel_format_;
  bool progressive_display_ = false;
  bool progressive_encoding_ = false;
  bool full_chroma_ = false;
  TJPEGScale scale_ = TJPEGScale::jsFullSize;
  bool smoothing_ = true;
};

}  // namespace kestrune
