#include "gif/GIFImage.h"

#include <algorithm>

namespace kestrune {

TGIFImage::TGIFImage()
    : Frames(std::make_unique<TGIFImageList>(this)),
      ScreenHeader(std::make_unique<TGIFHeader>(this)),
      ActivePainters(std::make_unique<TPainterList>()) {
  Reset();
}

TGIFImage::~TGIFImage() {
  StopPainters();
  Reset();
  // Frames go before the header: a frame's colour lookups may reach the global map.
  Frames.reset();
  ScreenHeader.reset();
  ActivePainters.reset();
}

void TGIFImage::StopPainters() {
  // Painting on windows is not part of this codec: the list is always empty.
  std::lock_guard<std::mutex> lock(ActivePainters->Lock);
  ActivePainters->Painters.clear();
}

void TGIFImage::SetWidth(int width) {
  for (int i = 0; i < FrameCount(); ++i) {
    const TGIFSubImage* frame = Frame(i);
    if (width < frame->Left() + frame->Width()) RaiseGifError(gif::kImageWidthTooSmallText);
  }
  if (width < 0 || width > 0xFFFF) RaiseGifError(gif::kInvalidImageDimensionsText);
  if (width == Width()) return;
  ScreenHeader->ScreenDescriptor.LogicalWidth = static_cast<uint16_t>(width);
  RenderedBitmap.reset();
  bitmap_palette_.reset();
  Changed();
}

void TGIFImage::SetHeight(int height) {
  for (int i = 0; i < FrameCount(); ++i) {
    const TGIFSubImage* frame = Frame(i);
    if (height < frame->Top() + frame->Height()) RaiseGifError(gif::kImageHeightTooSmallText);
  }
  if (height < 0 || height > 0xFFFF) RaiseGifError(gif::kInvalidImageDimensionsText);
  if (height == Height()) return;
  ScreenHeader->ScreenDescriptor.LogicalHeight = static_cast<uint16_t>(height);
  RenderedBitmap.reset();
  bitmap_palette_.reset();
  Changed();
}

void TGIFImage::Reset() {
  StopPainters();
  RenderedBitmap.reset();
  bitmap_palette_.reset();
  Frames->DeleteAll();
  ScreenHeader->GlobalMap->Reset();
  ScreenHeader->ScreenDescriptor.LogicalWidth = 0;
  ScreenHeader->ScreenDescriptor.LogicalHeight = 0;
  ScreenHeader->BuildScreenFlags();
  CachedPalette.reset();
}

int TGIFImage::RequiredVersion() const {
  int version = 0;
  for (int i = 0; i < FrameCount() && version < 2; ++i)
    version = std::max(version, Frame(i)->RequiredVersion());
  return version;
}

int TGIFImage::ColorBits() const {
  int bits = ScreenHeader->ColorBits();
  for (int i = 0; i < FrameCount(); ++i) bits = std::max(bits, Frame(i)->ColorBits());
  return bits;
}

int TGIFImage::ResolutionBits() const {
  int bits = ScreenHeader->ResolutionBits();
  for (int i = 0; i < FrameCount(); ++i) bits = std::max(bits, Frame(i)->ResolutionBits());
  return bits;
}

void TGIFImage::LoadFromFile(const std::string& path) {
  TFileStream stream(path);
  LoadFromStream(stream);
}

void TGIFImage::SaveToFile(const std::string& path) {
  TFileCreateStream stream(path);
  SaveToStream(stream);
  stream.Commit();
}

void TGIFImage::NotifyWarning(const void* sender, int severity, const std::string& message) {
  if (WarningHandler) WarningHandler(sender, severity, message);
}

void TGIFImage::Progress(const void* sender, TProgressStage stage, int percent, bool redraw,
                         const std::string& message) {
  if (OnProgress) OnProgress(sender, stage, percent, redraw, message);
}

void TGIFImage::Changed() {
  if (OnChange) OnChange(this);
}

void TGIFImage::SetPaletteToNone() {
  if (!CachedPalette) return;
  CachedPalette.reset();
  if (RenderedBitmap && !RenderedBitmap->ColorTable().empty()) {
    RenderedBitmap.reset();
    bitmap_palette_.reset();
    PaletteModified = true;
    Changed();
  }
}

void TGIFImage::CopySettingsFrom(const TGIFImage& source) {
  PaintOptions = source.PaintOptions;
  ReductionMethod = source.ReductionMethod;
  DitherKind = source.DitherKind;
  AnimationPriority = source.AnimationPriority;
  PaintBackground = source.PaintBackground;
}

}  // namespace kestrune
