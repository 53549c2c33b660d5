// SPDX-License-Identifier: MIT
#include "app/WarningTexts.h"

#include <cerrno>
#include <cstring>

#include "convert/Options.h"

namespace kestrune {

namespace {

// A number the warning lacks reads as 0, so a warning with fewer numbers than its text expects
// still gives text instead of indexing past the vector.
long long Number(const TWarning& warning, size_t index) {
  return index < warning.Numbers.size() ? warning.Numbers[index] : 0;
}

std::string Count(const TWarning& warning, size_t index) {
  return std::to_string(Number(warning, index));
}

// Texts of the libraries whose Japanese is known.
std::string JapaneseLibraryText(const std::string& text) {
  if (text == "Not enough image data") return "画像データが足りません";  // libpng's
  return "読み込み時の警告: " + text;
}

// Numbers[0] is the rows present and Numbers[1] the total: {100, 480} ends in "(全 480 行のうち 100
// 行)".
std::string RowsPresent(const char* what, const TWarning& warning) {
  return std::string(what) + "が途中で終わっています (全 " + Count(warning, 1) + " 行のうち " +
         Count(warning, 0) + " 行)";
}

// "幅 61 がブロックの幅 16 の倍数ではありません", for each side that is.
std::string Edges(const TWarning& warning) {
  std::string reasons;
  // The numbers sit as width at 1, block width at 2, height at 3 and block height at 4, with the
  // quality at 0. A side is named only when its block size is nonzero, so {90, 61, 16, 48, 0}
  // names only the width, and two zero block sizes give an empty reason.
  for (const auto& [side, at] : {std::pair{"幅", 1}, std::pair{"高さ", 3}}) {
    if (Number(warning, at + 1) == 0) continue;
    if (!reasons.empty()) reasons += "、";
    reasons += std::string(side) + " " + Count(warning, at) + " がブロックの" + side + " " +
               Count(warning, at + 1) + " の倍数ではありません";
  }
  return reasons;
}

// "オプションの「HEIC・WebP・TIFF も読む」をオンにすると .HEIC のファイルも読みます", from
// "other-formats .HEIC": the option's switch in the window's words.
std::string OptionWouldReadText(const std::string& text) {
  // The text is the option's name, a space and the extension. Without a space, substr up to npos
  // takes the whole text as the name and the extension is empty.
  const size_t space = text.find(' ');
  const std::string extension = space == std::string::npos ? "" : text.substr(space + 1);
  return "オプションの「" + OptionSwitchWords(text.substr(0, space)) + "」をオンにすると " +
         extension + " のファイルも読みます";
}

// Numbers[0] is the quality the picture was compressed at again, shown after the reason.
std::string NotLossless(const std::string& reason, const TWarning& warning) {
  return "無劣化では回転できませんでした (" + reason + ")。品質 " + Count(warning, 0) +
         " で再圧縮しました";
}

}  // namespace

// No default: a code without its Japanese does not build.
std::string JapaneseWarning(const TWarning& warning) {
  switch (warning.Id) {
    case TWarningId::LibraryText:
      return JapaneseLibraryText(warning.Text);
    case TWarningId::BmpPixelDataEndsEarly:
      return RowsPresent("画素データ", warning);
    case TWarningId::BmpRunLengthEndsEarly:
      return RowsPresent("ランレングスのデータ", warning);
    case TWarningId::GifPrematureEnd:
      return "データが途中で終わっています";
    case TWarningId::GifInvalidExtensionIntroducer:
      return "拡張ブロックの識別子が正しくありません";
    case TWarningId::GifUnknownExtension:
      return "不明な拡張ブロックがあります";
    case TWarningId::GifUnknownBlock:
      return "不明なブロックがあります";
    case TWarningId::GifInvalidTrailer:
      return "終端ブロックが正しくありません";
    case TWarningId::GifImageExceedsScreen:
      return "画像が論理画面からはみ出しています";
    case TWarningId::GifBitBufferUnderrun:
      return "圧縮データが途中で足りなくなりました";
    case TWarningId::GifCircularTable:
      return "圧縮データの辞書が循環しています";
    case TWarningId::GifInvalidColorIndex:
      return "色番号がカラーテーブルの範囲外です";
    case TWarningId::GifColorTableEmpty:
      return "カラーテーブルが空です";
    case TWarningId::GifImageWidthTooSmall:
      return "論理画面の幅がフレームより小さくなっています";
    case TWarningId::GifImageHeightTooSmall:
      return "論理画面の高さがフレームより小さくなっています";
    case TWarningId::GifFramesDropped:
      // Numbers[0] is the number of frames the file held.
      return "全 " + Count(warning, 0) +
             " フレームのうち最初のフレームだけを残しました (アニメーションは失われます)";
    case TWarningId::GifTransparencyDropped:
      return "透明色は残りません";
    case TWarningId::GifScreenGrown:
      // Numbers[0] and Numbers[1] are the logical screen's new width and height.
      return "すべてのフレームが収まるよう論理画面を " + Count(warning, 0) + " x " +
             Count(warning, 1) + " に広げました";
    case TWarningId::JpegMetadataOverBudget:
      return "32 MiB を超えるメタデータは残しません";
    case TWarningId::IccDamaged:
      return "ICC プロファイルが壊れているため残しません";
    case TWarningId::IccOtherColours:
      // Text holds the name of the colour model the profile describes.
      return "ICC プロファイルは残しません: " + warning.Text +
             " の色を表すもので、回転した画像は RGB です";
    case TWarningId::ColoursUnreadable:
      return "色の記述を読めないため sRGB に変換しません";
    case TWarningId::ColoursUnknownNclx:
      // Numbers[0] is the nclx primaries code and Numbers[1] the transfer characteristics code.
      return "nclx の原色 " + Count(warning, 0) + "・伝達特性 " + Count(warning, 1) +
             " には対応していないため sRGB に変換しません";
    case TWarningId::NotLosslessEdges:
      return NotLossless(Edges(warning), warning);
    case TWarningId::NotLosslessMemory:
      return NotLossless("許されたメモリを超えます", warning);
    case TWarningId::NotLosslessScans:
      return NotLossless("スキャンの数が上限を超えます", warning);
    case TWarningId::NotLosslessNoOutput:
      return NotLossless("変換の結果が得られませんでした", warning);
    case TWarningId::NotLosslessLibrary:
      return NotLossless(warning.Text, warning);
    case TWarningId::PortraitByExif:
      return "EXIF の向きでは縦長に表示される画像です。オプションの「向きを自動補正」を"
             "オンにすると回転します";
    case TWarningId::OtherPicturesDropped:
      return "全 " + Count(warning, 0) + " 枚の画像のうち最初 (主) の画像だけを変換しました";
    case TWarningId::OptionWouldRead:
      return OptionWouldReadText(warning.Text);
  }
  // Reached only by an Id that no case names, such as a value cast from an integer; it is shown as
  // a library text would be.
  return JapaneseLibraryText(warning.Text);
}

std::string OptionSwitchWords(const std::string& name) {
  // A name missing from the table, or a row without window text, falls back to "--" and the name.
  // Everything from the first "(&" on is cut, so any text after the access key goes too.
  const TOptionRow* row = FindOption(name);
  std::string words = row && row->WindowText ? row->WindowText : "--" + name;
  // The menu's access key ("(&O)") is no part of the name.
  if (const size_t key = words.find("(&"); key != std::string::npos) words.erase(key);
  return words;
}

std::string JapaneseReason(int error_number) {
  switch (error_number) {
    case ENOSPC:
      return "ディスクの空きが足りません";
    case EDQUOT:
      return "ディスクの使用量の上限を超えます";
    case EACCES:
      return "書き込む権限がありません";
    case EPERM:
      return "許可されていない操作です";
    case EROFS:
      return "読み取り専用のファイルシステムです";
    case ENOENT:
      return "フォルダがありません";
    case ENOTDIR:
      return "フォルダではありません";
    case EISDIR:
      return "同じ名前のフォルダがあります";
    case ENAMETOOLONG:
      return "名前が長すぎます";
    case EIO:
      return "入出力エラーです";
    case EFBIG:
      return "ファイルが大きすぎます";
    // Any other errno value gets the C library's own message from strerror.
    default:
      return std::strerror(error_number);
  }
}

namespace {

const char* CountWords(TFileCount kind) {
  switch (kind) {
    case TFileCount::Turned:
      return "変換";
    case TFileCount::Copied:
      return "コピー";
    case TFileCount::NotHandled:
      return "対象外";
    case TFileCount::Failed:
      return "失敗";
    case TFileCount::Skipped:
      return "未処理";
    case TFileCount::UpToDate:
      return "最新";
    // kFileCountEnd ends the enumeration and is not a count; it gives an empty word, as any
    // unnamed value does.
    case TFileCount::kFileCountEnd:
      break;
  }
  return "";
}

}  // namespace

std::string JapaneseSummary(const TRunSummary& summary) {
  std::string text = "完了: " + std::to_string(summary.Files()) + " 個 (";
  const char* separator = "";
  // Counts are walked by index and cast back to TFileCount. The separator is empty before the
  // first shown count and ", " after it, so with no nonzero counts and no warnings the text is
  // "完了: 0 個 ()".
  for (size_t i = 0; i < kFileCounts; ++i) {
    const auto kind = static_cast<TFileCount>(i);
    if (summary.Count(kind) == 0) continue;
    text += separator + std::string(CountWords(kind)) + " " + std::to_string(summary.Count(kind));
    separator = ", ";
  }
  // Warnings follow the counts with the same separator, so they come first when every count is
  // zero.
  if (summary.Warnings() != 0)
    text += separator + std::string("警告 ") + std::to_string(summary.Warnings());
  return text + ")";
}

}  // namespace kestrune
