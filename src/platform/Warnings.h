// SPDX-License-Identifier: MIT
// Warnings: what a reader reports about damaged input that it still reads (pixel data that
// ends early, say), and what a conversion leaves out. Every layer reports them in one
// vocabulary, a code with its arguments; only the front ends put them into words
// (kestrune-cli in English, the window in Japanese), each through a switch over the codes.
// A library's own words (libpng's, libjpeg's) are the one kind that stays text.
//
//   warn({TWarningId::GifFramesDropped, {12}});          // "only the first of 12 frames ..."
//   warn(LibraryWarning("Corrupt JPEG data: ..."));     // a library's text, as it said it
//
// A picture object carries an optional handler; when none is set, warnings are dropped. The
// handler runs on the reader's thread, after the reader has left any C library it uses, so it
// may throw.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace kestrune {

// Each code's arguments are listed after it: Numbers in that order, then Text.
enum class TWarningId {
  // A library's own words about damage it read past. Text.
  LibraryText,
  // BMP pixel data. Numbers: rows present, rows of the picture.
  BmpPixelDataEndsEarly,
  BmpRunLengthEndsEarly,
  // The GIF codec's warnings about damaged input; no arguments.
  GifPrematureEnd,
  GifInvalidExtensionIntroducer,
  GifUnknownExtension,
  GifUnknownBlock,
  GifInvalidTrailer,
  GifImageExceedsScreen,
  GifBitBufferUnderrun,
  GifCircularTable,
  GifInvalidColorIndex,
  GifColorTableEmpty,
  GifImageWidthTooSmall,
  GifImageHeightTooSmall,
  // What a conversion leaves out or changes.
  GifFramesDropped,        // Numbers: the frames of the file
  GifTransparencyDropped,  // none
  GifScreenGrown,          // Numbers: the screen's new width, height
  JpegMetadataOverBudget,  // none
  IccDamaged,              // none
  IccOtherColours,         // Text: the profile's four-character colour space ("GRAY")
  // A lossless turn that could not be made, and the picture re-encoded instead. Numbers:
  // the quality it was re-encoded at, then for NotLosslessEdges the width and block width
  // (both 0 when whole blocks fill the width), the height and block height (0 likewise).
  NotLosslessEdges,
  NotLosslessMemory,
  NotLosslessScans,
  NotLosslessNoOutput,
  NotLosslessLibrary,  // Text: the library's reason
  // A file copied although its EXIF orientation shows it as portrait; none.
  PortraitByExif,
  // A file of several pictures (a HEIF file's other images, an animated WebP, a multi-page
  // TIFF) of which only the primary or first is converted. Numbers: the pictures of the file.
  OtherPicturesDropped,
  // A file not handled that an option would read. Text: the option's long name, then a
  // space and the file's extension as written ("other-formats .HEIC").
  OptionWouldRead,
  // --srgb: colours left as they are. ColoursUnreadable: the profile or chromaticities cannot
  // be read; none. ColoursUnknownNclx: Numbers: the nclx primaries and transfer code points.
  ColoursUnreadable,
  ColoursUnknownNclx,
};
// Every code, for those that walk them all (the renderers' tests).
inline constexpr TWarningId kLastWarningId = TWarningId::ColoursUnknownNclx;

struct TWarning {
  TWarningId Id = TWarningId::LibraryText;
  std::vector<long long> Numbers;
  std::string Text;
  bool operator==(const TWarning&) const = default;
};

inline TWarning LibraryWarning(std::string text) {
  return {TWarningId::LibraryText, {}, std::move(text)};
}

// The code's name as written here ("GifFramesDropped"), for tools and test reports.
const char* WarningIdName(TWarningId id);

// Severity of a warning: the reading goes on.
inline constexpr int kWarningSeverity = 1;

using TWarningHandler =
    std::function<void(const void* sender, int severity, const TWarning& warning)>;

}  // namespace kestrune
