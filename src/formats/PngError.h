// EPNG: a PNG file that libpng could not read or write. The message is "PNG エラー: "
// followed by libpng's own text (or ours, for the limits Kestrune adds), e.g.
//   "PNG エラー: IDAT: CRC error"
#pragma once

#include <string>

#include "platform/Exceptions.h"

namespace kestrune {

inline constexpr const char* kPngErrorPrefix = "PNG エラー: ";

class EPNG : public EInvalidGraphic {
 public:
  explicit EPNG(const std::string& detail) : EInvalidGraphic(kPngErrorPrefix + detail) {}
};

}  // namespace kestrune
