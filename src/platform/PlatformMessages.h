// SPDX-License-Identifier: MIT
// Every fixed text of the platform layer, in one place: the messages of its exceptions,
// exactly as the user sees them. Code raises with these constants; tests compare against the
// same constants.
#pragma once

namespace kestrune {

inline constexpr const char* kReadErrorText = "ストリームからの読み込みエラー";
inline constexpr const char* kWriteErrorText = "ストリームへの書き込みエラー";
inline constexpr const char* kInvalidBitmapText = "ビットマップイメージが不正です";
inline constexpr const char* kScanLineRangeText = "スキャンライン のインデックスが範囲を越えました";
inline constexpr const char* kOutOfMemoryText = "メモリが不足しています";

// A file that cannot be opened or created: kFileTextStart, the path, "\". ", the system's
// error text, then kCannotOpenTail or kCannotCreateTail.
inline constexpr const char* kFileTextStart = "ファイル \"";
inline constexpr const char* kCannotOpenTail = " は開けません";
inline constexpr const char* kCannotCreateTail = " を作成できません";
// The reason in place of the system's text for an input that is a FIFO, socket or device.
inline constexpr const char* kNotRegularFileText = "Not a regular file";

}  // namespace kestrune
