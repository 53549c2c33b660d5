// SPDX-License-Identifier: MIT
// Every warning code through both front ends' words: kestrune-cli's English (the texts users
// and scripts have seen, byte for byte) and the window's Japanese, and the system's reasons.
// The table must hold every code: a code added without its words here fails.
#include <QTest>
#include <cerrno>
#include <cstring>
#include <set>

#include "app/WarningTexts.h"
#include "cli/EnglishTexts.h"

namespace kestrune::test {

namespace {

// Both expected texts must match byte for byte. Japanese is written as a UTF-8 literal and
// compared as a QString.
struct TRow {
  TWarning Warning;
  const char* English;
  const char* Japanese;
};

// Numbers and text default to empty, so a code without arguments is written W(id).
TWarning W(TWarningId id, std::vector<long long> numbers = {}, std::string text = {}) {
  return {id, std::move(numbers), std::move(text)};
}

// Some codes appear more than once to cover their variants. LibraryText has two rows: one library
// text is rendered in Japanese with the text quoted after a prefix, and "Not enough image data" is
// rendered in whole Japanese words. NotLosslessEdges also has two rows. {90, 61, 16, 45, 8} is the
// quality, then width and block width, then height and block height, and both clauses appear.
// {100, 0, 0, 61, 16} has its width pair at 0, so only the height clause is rendered.
const TRow kRows[] = {
    {LibraryWarning("Corrupt JPEG data: 3 extraneous bytes before marker 0xd9"),
     "Corrupt JPEG data: 3 extraneous bytes before marker 0xd9",
     "読み込み時の警告: Corrupt JPEG data: 3 extraneous bytes before marker 0xd9"},
    {LibraryWarning("Not enough image data"), "Not enough image data", "画像データが足りません"},
    {W(TWarningId::BmpPixelDataEndsEarly, {1, 3}), "pixel data ends early: 1 of 3 rows present",
     "画素データが途中で終わっています (全 3 行のうち 1 行)"},
    {W(TWarningId::BmpRunLengthEndsEarly, {2, 9}),
     "run-length data ends early: 2 of 9 rows present",
     "ランレングスのデータが途中で終わっています (全 9 行のうち 2 行)"},
    {W(TWarningId::GifPrematureEnd), "Premature end of data", "データが途中で終わっています"},
    {W(TWarningId::GifInvalidExtensionIntroducer), "Invalid extension introducer",
     "拡張ブロックの識別子が正しくありません"},
    {W(TWarningId::GifUnknownExtension), "Unknown extension type", "不明な拡張ブロックがあります"},
    {W(TWarningId::GifUnknownBlock), "Unknown GIF block type", "不明なブロックがあります"},
    {W(TWarningId::GifInvalidTrailer), "Invalid Image trailer", "終端ブロックが正しくありません"},
    {W(TWarningId::GifImageExceedsScreen), "Image exceeds Logical Screen size",
     "画像が論理画面からはみ出しています"},
    {W(TWarningId::GifBitBufferUnderrun), "Decoder bit buffer under-run",
     "圧縮データが途中で足りなくなりました"},
    {W(TWarningId::GifCircularTable), "Circular decoder table entry",
     "圧縮データの辞書が循環しています"},
    {W(TWarningId::GifInvalidColorIndex), "Invalid color index",
     "色番号がカラーテーブルの範囲外です"},
    {W(TWarningId::GifColorTableEmpty), "Color table is empty", "カラーテーブルが空です"},
    {W(TWarningId::GifImageWidthTooSmall), "Image width too small for contained frames",
     "論理画面の幅がフレームより小さくなっています"},
    {W(TWarningId::GifImageHeightTooSmall), "Image height too small for contained frames",
     "論理画面の高さがフレームより小さくなっています"},
    {W(TWarningId::GifFramesDropped, {12}), "only the first of 12 frames is kept",
     "全 12 フレームのうち最初のフレームだけを残しました (アニメーションは失われます)"},
    {W(TWarningId::GifTransparencyDropped), "transparency is not kept", "透明色は残りません"},
    {W(TWarningId::GifScreenGrown, {30, 20}),
     "the logical screen is grown to 30 x 20 to hold every frame",
     "すべてのフレームが収まるよう論理画面を 30 x 20 に広げました"},
    {W(TWarningId::JpegMetadataOverBudget), "metadata past 32 MiB is not kept",
     "32 MiB を超えるメタデータは残しません"},
    {W(TWarningId::IccDamaged), "the ICC profile is damaged and not kept",
     "ICC プロファイルが壊れているため残しません"},
    {W(TWarningId::IccOtherColours, {}, "CMYK"),
     "the ICC profile is not kept: it describes CMYK colours, the turned picture is RGB",
     "ICC プロファイルは残しません: CMYK の色を表すもので、回転した画像は RGB です"},
    {W(TWarningId::ColoursUnreadable),
     "colours not converted into sRGB: their description cannot be read",
     "色の記述を読めないため sRGB に変換しません"},
    {W(TWarningId::ColoursUnknownNclx, {9, 16}),
     "colours not converted into sRGB: nclx primaries 9 with transfer 16 are not known",
     "nclx の原色 9・伝達特性 16 には対応していないため sRGB に変換しません"},
    {W(TWarningId::NotLosslessEdges, {90, 61, 16, 45, 8}),
     "not turned losslessly: its width (61) is not a multiple of its block width (16) and its "
     "height (45) is not a multiple of its block height (8); re-encoded at quality 90",
     "無劣化では回転できませんでした (幅 61 がブロックの幅 16 の倍数ではありません、"
     "高さ 45 がブロックの高さ 8 の倍数ではありません)。品質 90 で再圧縮しました"},
    {W(TWarningId::NotLosslessEdges, {100, 0, 0, 61, 16}),
     "not turned losslessly: its height (61) is not a multiple of its block height (16); "
     "re-encoded at quality 100",
     "無劣化では回転できませんでした (高さ 61 がブロックの高さ 16 の倍数ではありません)。品質 100 "
     "で再圧縮しました"},
    {W(TWarningId::NotLosslessMemory, {100}),
     "not turned losslessly: it would need more memory than allowed; re-encoded at quality 100",
     "無劣化では回転できませんでした (許されたメモリを超えます)。品質 100 で再圧縮しました"},
    {W(TWarningId::NotLosslessScans, {100}),
     "not turned losslessly: it has more scans than allowed; re-encoded at quality 100",
     "無劣化では回転できませんでした (スキャンの数が上限を超えます)。品質 100 で再圧縮しました"},
    {W(TWarningId::NotLosslessNoOutput, {70}),
     "not turned losslessly: the transformer made no output; re-encoded at quality 70",
     "無劣化では回転できませんでした (変換の結果が得られませんでした)。品質 70 で再圧縮しました"},
    {W(TWarningId::NotLosslessLibrary, {100}, "Bogus transform"),
     "not turned losslessly: Bogus transform; re-encoded at quality 100",
     "無劣化では回転できませんでした (Bogus transform)。品質 100 で再圧縮しました"},
    {W(TWarningId::PortraitByExif),
     "shown as portrait by its EXIF orientation; --auto-orient would turn it",
     "EXIF の向きでは縦長に表示される画像です。オプションの「向きを自動補正」をオンにすると"
     "回転します"},
    {W(TWarningId::OtherPicturesDropped, {3}),
     "only the first (primary) of 3 pictures is converted",
     "全 3 枚の画像のうち最初 (主) の画像だけを変換しました"},
    {W(TWarningId::OptionWouldRead, {}, "other-formats .HEIC"), "--other-formats reads .HEIC files",
     "オプションの「HEIC・WebP・TIFF も読む」をオンにすると .HEIC のファイルも読みます"},
};

}  // namespace

class TWarningWordsTest : public QObject {
  Q_OBJECT

 private slots:
  // Every row goes through both renderers while the codes it uses are collected. Then each integer
  // from 0 to kLastWarningId must have been seen; the enum's codes run consecutively from zero, so
  // the walk reaches each one. The failure message is the missing code's name from WarningIdName.
  // kLastWarningId must name the last code for a newly added code to be checked.
  void EveryCodeInEnglishAndJapanese() {
    std::set<int> seen;
    for (const TRow& row : kRows) {
      seen.insert(static_cast<int>(row.Warning.Id));
      QCOMPARE(EnglishWarning(row.Warning), std::string(row.English));
      QCOMPARE(QString::fromStdString(JapaneseWarning(row.Warning)),
               QString::fromUtf8(row.Japanese));
    }
    for (int id = 0; id <= static_cast<int>(kLastWarningId); ++id)
      QVERIFY2(seen.count(id), WarningIdName(static_cast<TWarningId>(id)));
  }

  // The English reason is always the system's strerror text. The Japanese reason has its own words
  // for known errno values such as ENOSPC and EROFS, and falls back to strerror for any other
  // value, shown here with ETXTBSY.
  void ReasonsOfFailedCopies() {
    QCOMPARE(EnglishReason(ENOSPC), std::string(std::strerror(ENOSPC)));
    QCOMPARE(JapaneseReason(ENOSPC), std::string("ディスクの空きが足りません"));
    QCOMPARE(JapaneseReason(EROFS), std::string("読み取り専用のファイルシステムです"));
    QCOMPARE(JapaneseReason(ETXTBSY), std::string(std::strerror(ETXTBSY)));  // not known
  }
};

}  // namespace kestrune::test

// Runs the slots without constructing a QApplication, since the renderers need no application
// object.
QTEST_APPLESS_MAIN(kestrune::test::TWarningWordsTest)
#include "test_warning_words.moc"
