// SPDX-License-Identifier: MIT
// GIFException: every error the GIF codec raises. It is an EInvalidGraphic, so code that
// only knows "this picture is not valid" catches it too. Raise through RaiseGifError with
// one of the texts of GIFMessages.h.
#pragma once

#include <string>

#include "platform/Exceptions.h"

namespace kestrune {

class GIFException : public EInvalidGraphic {
 public:
  explicit GIFException(std::string message) : EInvalidGraphic(std::move(message)) {}
};

[[noreturn]] inline void RaiseGifError(const std::string& message) {
  throw GIFException(message);
}

}  // namespace kestrune
