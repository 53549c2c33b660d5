// SPDX-License-Identifier: MIT
// TGIFSubImage: one frame. It owns its extensions, its local colour table, the Image
// Descriptor held byte for byte as stored, and the raster: one colour-index byte per pixel,
// FrameWidth x FrameHeight bytes, rows top to bottom packed back to back.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "gif/GIFColorMap.h"
#include "gif/GIFExtensionList.h"
#include "gif/GIFItem.h"
#include "gif/GIFLocalColorMap.h"
#include "picture/Bitmap.h"
#include "platform/Palette.h"
#include "platform/PixelMemory.h"

namespace kestrune {

class TGIFGraphicControlExtension;

// Packed, exactly as stored: read the 16-bit fields by value; do not bind references or
// pointers to them (they may be misaligned).
#pragma pack(push, 1)
struct TGIFFrameDescriptor {
  uint8_t SeparatorByte = 0x2C;
  uint16_t FrameLeft = 0;
  uint16_t FrameTop = 0;
  uint16_t FrameWidth = 0;
  uint16_t FrameHeight = 0;
  uint8_t FrameFlags = 0;  // bit 7 local table, bit 6 interlaced, bit 5 sort, bits 2-0 size
};
#pragma pack(pop)
static_assert(sizeof(TGIFFrameDescriptor) == 10);

class TGIFSubImage : public TGIFItem {
 public:
  explicit TGIFSubImage(TGIFImage* owner_image);
  // Takes the frame out of its image's list first when it is still there.
  ~TGIFSubImage() override;

  int RequiredVersion() const override;
  // The frame's extensions, then (unless the data end or a trailer or zero byte follows) the
  // Image Descriptor as stored, the local table and the image data. A descriptor of width or
  // height 0 takes the logical screen's size, with a warning.
  void LoadFromStream(TStream& stream) override;
  // The extensions; then, unless the frame is empty, the descriptor with FrameFlags rebuilt,
  // the local table and the image data.
  void SaveToStream(TStream& stream) override;
  // Reads the image data after the descriptor and local table into a fresh raster: pixels
  // the data lack keep the fill value (the transparent index when the frame is
  // transparent, else 0). A frame larger than its own image data could fill at LZW's
  // densest (plus a megapixel) raises "Invalid image dimensions" before the raster is
  // allocated.
  void DecodeRaster(TStream& stream);
  // Sets FrameFlags from the local colour table as it will be written. A frame with a local
  // table loses its interlace flag (and is coded in row order) unless KeepsInterlace is set.
  void BuildFrameFlags();
  // Writes the image data after the descriptor and local table, with the encoder the
  // image's EncoderKind picks (TRLEEncoder for 1, TLZWEncoder otherwise).
  void EncodeRaster(TStream& stream);

  int ColorBits() const;
  int ResolutionBits() const { return ColorBits() - 1; }
  bool IsInterlaced() const { return FrameDescriptor.FrameFlags & 0x40; }
  // LocalMap if it has entries; else the image's GlobalMap if that has; else LocalMap.
  TGIFColorMap* EffectiveColorMap();

  // A fresh zero-filled raster of FrameWidth x FrameHeight bytes (none when 0). Raises
  // EOutOfMemory when the frame is larger than the codec allows, or when the rasters of the
  // image's frames together would pass their budget (PixelLimits.h).
  void AllocateRaster();
  void ReleaseRaster();
  // Allocates when there is no raster; "Image is empty" when it is 0 bytes.
  void EnsureRaster();
  uint8_t* RowAt(int y);
  uint8_t& PixelAt(int x, int y);

  void SetFrameBounds(int left, int top, int width, int height);
  void SetLeft(int left);
  void SetTop(int top);
  void SetWidth(int width);
  void SetHeight(int height);
  int Left() const { return FrameDescriptor.FrameLeft; }
  int Top() const { return FrameDescriptor.FrameTop; }
  int Width() const { return FrameDescriptor.FrameWidth; }
  int Height() const { return FrameDescriptor.FrameHeight; }

  void Reset();
  bool Empty() const;
  // Drops CachedPalette and, when CachedBitmap carries a palette, CachedBitmap too.
  void SetPaletteToNone();
  void ReleaseBitmaps();  // CachedBitmap and MaskHandle; the mask becomes stale

  // Bitmap import. FillFromGraphic replaces the frame's content: from a
  // bitmap (indexed bitmaps kept as they are, others reduced by the owning image's settings),
  // from another frame (a deep copy), or nothing (Reset).
  void FillFromGraphic(TBitmap& source);
  void FillFromGraphic(TGIFSubImage* source);
  // As FillFromGraphic(TBitmap&), taking the bitmap over: the pixels of an 8-bit one whose
  // rows have no padding become Raster (CachedBitmap left to be rendered on request); another
  // indexed one becomes CachedBitmap without a copy.
  void FillFromGraphic(std::unique_ptr<TBitmap> source);
  // Steps of the bitmap import: CachedBitmap's pixels into Raster and LocalMap.
  void ImportIndexed8(const TBitmap& bitmap);
  void ImportIndexed4(const TBitmap& bitmap);
  void ImportIndexed1(const TBitmap& bitmap);
  void ImportTrueColor(const TBitmap& bitmap);
  // Pixels whose mask pixel is not 0 become a black entry appended to the (usage-sorted)
  // local table, marked transparent by a new Graphic Control Extension. Nothing when the
  // table has no room or no pixel is masked.
  void AddTransparencyMask(TBitmap& mask);

  // Rendering.
  TBitmap* FrameBitmap();
  // The raster into a new 8-bit bitmap with the frame's palette: indices kept as they are,
  // or the colours dithered onto the 216-colour cube. Transparent pixels build MaskHandle
  // when the mask is stale.
  std::unique_ptr<TBitmap> RenderPlain();
  std::unique_ptr<TBitmap> RenderDithered();
  const TPalette* FramePalette();
  // The pixel (0x00RRGGBB) each index becomes when the frame is rendered plainly and the
  // bitmap brought to 32 bits: its entry in the frame's palette, black past the palette.
  std::array<uint32_t, 256> PlainIndexColors();
  // The copy-to hook: `destination` takes its content from FrameBitmap.
  void AssignTo(TBitmap& destination);

  std::unique_ptr<TBitmap> CachedBitmap;
  std::unique_ptr<TBitmap> MaskHandle;  // monochrome, 1 bit per pixel
  bool MaskStale = true;
  TPaletteHandle CachedPalette;
  TPixelMemory Raster;
  int32_t RasterSize = 0;
  std::unique_ptr<TGIFLocalColorMap> LocalMap;
  TGIFFrameDescriptor FrameDescriptor;
  std::unique_ptr<TGIFExtensionList> ExtensionItems;
  bool HasTransparency = false;
  // Writing: keep the interlace flag of a frame with a local table, for a copy that keeps
  // every frame as it was stored.
  bool KeepsInterlace = false;
  TGIFGraphicControlExtension* ControlExtension = nullptr;  // lives in ExtensionItems

 private:
  std::unique_ptr<TBitmap> RenderRaster(bool dithered);
  void FillFromBitmap(TBitmap& source, std::unique_ptr<TBitmap> owned);

  TPaletteHandle bitmap_palette_;  // the palette of CachedBitmap's colour table, on request
};

}  // namespace kestrune
