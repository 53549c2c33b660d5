// SPDX-License-Identifier: MIT
// TGIFHeader: the Logical Screen Descriptor, held byte for byte as stored, and the global
// colour table it owns. The 6-byte signature and version are not stored.
#pragma once

#include <bit>
#include <cstdint>
#include <memory>

#include "gif/GIFGlobalColorMap.h"
#include "gif/GIFItem.h"

namespace kestrune {

static_assert(std::endian::native == std::endian::little,
              "GIF records are held as stored: little-endian hosts only");

// Packed, exactly as stored: read the 16-bit fields by value; do not bind references or
// pointers to them (they may be misaligned).
#pragma pack(push, 1)
struct TGIFScreenDescriptor {
  uint16_t LogicalWidth = 0;
  uint16_t LogicalHeight = 0;
  uint8_t ScreenFlags = 0;  // bit 7 global table, bits 6-4 resolution, 3 sort, 2-0 size
  uint8_t BackgroundIndex = 0;
  uint8_t PixelAspect = 0;
};
#pragma pack(pop)
static_assert(sizeof(TGIFScreenDescriptor) == 7);

class TGIFHeader : public TGIFItem {
 public:
  explicit TGIFHeader(TGIFImage* owner_image);

  int RequiredVersion() const override;
  // The signature ("GIF" in any letter case, at the start or 4 bytes later; the version is
  // not examined), the descriptor and the global table.
  void LoadFromStream(TStream& stream) override;
  // "GIF", the version the image requires ("Unsupported GIF version" for an image without
  // frames, before any byte), the descriptor with ScreenFlags rebuilt, the global table.
  void SaveToStream(TStream& stream) override;

  // Resets GlobalMap and zeroes the descriptor.
  void Reset();
  int ColorBits() const;
  int ResolutionBits() const;
  TColor BackgroundRGB();
  // Sets ScreenFlags from the colour tables as they will be written.
  void BuildScreenFlags();
  void CopyContent(const TGIFHeader& source);
  void CopyContent(const TGIFColorMap& source);

  TGIFScreenDescriptor ScreenDescriptor;
  std::unique_ptr<TGIFGlobalColorMap> GlobalMap;
};

}  // namespace kestrune
