// SPDX-License-Identifier: MIT
// Decoding a PNG file with libpng.
//
//   TFileStream in("a.png");
//   TBitmap picture;
//   TPngColourChunks chunks;
//   ReadPng(in, picture, &chunks);   // blue, green, red, alpha; rows top first
//
//   TPngReader reader(in);           // the chunks up to the image data only
//   reader.ReadBands(16, sink);      // the same pixels band by band, no full-size copy
//
// Every colour type, bit depth 1 to 16, palettes with tRNS and Adam7 interlacing are read.
// In the 32-bit form each file pixel becomes one pixel of blue, green, red and alpha (255
// where the file has none, tRNS giving 0 for the transparent colour). Sixteen-bit samples
// are reduced to eight bits by rounding (v * 255 / 65535, to nearest). No gamma or colour
// correction is applied: the colour chunks are handed back instead. The file's own form
// (TPngForm::Own) hands out the stored samples instead: palette indices, grey at its own
// depth, sixteen-bit samples whole (big-endian), one byte or more a pixel; the palette and
// tRNS come with it, for a writer that keeps the file's form. TPngForm::OwnIfOpaque8 takes
// the file's own form for opaque 8-bit RGB and grey files only, and the 32-bit one for others.
//
// The stream is read from its current position, which must be the signature. Errors:
// EPNG "PNG エラー: <libpng's message>" for a damaged file, including a file that ends
// early; a failing stream's own error (EReadError) as it was raised. Refused before any
// pixel memory is allocated, with EPNG as well: a picture over kMaxBitmapPixels or over
// kPngMaxSide rows or columns ("image too large: ..."), and one whose image data could not
// hold it even at deflate's best ratio ("Not enough image data").
#pragma once

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "formats/png/PngChunks.h"
#include "picture/Bitmap.h"
#include "picture/PixelBand.h"
#include "platform/Streams.h"

namespace kestrune {

enum class TPngForm {
  Bgra8,  // 32-bit form: blue, green, red, alpha
  Own,    // the file's own samples (sub-byte depths one byte a pixel)
  // The file's own samples when they are opaque 8-bit RGB or grey (no tRNS): 3 or 1 bytes a
  // pixel, holding the same colours as the 32-bit form; the 32-bit form for any other file.
  OwnIfOpaque8,
};

// What the rows of the file's own form hold, and the palette and transparency that go with
// them (as in the file's PLTE and tRNS chunks).
struct TPngSampleFormat {
  int ColourType = 0;
  int BitDepth = 8;
  std::vector<png_color> Palette;
  std::vector<uint8_t> PaletteAlpha;  // tRNS of a palette picture
  bool HasTransparentColour = false;  // tRNS of a grey or RGB picture
  png_color_16 TransparentColour = {};
  // Bytes a pixel takes in the rows handed out: one for depths up to 8 bits a channel.
  int PixelBytes() const;
};

class TPngReader {
 public:
  explicit TPngReader(TStream& stream, TPngForm form = TPngForm::Bgra8);
  ~TPngReader();
  TPngReader(const TPngReader&) = delete;
  TPngReader& operator=(const TPngReader&) = delete;

  int Width() const;
  int Height() const;
  // Adam7: ReadBands hands out the passes, not whole rows top first.
  bool Interlaced() const;
  const TPngColourChunks& Chunks() const { return chunks_; }
  // The file's own form, whichever form the rows are handed out in.
  const TPngSampleFormat& SampleFormat() const { return format_; }
  // The form the rows are handed out in: Bgra8 or Own (OwnIfOpaque8 picks one of them).
  TPngForm Form() const;

  // Decodes the image data as bands of at most `band_rows` rows, each row once: whole-width
  // bands of consecutive rows, or for an interlaced file the rows of each pass (every
  // second to eighth pixel of every second to eighth row). Once per reader.
  void ReadBands(int band_rows, const TBandSink& sink);
  // Decodes the whole picture into `bitmap` (32-bit form only).
  void Read(TBitmap& bitmap);
  // libpng's warnings about damage it read past (a chunk with a bad CRC, say) since the last
  // call: each text once per reader, at most kPngMaxWarnings (PngLibrary.h) in all.
  std::vector<std::string> TakeWarnings();

  // The libpng side of the reader (PngReader.cpp).
  struct TSession;

 private:
  std::unique_ptr<TSession> s_;
  std::exception_ptr stream_error_;
  TPngColourChunks chunks_;
  TPngSampleFormat format_;
  size_t warnings_taken_ = 0;
  [[noreturn]] void Raise();
  bool ReadWhole(int band_rows, const TBandSink& sink);
};

void ReadPng(TStream& stream, TBitmap& bitmap, TPngColourChunks* chunks = nullptr);

}  // namespace kestrune
