/*
 * Supplies the extension base's construction, unlisting and introducer check, the class value of
 * each extension kind, the graphic control extension's flag setters, and the reading of a raw data
 * sub-block. Each StaticClass builds its TGIFExtensionClass once in a function-local static and
 * returns its address, so a class can be compared by pointer, as a refinement loop that stops when
 * ResolveClass returns its input needs. All three application classes share
 * ResolveAppExtensionClass, so whichever of them the registry yields, the identifier block decides
 * the final class. A graphic control extension ties itself to its frame: construction claims the
 * frame's empty ControlExtension slot and destruction gives it back.
 */
#include "gif/GIFExtensions.h"

#include "gif/GIFException.h"
#include "gif/GIFImage.h"
#include "gif/GIFMessages.h"
#include "gif/GIFSubImage.h"

namespace kestrune {

namespace {

// The factory stored in each class value; the frame it is given becomes the new extension's
// OwnerFrame through the TGIFExtension constructor.
template <class T>
std::unique_ptr<TGIFExtension> Make(TGIFSubImage* frame) {
  return std::make_unique<T>(frame);
}

}  // namespace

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
  if (start[0] != 0x21) RaiseGifError(gif::kInvalidExtensionIntroducerText);
  if (start[1] != ExtensionLabel()) RaiseGifError(gif::kExtensionLabelMismatchText);
}

// Graphic Control Extension.

const TGIFExtensionClass* TGIFGraphicControlExtension::StaticClass() {
  // Built on the first call and returned by address afterwards, so every call gives the same
  // pointer.
  static const TGIFExtensionClass cls{"TGIFGraphicControlExtension",
                                      Make<TGIFGraphicControlExtension>, ResolveToSelf};
  return &cls;
}

TGIFGraphicControlExtension::TGIFGraphicControlExtension(TGIFSubImage* owner_frame)
    : TGIFExtension(owner_frame) {
  // Only the first graphic control extension made for a frame becomes its ControlExtension; later
  // ones are constructed but leave the slot as it is.
  if (OwnerFrame && !OwnerFrame->ControlExtension) OwnerFrame->ControlExtension = this;
}

TGIFGraphicControlExtension::~TGIFGraphicControlExtension() {
  if (!OwnerFrame) return;
  if (OwnerFrame->ControlExtension == this) OwnerFrame->ControlExtension = nullptr;
  // Transparent() is read from this extension's own flags, so an extension without bit 0 leaves
  // the frame's HasTransparency as it is.
  if (Transparent()) OwnerFrame->HasTransparency = false;
}

void TGIFGraphicControlExtension::SetTransparent(bool transparent) {
  if (transparent) {
    ControlBlock.ControlFlags |= 0x01;
    // Only setting the bit touches the frame; clearing it in the else branch leaves
    // HasTransparency unchanged.
    if (OwnerFrame) OwnerFrame->HasTransparency = true;
  } else {
    ControlBlock.ControlFlags &= static_cast<uint8_t>(~0x01);
  }
}

void TGIFGraphicControlExtension::SetTransparentIndex(uint8_t index) {
  TGIFColorMap* map = OwnerFrame ? OwnerFrame->EffectiveColorMap() : nullptr;
  // A table with EntryCount 0 skips the check and any index is stored. With 16 entries, index 20
  // warns and stores 0, while index 15 is kept.
  if (map && map->EntryCount != 0 && index >= map->EntryCount) {
    ReportWarning(gif::kWarningSeverity, gif::kInvalidColorIndexText);
    index = 0;
  }
  ControlBlock.TransparentIndex = index;
}

void TGIFGraphicControlExtension::SetUserInput(bool user_input) {
  if (user_input)
    ControlBlock.ControlFlags |= 0x02;
  else
    ControlBlock.ControlFlags &= static_cast<uint8_t>(~0x02);
}

void TGIFGraphicControlExtension::SetDisposal(int disposal) {
  // Disposal sits in bits 4-2, and only the argument's low three bits are kept. Flags 0x05
  // (transparent, disposal 1) with disposal 2: 0x05 & ~0x1C = 0x01, then | (2 << 2) gives 0x09.
  ControlBlock.ControlFlags =
      static_cast<uint8_t>((ControlBlock.ControlFlags & ~0x1C) | ((disposal & 0x07) << 2));
}

// Plain Text and Comment Extensions.

const TGIFExtensionClass* TGIFTextExtension::StaticClass() {
  static const TGIFExtensionClass cls{"TGIFTextExtension", Make<TGIFTextExtension>, ResolveToSelf};
  return &cls;
}

const TGIFExtensionClass* TGIFCommentExtension::StaticClass() {
  static const TGIFExtensionClass cls{"TGIFCommentExtension", Make<TGIFCommentExtension>,
                                      ResolveToSelf};
  return &cls;
}

// Application Extensions.

const TGIFExtensionClass* TGIFApplicationExtension::StaticClass() {
  // The base is abstract, so its factory makes a TGIFUnknownAppExtension; its resolver still lets
  // the identifier block pick a registered class.
  static const TGIFExtensionClass cls{"TGIFApplicationExtension", Make<TGIFUnknownAppExtension>,
                                      ResolveAppExtensionClass};
  return &cls;
}

const TGIFExtensionClass* TGIFUnknownAppExtension::StaticClass() {
  static const TGIFExtensionClass cls{"TGIFUnknownAppExtension", Make<TGIFUnknownAppExtension>,
                                      ResolveAppExtensionClass};
  return &cls;
}

const TGIFExtensionClass* TGIFAppExtNSLoop::StaticClass() {
  static const TGIFExtensionClass cls{"TGIFAppExtNSLoop", Make<TGIFAppExtNSLoop>,
                                      ResolveAppExtensionClass};
  return &cls;
}

TGIFAppExtNSLoop::TGIFAppExtNSLoop(TGIFSubImage* owner_frame)
    : TGIFApplicationExtension(owner_frame) {
  static constexpr char kIdent[] = "NETSCAPE2.0";
  // Copies the 11 bytes AppIdent holds, the 8-byte identifier and the 3-byte authentication code;
  // the literal's terminating zero is not copied.
  for (size_t i = 0; i < AppIdent.size(); ++i) AppIdent[i] = static_cast<uint8_t>(kIdent[i]);
}

void TGIFBlock::LoadFromStream(TStream& stream) {
  // The buffer was sized to BlockLength by the constructor, so this read fills it exactly.
  ReadExact(stream, BlockBytes.get(), BlockLength);
}

}  // namespace kestrune
