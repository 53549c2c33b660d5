// SPDX-License-Identifier: MIT
// kestrune-cli's words for what the job reports as codes: every warning (Warnings.h) in
// English, the system's reason for a failed copy, and the counts that close a run.
//
//   EnglishWarning({TWarningId::GifFramesDropped, {12}, {}})
//       == "only the first of 12 frames is kept"
#pragma once

#include <string>

#include "convert/RunSummary.h"
#include "platform/Warnings.h"

namespace kestrune {

std::string EnglishWarning(const TWarning& warning);
std::string EnglishReason(int error_number);
// "204 files: 180 turned, 20 copied, 4 not handled, 2 warnings": the files counted, then each
// count above zero in TFileCount's order, then the warnings when there are any.
std::string EnglishSummary(const TRunSummary& summary);

}  // namespace kestrune
