// SPDX-License-Identifier: MIT
// The window's Japanese for what the job reports in English: a file's warnings (the job's own
// texts and the readers' known ones) and the system's reason for a failed copy.
//
//   JapaneseWarning("transparency is not kept") == "透明色は残りません"
//   JapaneseWarning("only the first of 12 frames is kept")
//       == "全 12 フレームのうち最初のフレームだけを残しました (アニメーションは失われます)"
//   JapaneseWarning("Corrupt JPEG data: ...") == "読み込み時の警告: Corrupt JPEG data: ..."
//
// A text with no Japanese rendering (a library's free text) is kept as it is after a lead-in,
// so that nothing the job said is lost.
#pragma once

#include <string>

namespace kestrune {

std::string JapaneseWarning(const std::string& text);
// The reason as std::strerror gives it; one not known is kept as it is.
std::string JapaneseReason(const std::string& reason);

}  // namespace kestrune
