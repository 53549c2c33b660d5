#include "gif/GIFSubImage.h"

#include <cstring>

#include "formats/PixelLimits.h"
#include "gif/GIFImage.h"

namespace kestrune {

TGIFSubImage::TGIFSubImage(TGIFImage* owner_image)
    : TGIFItem(owner_image),
      LocalMap(std::make_unique<TGIFLocalColorMap>(this)),
      ExtensionItems(std::make_unique<TGIFExtensionList>(owner_image)) {}

TGIFSubImage::~TGIFSubImage() {
  if (OwnerImage && OwnerImage->Frames) OwnerImage->Frames->Detach(this).release();
  // The extensions reach back into this frame while they go, so they go first.
  ExtensionItems->DeleteAll();
}

int TGIFSubImage::RequiredVersion() const {
  return LocalMap->IsSorted || ExtensionItems->ItemCount() > 0 ? 2 : 1;
}

int TGIFSubImage::ColorBits() const {
  return LocalMap->ColorBits();
}

TGIFColorMap* TGIFSubImage::EffectiveColorMap() {
  if (LocalMap->EntryCount > 0) return LocalMap.get();
  if (OwnerImage && OwnerImage->ScreenHeader->GlobalMap->EntryCount > 0)
    return OwnerImage->ScreenHeader->GlobalMap.get();
  return LocalMap.get();
}

void TGIFSubImage::AllocateRaster() {
  ReleaseRaster();
  const int64_t width = FrameDescriptor.FrameWidth;
  const int64_t height = FrameDescriptor.FrameHeight;
  if (width == 0 || height == 0) return;
  CheckPixelCount(width, height);
  const size_t size = static_cast<size_t>(width * height);
  Raster = AllocatePixelMemory(size);
  std::memset(Raster.get(), 0, size);
  RasterSize = static_cast<int32_t>(size);
}

void TGIFSubImage::ReleaseRaster() {
  Raster.reset();
  RasterSize = 0;
}

void TGIFSubImage::EnsureRaster() {
  if (!Raster) AllocateRaster();
  if (RasterSize == 0) RaiseGifError(gif::kImageEmptyText);
}

uint8_t* TGIFSubImage::RowAt(int y) {
  if (y < 0 || y >= FrameDescriptor.FrameHeight) RaiseGifError(gif::kInvalidPixelCoordinatesText);
  EnsureRaster();
  return Raster.get() + static_cast<size_t>(y) * FrameDescriptor.FrameWidth;
}

uint8_t& TGIFSubImage::PixelAt(int x, int y) {
  if (x < 0 || x >= FrameDescriptor.FrameWidth) RaiseGifError(gif::kInvalidPixelCoordinatesText);
  return RowAt(y)[x];
}

void TGIFSubImage::SetFrameBounds(int left, int top, int width, int height) {
  for (int value : {left, top, width, height})
    if (value < 0 || value > 0xFFFF) RaiseGifError(gif::kInvalidImageDimensionsText);
  const bool resized = width != FrameDescriptor.FrameWidth || height != FrameDescriptor.FrameHeight;
  FrameDescriptor.FrameLeft = static_cast<uint16_t>(left);
  FrameDescriptor.FrameTop = static_cast<uint16_t>(top);
  FrameDescriptor.FrameWidth = static_cast<uint16_t>(width);
  FrameDescriptor.FrameHeight = static_cast<uint16_t>(height);
  if (resized) {
    ReleaseBitmaps();
    AllocateRaster();
  }
  if (!OwnerImage) return;
  bool warned = false;
  if (OwnerImage->Width() < left + width) {
    if (OwnerImage->Width() >= 1) {
      ReportWarning(gif::kWarningSeverity, gif::kImageWidthTooSmallText);
      warned = true;
    }
    OwnerImage->SetWidth(left + width);
  }
  if (OwnerImage->Height() < top + height) {
    if (OwnerImage->Height() >= 1) {
      ReportWarning(gif::kWarningSeverity, gif::kImageHeightTooSmallText);
      warned = true;
    }
    OwnerImage->SetHeight(top + height);
  }
  if (warned) ReportWarning(gif::kWarningSeverity, gif::kImageExceedsScreenText);
}

void TGIFSubImage::SetLeft(int left) {
  SetFrameBounds(left, Top(), Width(), Height());
}
void TGIFSubImage::SetTop(int top) {
  SetFrameBounds(Left(), top, Width(), Height());
}
void TGIFSubImage::SetWidth(int width) {
  SetFrameBounds(Left(), Top(), width, Height());
}
void TGIFSubImage::SetHeight(int height) {
  SetFrameBounds(Left(), Top(), Width(), height);
}

void TGIFSubImage::Reset() {
  ExtensionItems->DeleteAll();
  LocalMap->Reset();
  ReleaseRaster();
  SetHeight(0);
  SetWidth(0);
  HasTransparency = false;
  ControlExtension = nullptr;
  ReleaseBitmaps();
}

bool TGIFSubImage::Empty() const {
  return !Raster || RasterSize == 0 || FrameDescriptor.FrameWidth == 0 ||
         FrameDescriptor.FrameHeight == 0;
}

void TGIFSubImage::ReleaseBitmaps() {
  CachedBitmap.reset();
  bitmap_palette_.reset();
  MaskHandle.reset();
  MaskStale = true;
}

void TGIFSubImage::SetPaletteToNone() {
  if (!CachedPalette) return;
  CachedPalette.reset();
  if (CachedBitmap && !CachedBitmap->ColorTable().empty()) {
    CachedBitmap.reset();
    bitmap_palette_.reset();
    if (OwnerImage) {
      OwnerImage->PaletteModified = true;
      OwnerImage->Changed();
    }
  }
}

}  // namespace kestrune
