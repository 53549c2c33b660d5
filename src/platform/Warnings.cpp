// SPDX-License-Identifier: MIT
#include "platform/Warnings.h"

namespace kestrune {

// Returns a string literal equal to the enumerator's own name. Its storage lasts the whole program
// and needs no freeing.
const char* WarningIdName(TWarningId id) {
  switch (id) {
    case TWarningId::LibraryText:
      return "LibraryText";
    case TWarningId::BmpPixelDataEndsEarly:
      return "BmpPixelDataEndsEarly";
    case TWarningId::BmpRunLengthEndsEarly:
      return "BmpRunLengthEndsEarly";
    case TWarningId::GifPrematureEnd:
      return "GifPrematureEnd";
    case TWarningId::GifInvalidExtensionIntroducer:
      return "GifInvalidExtensionIntroducer";
    case TWarningId::GifUnknownExtension:
      return "GifUnknownExtension";
    case TWarningId::GifUnknownBlock:
      return "GifUnknownBlock";
    case TWarningId::GifInvalidTrailer:
      return "GifInvalidTrailer";
    case TWarningId::GifImageExceedsScreen:
      return "GifImageExceedsScreen";
    case TWarningId::GifBitBufferUnderrun:
      return "GifBitBufferUnderrun";
    case TWarningId::GifCircularTable:
      return "GifCircularTable";
    case TWarningId::GifInvalidColorIndex:
      return "GifInvalidColorIndex";
    case TWarningId::GifColorTableEmpty:
      return "GifColorTableEmpty";
    case TWarningId::GifImageWidthTooSmall:
      return "GifImageWidthTooSmall";
    case TWarningId::GifImageHeightTooSmall:
      return "GifImageHeightTooSmall";
    case TWarningId::GifFramesDropped:
      return "GifFramesDropped";
    case TWarningId::GifTransparencyDropped:
      return "GifTransparencyDropped";
    case TWarningId::GifScreenGrown:
      return "GifScreenGrown";
    case TWarningId::JpegMetadataOverBudget:
      return "JpegMetadataOverBudget";
    case TWarningId::IccDamaged:
      return "IccDamaged";
    case TWarningId::IccOtherColours:
      return "IccOtherColours";
    case TWarningId::ColoursUnreadable:
      return "ColoursUnreadable";
    case TWarningId::ColoursUnknownNclx:
      return "ColoursUnknownNclx";
    case TWarningId::NotLosslessEdges:
      return "NotLosslessEdges";
    case TWarningId::NotLosslessMemory:
      return "NotLosslessMemory";
    case TWarningId::NotLosslessScans:
      return "NotLosslessScans";
    case TWarningId::NotLosslessNoOutput:
      return "NotLosslessNoOutput";
    case TWarningId::NotLosslessLibrary:
      return "NotLosslessLibrary";
    case TWarningId::PortraitByExif:
      return "PortraitByExif";
    case TWarningId::OtherPicturesDropped:
      return "OtherPicturesDropped";
    case TWarningId::OptionWouldRead:
      return "OptionWouldRead";
  }
  // Reached by a value that matches no case, such as an integer cast to TWarningId, since the
  // switch has no default.
  return "?";
}

}  // namespace kestrune
