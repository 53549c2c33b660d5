// SPDX-License-Identifier: MIT
#include "gif/GIFExtension.h"

#include "gif/GIFException.h"
#include "gif/GIFExtensionList.h"
#include "gif/GIFMessages.h"
#include "gif/GIFStreamIO.h"
#include "gif/GIFSubImage.h"

namespace kestrune {

// Each class with nothing to refine uses this as its ResolveClass, so a refinement loop ends at
// once because the answer equals the class it asked.
const TGIFExtensionClass* ResolveToSelf(const TGIFExtensionClass* self, TStream&) {
  return self;
}

TGIFExtension::TGIFExtension(TGIFSubImage* owner_frame)
    : TGIFItem(owner_frame ? owner_frame->OwnerImage : nullptr), OwnerFrame(owner_frame) {}

TGIFExtension::~TGIFExtension() {
  if (OwnerFrame && OwnerFrame->ExtensionItems) {
    // Still listed (destroyed by someone other than the list): unlist without a second delete.
    OwnerFrame->ExtensionItems->Detach(this).release();
  }
}

void TGIFExtension::ReadIntroducer(TStream& stream) {
  uint8_t start[2];
  ReadExact(stream, start, sizeof start);
  // The introducer is checked before the label, so a block with the wrong first byte raises the
  // introducer text even when its label would match.
  if (start[0] != kExtensionIntroducer) RaiseGifError(gif::kInvalidExtensionIntroducerText);
  if (start[1] != ExtensionLabel()) RaiseGifError(gif::kExtensionLabelMismatchText);
}

// Writes the two bytes in the order ReadIntroducer checks them, so a saved block reads back under
// the same label.
void TGIFExtension::WriteIntroducer(TStream& stream) {
  PutByte(stream, kExtensionIntroducer);
  PutByte(stream, ExtensionLabel());
}

}  // namespace kestrune
