// SPDX-License-Identifier: MIT
// The window's Japanese for what the job reports as codes: a file's warnings (Warnings.h) and
// the system's reason for a failed copy, and the counts that close a drop.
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

#include "convert/RunSummary.h"
#include "platform/Warnings.h"

namespace kestrune {

std::string JapaneseWarning(const TWarning& warning);
// The words of an option's switch in the window's menu ("HEIC・WebP・TIFF も読む" for
// "other-formats"), or "--NAME" for an option without a switch.
std::string OptionSwitchWords(const std::string& name);
// The reason of an errno value; one not known is the system's own text.
std::string JapaneseReason(int error_number);
// "完了: 204 個 (変換 180, コピー 20, 対象外 4, 警告 2)": the files counted, then each count
// above zero in TFileCount's order, then the warnings when there are any.
std::string JapaneseSummary(const TRunSummary& summary);

}  // namespace kestrune
