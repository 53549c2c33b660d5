// SPDX-License-Identifier: MIT
// kestrune-cli's words for what the job reports as codes: every warning (Warnings.h) in
// English, and the system's reason for a failed copy.
//
//   EnglishWarning({TWarningId::GifFramesDropped, {12}, {}})
//       == "only the first of 12 frames is kept"
#pragma once

#include <string>

#include "platform/Warnings.h"

namespace kestrune {

std::string EnglishWarning(const TWarning& warning);
std::string EnglishReason(int error_number);

}  // namespace kestrune
