// SPDX-License-Identifier: MIT
// The window's Japanese for what the job reports as codes: a file's warnings (Warnings.h) and
// the system's reason for a failed copy.
//
//   JapaneseWarning({TWarningId::GifTransparencyDropped, {}, {}}) == "透明色は残りません"
//   JapaneseWarning({TWarningId::GifFramesDropped, {12}, {}})
//       == "全 12 フレームのうち最初のフレームだけを残しました (アニメーションは失われます)"
//   JapaneseWarning(LibraryWarning("Corrupt JPEG data: ..."))
//       == "読み込み時の警告: Corrupt JPEG data: ..."
//
// A library's own text is kept as it is after a lead-in, unless it is one of the few whose
// Japanese is known, so that nothing the job said is lost.
#pragma once

#include <string>

#include "platform/Warnings.h"

namespace kestrune {

std::string JapaneseWarning(const TWarning& warning);
// The words of an option's switch in the window's menu ("HEIC・WebP・TIFF も読む" for
// "other-formats"), or "--NAME" for an option without a switch.
std::string OptionSwitchWords(const std::string& name);
// The reason of an errno value; one not known is the system's own text.
std::string JapaneseReason(int error_number);

}  // namespace kestrune
