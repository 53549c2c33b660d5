// SPDX-License-Identifier: MIT
#include "gif/GIFTrailer.h"

#include "gif/GIFMessages.h"
#include "gif/GIFStreamIO.h"
#include "platform/Warnings.h"

namespace kestrune {

void TGIFTrailer::LoadFromStream(TStream& stream) {
  uint8_t byte = 0;
  // Only a byte that was read and is not the trailer byte warns; when no byte is left, the load
  // passes silently.
  if (ReadOneByte(stream, &byte) && byte != kTrailerByte)
    ReportWarning(kWarningSeverity, gif::kInvalidTrailerText);
}

void TGIFTrailer::SaveToStream(TStream& stream) {
  PutByte(stream, kTrailerByte);
}

}  // namespace kestrune
