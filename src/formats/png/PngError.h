// SPDX-License-Identifier: MIT
// EPNG: a PNG file that libpng could not read or write. The message is "PNG エラー: "
// followed by libpng's own text (or ours, for the limits Kestrune adds), e.g.
//   "PNG エラー: IDAT: CRC error"
#pragma once

#include <string>

#include "platform/Exceptions.h"

namespace kestrune {

inline constexpr const char* kPngErrorPrefix = "PNG エラー: ";
// Ours: image data far too short for the picture the header describes (libpng's own text
// for image data that ends early).
inline constexpr const char* kPngNotEnoughImageDataText = "Not enough image data";
// Ours: a picture over the limits (printf form: width, height, the pixel cap, the side limit).
inline constexpr const char* kPngTooLargeFormat =
    "image too large: %u x %u pixels (at most %lld pixels, %u a side)";

class EPNG : public EInvalidGraphic {
 public:
  explicit EPNG(const std::string& detail) : EInvalidGraphic(kPngErrorPrefix + detail) {}
};

}  // namespace kestrune
