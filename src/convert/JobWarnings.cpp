// SPDX-License-Identifier: MIT
#include "convert/JobWarnings.h"

#include "gif/GIFMessages.h"

namespace kestrune {

// Without a sink the handler is empty. Otherwise the lambda holds this channel by pointer, so the
// handler must not outlive it, and it ignores the reader's first two arguments.
TWarningHandler TJobWarnings::Handler() const {
  if (!sink_) return {};
  return [this](const void*, int, const TWarning& warning) { (*this)(warning); };
}

// This works like Handler, but each of the codec's texts is first turned into its code by
// GifWarningOf.
std::function<void(const void*, int, const std::string&)> TJobWarnings::GifHandler() const {
  if (!sink_) return {};
  return [this](const void*, int, const std::string& text) { (*this)(GifWarningOf(text)); };
}

namespace {

// This table pairs each fixed text of the GIF codec with its warning code. Both lookups below scan
// it in order and take the first match.
const struct {
  const char* Text;
  TWarningId Id;
} kGifCodes[] = {
    {gif::kPrematureEndText, TWarningId::GifPrematureEnd},
    {gif::kInvalidExtensionIntroducerText, TWarningId::GifInvalidExtensionIntroducer},
    {gif::kUnknownExtensionText, TWarningId::GifUnknownExtension},
    {gif::kUnknownBlockText, TWarningId::GifUnknownBlock},
    {gif::kInvalidTrailerText, TWarningId::GifInvalidTrailer},
    {gif::kImageExceedsScreenText, TWarningId::GifImageExceedsScreen},
    {gif::kBitBufferUnderrunText, TWarningId::GifBitBufferUnderrun},
    {gif::kCircularTableText, TWarningId::GifCircularTable},
    {gif::kInvalidColorIndexText, TWarningId::GifInvalidColorIndex},
    {gif::kColorTableEmptyText, TWarningId::GifColorTableEmpty},
    {gif::kImageWidthTooSmallText, TWarningId::GifImageWidthTooSmall},
    {gif::kImageHeightTooSmallText, TWarningId::GifImageHeightTooSmall},
};

}  // namespace

// A text matches only by exact comparison; an unknown text becomes a library warning that carries
// the text itself.
TWarning GifWarningOf(const std::string& text) {
  for (const auto& code : kGifCodes)
    if (text == code.Text) return {code.Id, {}, {}};
  return LibraryWarning(text);
}

const char* GifCodecText(TWarningId id) {
  for (const auto& code : kGifCodes)
    if (id == code.Id) return code.Text;
  return "";
}

}  // namespace kestrune
