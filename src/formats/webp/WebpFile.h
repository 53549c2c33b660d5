// SPDX-License-Identifier: MIT
// WebP files on libwebp: the picture (of an animation, the first frame on its canvas), its
// size, transparency, ICC profile and EXIF, and its pixels.
//
//   TWebpFile webp("/pics/a.webp");          // EWebp when libwebp refuses the file
//   webp.Probe();                            // the canvas's size, the EXIF orientation
//   webp.Frames();                           // 12: an animation
//   std::unique_ptr<TBitmap> picture = webp.Decode();   // 32-bit, alpha in the fourth byte
//
// The whole file is read into memory (libwebp decodes from memory). The size comes from the
// file's headers (WebPGetFeatures' and the demuxer's) before anything is decoded; the pixel
// cap and the data test (kWebpPixelsPerByte beyond a megapixel's slack) are checked before
// the picture is allocated, and the frame is decoded straight into it. The first frame of an
// animation is put on a transparent canvas at its offset, as a player shows it first; a frame
// that leaves part of the canvas uncovered makes the picture transparent there.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "formats/metadata/ColourDescription.h"
#include "picture/Bitmap.h"
#include "picture/ShownPicture.h"
#include "platform/Exceptions.h"

struct WebPDemuxer;

namespace kestrune {

inline constexpr const char* kWebpErrorPrefix = "WebP エラー: ";

class EWebp : public EInvalidGraphic {
 public:
  explicit EWebp(const std::string& detail) : EInvalidGraphic(kWebpErrorPrefix + detail) {}
};

// What a byte of coded data may stand for, at most, beyond the slack.
inline constexpr uint64_t kWebpPixelsPerByte = 4096;

class TWebpFile {
 public:
  explicit TWebpFile(const std::string& path);
  ~TWebpFile();
  TWebpFile(const TWebpFile&) = delete;
  TWebpFile& operator=(const TWebpFile&) = delete;

  // The canvas's size, its EXIF orientation, and whether the picture has transparency.
  TPictureProbe Probe() const { return probe_; }
  int Frames() const { return frames_; }
  TColourDescription Colours() const;
  std::vector<uint8_t> Exif() const;
  std::unique_ptr<TBitmap> Decode() const;

 private:
  std::vector<uint8_t> Chunk(const char* fourcc) const;

  std::vector<uint8_t> data_;
  WebPDemuxer* demux_ = nullptr;
  TPictureProbe probe_;
  int frames_ = 1;
};

}  // namespace kestrune
