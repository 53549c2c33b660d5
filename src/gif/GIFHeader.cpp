// SPDX-License-Identifier: MIT
#include "gif/GIFHeader.h"

#include <cctype>

#include "gif/GIFImage.h"

namespace kestrune {

namespace {

constexpr char kVersionTexts[] = "87a89a";

// Compares the first three bytes with "GIF" regardless of letter case; the three version bytes
// after them are never looked at.
bool IsGifSignature(const uint8_t* bytes) {
  return std::toupper(bytes[0]) == 'G' && std::toupper(bytes[1]) == 'I' &&
         std::toupper(bytes[2]) == 'F';
}

}  // namespace

TGIFHeader::TGIFHeader(TGIFImage* owner_image)
    : TGIFItem(owner_image), GlobalMap(std::make_unique<TGIFGlobalColorMap>(this)) {
  Reset();
}

void TGIFHeader::LoadFromStream(TStream& stream) {
  const int64_t start = stream.Position();
  uint8_t signature[6];
  ReadExact(stream, signature, sizeof signature);
  // On a miss the stream moves to 4 bytes past where reading began and the 6 bytes are read again;
  // a second miss raises the invalid-signature error.
  if (!IsGifSignature(signature)) {
    // Some files carry 4 bytes before the signature.
    stream.SetPosition(start + 4);
    ReadExact(stream, signature, sizeof signature);
    if (!IsGifSignature(signature)) RaiseGifError(gif::kInvalidSignatureText);
  }
  ReadExact(stream, &ScreenDescriptor, sizeof ScreenDescriptor);
  // Bit 7 says a global table follows, and the low three bits n give 2 << n entries: n = 7 reads
  // 256 entries, n = 0 reads 2.
  if (ScreenDescriptor.ScreenFlags & 0x80)
    GlobalMap->ReadEntries(stream, 2 << (ScreenDescriptor.ScreenFlags & 0x07));
  else
    GlobalMap->Reset();
}

void TGIFHeader::SaveToStream(TStream& stream) {
  // With an owner, the image's version is used because it accounts for every frame; the header's
  // own version only covers the global table and aspect byte.
  const int version = OwnerImage ? OwnerImage->RequiredVersion() : RequiredVersion();
  if (version < 1 || version > 2) RaiseGifError(gif::kUnsupportedVersionText);
  BuildScreenFlags();
  stream.Write("GIF", 3);
  // Version 1 starts at offset 0 and writes "87a"; version 2 starts at offset 3 and writes "89a".
  stream.Write(kVersionTexts + 3 * (version - 1), 3);
  stream.Write(&ScreenDescriptor, sizeof(ScreenDescriptor));
  if (ScreenDescriptor.ScreenFlags & 0x80) GlobalMap->WriteEntries(stream);
}

void TGIFHeader::Reset() {
  GlobalMap->Reset();
  ScreenDescriptor = TGIFScreenDescriptor{};
}

int TGIFHeader::RequiredVersion() const {
  // A sorted global table or any non-zero aspect byte asks for version 2.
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
  // With a global table the size bits follow that table's own bits (8 colour bits store 7);
  // without one they carry the image's colour bits minus one.
  flags |= static_cast<uint8_t>(has_table ? (GlobalMap->ColorBits() - 1) & 0x07
                                          : (color_bits - 1) & 0x07);
  ScreenDescriptor.ScreenFlags = flags;
}

void TGIFHeader::CopyContent(const TGIFHeader& source) {
  // Copying onto itself returns at once, so the map is never copied onto itself.
  if (&source == this) return;
  GlobalMap->CopyContent(*source.GlobalMap);
  ScreenDescriptor = source.ScreenDescriptor;
}

void TGIFHeader::CopyContent(const TGIFColorMap& source) {
  Reset();
  GlobalMap->CopyContent(source);
}

}  // namespace kestrune
