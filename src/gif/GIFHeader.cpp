#include "gif/GIFHeader.h"

#include "gif/GIFImage.h"

namespace kestrune {

TGIFHeader::TGIFHeader(TGIFImage* owner_image)
    : TGIFItem(owner_image), GlobalMap(std::make_unique<TGIFGlobalColorMap>(this)) {
  Reset();
}

void TGIFHeader::Reset() {
  GlobalMap->Reset();
  ScreenDescriptor = TGIFScreenDescriptor{};
}

int TGIFHeader::RequiredVersion() const {
  return GlobalMap->IsSorted || ScreenDescriptor.PixelAspect != 0 ? 2 : 1;
}

int TGIFHeader::ColorBits() const {
  return GlobalMap->ColorBits();
}

int TGIFHeader::ResolutionBits() const {
  return GlobalMap->ColorBits() - 1;
}

TColor TGIFHeader::BackgroundRGB() {
  return GlobalMap->ColorAt(ScreenDescriptor.BackgroundIndex);
}

void TGIFHeader::BuildScreenFlags() {
  const bool has_table = GlobalMap->EntryCount > 0;
  const int color_bits = OwnerImage ? OwnerImage->ColorBits() : ColorBits();
  const int resolution_bits = OwnerImage ? OwnerImage->ResolutionBits() : ResolutionBits();
  uint8_t flags = 0;
  if (has_table) flags |= 0x80;
  if (has_table && GlobalMap->IsSorted) flags |= 0x08;
  flags |= static_cast<uint8_t>((resolution_bits & 0x07) << 4);
  flags |= static_cast<uint8_t>(has_table ? (GlobalMap->ColorBits() - 1) & 0x07
                                          : (color_bits - 1) & 0x07);
  ScreenDescriptor.ScreenFlags = flags;
}

void TGIFHeader::CopyContent(const TGIFHeader& source) {
  if (&source == this) return;
  GlobalMap->CopyContent(*source.GlobalMap);
  ScreenDescriptor = source.ScreenDescriptor;
}

void TGIFHeader::CopyContent(const TGIFColorMap& source) {
  Reset();
  GlobalMap->CopyContent(source);
}

}  // namespace kestrune
