// SPDX-License-Identifier: MIT
#include "app/WarningTexts.h"

#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

#include "convert/ConvertMessages.h"
#include "convert/FormatBranches.h"
#include "convert/ReaderWarnings.h"

namespace kestrune {

namespace {

struct TFixed {
  const char* English;
  const char* Japanese;
};

// Texts that are always the same.
const TFixed kFixed[] = {
    {kGifTransparencyDroppedText, "透明色は残りません"},
    {kIccDamagedText, "ICC プロファイルが壊れているため残しません"},
    {kJpegMetadataOverBudgetText, "32 MiB を超えるメタデータは残しません"},
    {kPortraitByExifText,
     "EXIF の向きでは縦長に表示される画像です。オプションの「向きを自動補正」を"
     "オンにすると回転します"},
    {kPngNotEnoughImageDataText, "画像データが足りません"},
    {gif::kPrematureEndText, "データが途中で終わっています"},
    {gif::kInvalidExtensionIntroducerText, "拡張ブロックの識別子が正しくありません"},
    {gif::kUnknownExtensionText, "不明な拡張ブロックがあります"},
    {gif::kUnknownBlockText, "不明なブロックがあります"},
    {gif::kInvalidTrailerText, "終端ブロックが正しくありません"},
    {gif::kImageExceedsScreenText, "画像が論理画面からはみ出しています"},
    {gif::kBitBufferUnderrunText, "圧縮データが途中で足りなくなりました"},
    {gif::kCircularTableText, "圧縮データの辞書が循環しています"},
    {gif::kInvalidColorIndexText, "色番号がカラーテーブルの範囲外です"},
    {gif::kColorTableEmptyText, "カラーテーブルが空です"},
    {gif::kImageWidthTooSmallText, "論理画面の幅がフレームより小さくなっています"},
    {gif::kImageHeightTooSmallText, "論理画面の高さがフレームより小さくなっています"},
};

bool StartsWith(std::string_view text, std::string_view start) {
  return text.substr(0, start.size()) == start;
}

bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// What `text` holds between `start` and `end`, when it is `start` + something + `end`.
bool Between(std::string_view text, std::string_view start, std::string_view end,
             std::string_view& middle) {
  if (text.size() < start.size() + end.size() || !StartsWith(text, start) || !EndsWith(text, end))
    return false;
  middle = text.substr(start.size(), text.size() - start.size() - end.size());
  return true;
}

bool Digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// "its width (61) is not a multiple of its block width (16)", the same for the height.
bool EdgeObstacle(std::string_view reason, std::string& japanese) {
  for (const auto& [side, name] : {std::pair{"width", "幅"}, std::pair{"height", "高さ"}}) {
    const std::string start = std::string("its ") + side + " (";
    const std::string middle_text = std::string(") is not a multiple of its block ") + side + " (";
    std::string_view inner;
    if (!Between(reason, start, ")", inner)) continue;
    const size_t middle = inner.find(middle_text);
    if (middle == std::string_view::npos) return false;
    const std::string_view size = inner.substr(0, middle);
    const std::string_view block = inner.substr(middle + middle_text.size());
    if (!Digits(size) || !Digits(block)) return false;
    japanese = std::string(name) + " " + std::string(size) + " がブロックの" + name + " " +
               std::string(block) + " の倍数ではありません";
    return true;
  }
  return false;
}

// Why a JPEG file could not be turned losslessly (the transformer's reasons); a reason not
// known stays as it is.
std::string JapaneseObstacle(const std::string& reason) {
  if (reason == "it would need more memory than allowed") return "許されたメモリを超えます";
  if (reason == "it has more scans than allowed") return "スキャンの数が上限を超えます";
  if (reason == "the transformer made no output") return "変換の結果が得られませんでした";
  std::string width, height;
  const std::string_view view(reason);
  const size_t joint = view.find(" and ");
  if (joint == std::string_view::npos) return EdgeObstacle(view, width) ? width : reason;
  if (EdgeObstacle(view.substr(0, joint), width) && EdgeObstacle(view.substr(joint + 5), height))
    return width + "、" + height;
  return reason;
}

}  // namespace

std::string JapaneseWarning(const std::string& text) {
  for (const TFixed& fixed : kFixed)
    if (text == fixed.English) return fixed.Japanese;

  const std::string_view view(text);
  std::string_view middle;
  if (Between(view, "only the first of ", " frames is kept", middle) && Digits(middle))
    return "全 " + std::string(middle) +
           " フレームのうち最初のフレームだけを残しました (アニメーションは失われます)";
  if (Between(view, "the logical screen is grown to ", " to hold every frame", middle)) {
    const size_t by = middle.find(" x ");
    if (by != std::string_view::npos && Digits(middle.substr(0, by)) &&
        Digits(middle.substr(by + 3)))
      return "すべてのフレームが収まるよう論理画面を " + std::string(middle) + " に広げました";
  }
  if (Between(view, kIccOtherColoursStart, kIccOtherColoursTail, middle))
    return "ICC プロファイルは残しません: " + std::string(middle) +
           " の色を表すもので、回転した画像は RGB です";
  if (Between(view, kNotLosslessStart, "", middle)) {
    const size_t quality = middle.rfind(kReencodedStart);
    if (quality != std::string_view::npos) {
      const std::string reason(middle.substr(0, quality));
      const std::string_view level = middle.substr(quality + std::strlen(kReencodedStart));
      if (Digits(level))
        return "無劣化では回転できませんでした (" + JapaneseObstacle(reason) + ")。品質 " +
               std::string(level) + " で再圧縮しました";
    }
  }
  return "読み込み時の警告: " + text;
}

std::string JapaneseReason(const std::string& reason) {
  static const struct {
    int Error;
    const char* Japanese;
  } kReasons[] = {
      {ENOSPC, "ディスクの空きが足りません"},
      {EDQUOT, "ディスクの使用量の上限を超えます"},
      {EACCES, "書き込む権限がありません"},
      {EPERM, "許可されていない操作です"},
      {EROFS, "読み取り専用のファイルシステムです"},
      {ENOENT, "フォルダがありません"},
      {ENOTDIR, "フォルダではありません"},
      {EISDIR, "同じ名前のフォルダがあります"},
      {ENAMETOOLONG, "名前が長すぎます"},
      {EIO, "入出力エラーです"},
      {EFBIG, "ファイルが大きすぎます"},
  };
  for (const auto& known : kReasons)
    if (reason == std::strerror(known.Error)) return known.Japanese;
  return reason;
}

}  // namespace kestrune
