// SPDX-License-Identifier: MIT
// HEIF files (HEIC: HEVC pictures; AVIF: AV1 pictures) on libheif: the primary picture as it
// is shown, its size, transparency, colour description and EXIF, and its pixels.
//
//   THeifFile heif("/pics/IMG_0150.HEIC");   // EHeif when libheif refuses the file
//   heif.Probe();                            // 3024 x 4032 as shown: irot and imir applied
//   heif.Pictures();                         // 2: a second picture beside the primary one
//   std::unique_ptr<TBitmap> picture = heif.Decode();   // 32-bit, alpha in the fourth byte
//
// The picture is the primary one, with the file's own rotation, mirror and crop applied as
// libheif applies them by default, so its size is the size shown. EXIF orientation is never
// applied to it (in a HEIF file the boxes, not EXIF, say how it is shown). Pixels of every
// depth (8, 10, 12 bits) come out as 8 bits a channel, blue, green, red, then alpha (255 where
// the file has no alpha plane; premultiplied alpha is divided out).
//
// Bounds: libheif's own limit on a side, the pixel cap, and the data test (the file's size
// must be able to hold the picture, at kHeifPixelsPerByte pixels a byte beyond a megapixel's
// slack) are checked before anything is decoded; a picture past them is EOutOfMemory or
// EHeif "not enough data". Decoding uses helper threads for the tiles of a grid picture only
// as the thread budget lends them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "formats/metadata/ColourDescription.h"
#include "picture/Bitmap.h"
#include "picture/ShownPicture.h"
#include "platform/Exceptions.h"

struct heif_context;
struct heif_image_handle;

namespace kestrune {

inline constexpr const char* kHeifErrorPrefix = "HEIF エラー: ";

// A file libheif refuses: "HEIF エラー: " and libheif's own text.
class EHeif : public EInvalidGraphic {
 public:
  explicit EHeif(const std::string& detail) : EInvalidGraphic(kHeifErrorPrefix + detail) {}
};

// What a byte of coded data may stand for, at most, beyond the slack: a flat 12-megapixel
// picture still needs only 3 KB.
inline constexpr uint64_t kHeifPixelsPerByte = 4096;

class THeifFile {
 public:
  explicit THeifFile(const std::string& path);
  ~THeifFile();
  THeifFile(const THeifFile&) = delete;
  THeifFile& operator=(const THeifFile&) = delete;

  // The primary picture as shown; its HasAlpha says whether it has an alpha plane.
  TPictureProbe Probe() const;
  // The pictures of the file a viewer lists (top-level images), the primary one included.
  int Pictures() const;
  // Bits a sample of the coded picture (8, 10, 12), or -1 when the file does not say.
  int Depth() const;
  TColourDescription Colours() const;
  // The TIFF data of the first EXIF block, empty when there is none (or it is damaged).
  std::vector<uint8_t> Exif() const;
  // The pixels, after the bounds above.
  std::unique_ptr<TBitmap> Decode() const;

 private:
  heif_context* context_ = nullptr;
  heif_image_handle* handle_ = nullptr;
  uint64_t file_size_ = 0;
};

}  // namespace kestrune
