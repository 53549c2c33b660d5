// SPDX-License-Identifier: MIT
// TIFF files on libtiff: the first page, its size, Orientation tag, transparency, ICC profile
// and EXIF, and its pixels brought to 8-bit RGB(A).
//
//   TTiffFile tiff("/scans/a.tif");          // ETiff when libtiff refuses the file
//   tiff.Probe();                            // the stored size, the Orientation tag (1 to 8)
//   tiff.Pages();                            // 3: a multi-page file
//   std::unique_ptr<TBitmap> picture = tiff.Decode();   // 32-bit, alpha in the fourth byte
//
// Pixels come through libtiff's RGBA interface, which reads every photometric form (grey and
// min-is-white, palette, RGB, CMYK, YCbCr, CIE Lab) at 1 to 16 bits a sample and every
// compression libtiff was built with; the rows come as stored (the Orientation tag is the
// job's to apply, as a JPEG's EXIF orientation is). Alpha, associated or not, comes out
// unassociated.
//
// Bounds: libtiff allocates no single block past kTiffMaxSingleAlloc (TIFFOpenOptions); the
// pixel cap and the data test (the file's size must be able to hold the picture, at
// kTiffPixelsPerByte beyond a megapixel's slack) are checked before the picture is allocated.
// libtiff's errors are the file's error with libtiff's words; its warnings are dropped.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "formats/metadata/ColourDescription.h"
#include "picture/Bitmap.h"
#include "picture/ShownPicture.h"
#include "platform/Exceptions.h"

struct tiff;

namespace kestrune {

inline constexpr const char* kTiffErrorPrefix = "TIFF エラー: ";

class ETiff : public EInvalidGraphic {
 public:
  explicit ETiff(const std::string& detail) : EInvalidGraphic(kTiffErrorPrefix + detail) {}
};

inline constexpr uint64_t kTiffPixelsPerByte = 4096;
// The largest block libtiff may allocate at once (a strip, a tile, a tag's values).
inline constexpr uint64_t kTiffMaxSingleAlloc = uint64_t{512} << 20;

class TTiffFile {
 public:
  explicit TTiffFile(const std::string& path);
  ~TTiffFile();
  TTiffFile(const TTiffFile&) = delete;
  TTiffFile& operator=(const TTiffFile&) = delete;

  // The first page's stored size, its Orientation tag, and whether it has an alpha sample.
  TPictureProbe Probe() const { return probe_; }
  int Pages() const;
  TColourDescription Colours() const;
  std::vector<uint8_t> Exif() const;
  std::unique_ptr<TBitmap> Decode() const;

 private:
  [[noreturn]] void Fail(const std::string& fallback) const;

  tiff* tiff_ = nullptr;
  std::string path_;
  uint64_t file_size_ = 0;
  TPictureProbe probe_;
  mutable std::string error_;  // libtiff's last error text
};

}  // namespace kestrune
