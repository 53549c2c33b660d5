// SPDX-License-Identifier: MIT
#include "cli/EnglishTexts.h"

#include <cstring>

#include "convert/JobWarnings.h"

namespace kestrune {

namespace {

// A number the warning does not carry reads as 0, so a short Numbers list still formats: empty
// Numbers make RowsPresent say "0 of 0 rows present".
long long Number(const TWarning& warning, size_t index) {
  return index < warning.Numbers.size() ? warning.Numbers[index] : 0;
}

// Numbers 0 and 1 are the rows present and the rows expected: {12, 40} with "pixel" gives "pixel
// data ends early: 12 of 40 rows present".
std::string RowsPresent(const char* what, const TWarning& warning) {
  return std::string(what) + " data ends early: " + std::to_string(Number(warning, 0)) + " of " +
         std::to_string(Number(warning, 1)) + " rows present";
}

// "its width (61) is not a multiple of its block width (16)", for each side that is.
std::string Edges(const TWarning& warning) {
  // Numbers 1 and 2 are the width and its block width, 3 and 4 the height and its block height; 0
  // is the quality that NotLossless reads. A side whose block size is 0 is left out, so {85, 61,
  // 16, 48, 0} names only the width, and both sides are joined by " and ".
  std::string reasons;
  for (const auto& [side, at] : {std::pair{"width", 1}, std::pair{"height", 3}}) {
    if (Number(warning, at + 1) == 0) continue;
    if (!reasons.empty()) reasons += " and ";
    reasons += std::string("its ") + side + " (" + std::to_string(Number(warning, at)) +
               ") is not a multiple of its block " + side + " (" +
               std::to_string(Number(warning, at + 1)) + ")";
  }
  return reasons;
}

// Number 0 is the quality of the re-encoding: {85} with "it has more scans than allowed" ends ";
// re-encoded at quality 85".
std::string NotLossless(const std::string& reason, const TWarning& warning) {
  return "not turned losslessly: " + reason + "; re-encoded at quality " +
         std::to_string(Number(warning, 0));
}

}  // namespace

std::string EnglishWarning(const TWarning& warning) {
  switch (warning.Id) {
    case TWarningId::LibraryText:
      return warning.Text;
    case TWarningId::BmpPixelDataEndsEarly:
      return RowsPresent("pixel", warning);
    case TWarningId::BmpRunLengthEndsEarly:
      return RowsPresent("run-length", warning);
    case TWarningId::GifPrematureEnd:
    case TWarningId::GifInvalidExtensionIntroducer:
    case TWarningId::GifUnknownExtension:
    case TWarningId::GifUnknownBlock:
    case TWarningId::GifInvalidTrailer:
    case TWarningId::GifImageExceedsScreen:
    case TWarningId::GifBitBufferUnderrun:
    case TWarningId::GifCircularTable:
    case TWarningId::GifInvalidColorIndex:
    case TWarningId::GifColorTableEmpty:
    case TWarningId::GifImageWidthTooSmall:
    case TWarningId::GifImageHeightTooSmall:
      return GifCodecText(warning.Id);  // the codec's own English
    case TWarningId::GifFramesDropped:
      return "only the first of " + std::to_string(Number(warning, 0)) + " frames is kept";
    case TWarningId::GifTransparencyDropped:
      return "transparency is not kept";
    case TWarningId::GifScreenGrown:
      return "the logical screen is grown to " + std::to_string(Number(warning, 0)) + " x " +
             std::to_string(Number(warning, 1)) + " to hold every frame";
    case TWarningId::JpegMetadataOverBudget:
      return "metadata past 32 MiB is not kept";
    case TWarningId::IccDamaged:
      return "the ICC profile is damaged and not kept";
    case TWarningId::IccOtherColours:
      return "the ICC profile is not kept: it describes " + warning.Text +
             " colours, the turned picture is RGB";
    case TWarningId::ColoursUnreadable:
      return "colours not converted into sRGB: their description cannot be read";
    case TWarningId::ColoursUnknownNclx:
      return "colours not converted into sRGB: nclx primaries " +
             std::to_string(Number(warning, 0)) + " with transfer " +
             std::to_string(Number(warning, 1)) + " are not known";
    case TWarningId::NotLosslessEdges:
      return NotLossless(Edges(warning), warning);
    case TWarningId::NotLosslessMemory:
      return NotLossless("it would need more memory than allowed", warning);
    case TWarningId::NotLosslessScans:
      return NotLossless("it has more scans than allowed", warning);
    case TWarningId::NotLosslessNoOutput:
      return NotLossless("the transformer made no output", warning);
    case TWarningId::NotLosslessLibrary:
      return NotLossless(warning.Text, warning);
    case TWarningId::PortraitByExif:
      return "shown as portrait by its EXIF orientation; --auto-orient would turn it";
    case TWarningId::OtherPicturesDropped:
      return "only the first (primary) of " + std::to_string(Number(warning, 0)) +
             " pictures is converted";
    case TWarningId::OptionWouldRead: {
      // Text is the option name, a space, then the extensions: "other-formats .HEIC" gives
      // "--other-formats reads .HEIC files". With no space the whole text is the option and
      // nothing stands between "reads" and "files".
      const size_t space = warning.Text.find(' ');
      return "--" + warning.Text.substr(0, space) + " reads " +
             (space == std::string::npos ? std::string() : warning.Text.substr(space + 1)) +
             " files";
    }
  }
  // Reached only for an Id that no case names, which then shows the warning's own text.
  return warning.Text;
}

std::string EnglishReason(int error_number) {
  return std::strerror(error_number);
}

namespace {

// kFileCountEnd, and any value outside the enumerators, give "".
const char* CountWords(TFileCount kind) {
  switch (kind) {
    case TFileCount::Turned:
      return "turned";
    case TFileCount::Copied:
      return "copied";
    case TFileCount::NotHandled:
      return "not handled";
    case TFileCount::Failed:
      return "failed";
    case TFileCount::Skipped:
      return "skipped";
    case TFileCount::UpToDate:
      return "up to date";
    case TFileCount::kFileCountEnd:
      break;
  }
  return "";
}

}  // namespace

std::string EnglishSummary(const TRunSummary& summary) {
  // Only a count of exactly 1 is singular: 1 gives "1 file", and 0 gives "0 files".
  std::string text = std::to_string(summary.Files()) + (summary.Files() == 1 ? " file" : " files");
  // The first count shown follows ": " and each later one ", ", so skipped zero counts leave no
  // stray commas. Files 3 with Turned 2 and Failed 1 gives "3 files: 2 turned, 1 failed".
  const char* separator = ": ";
  for (size_t i = 0; i < kFileCounts; ++i) {
    const auto kind = static_cast<TFileCount>(i);
    if (summary.Count(kind) == 0) continue;
    text += separator + std::to_string(summary.Count(kind)) + " " + CountWords(kind);
    separator = ", ";
  }
  // When every count is zero the warnings take the ": " separator: "2 files: 1 warning".
  if (summary.Warnings() != 0)
    text += separator + std::to_string(summary.Warnings()) +
            (summary.Warnings() == 1 ? " warning" : " warnings");
  return text;
}

}  // namespace kestrune
