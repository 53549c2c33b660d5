// SPDX-License-Identifier: MIT
#include "gif/GIFImage.h"

#include <algorithm>
#include <utility>

#include "gif/GIFDIB.h"
#include "platform/Display.h"

namespace kestrune {

namespace {

// Clears the flag again on every way out.
struct TFlagGuard {
  // Sets the flag on construction; the destructor clears it even when an exception leaves the
  // scope, which is what lets ImagePalette detect that it was re-entered.
  explicit TFlagGuard(bool& flag) : flag_(flag) { flag_ = true; }
  ~TFlagGuard() { flag_ = false; }
  bool& flag_;
};

}  // namespace

TGIFImage::TGIFImage()
    : Frames(std::make_unique<TGIFImageList>(this)),
      ScreenHeader(std::make_unique<TGIFHeader>(this)),
      ActivePainters(std::make_unique<TPainterList>()) {
  Reset();
}

TGIFImage::~TGIFImage() {
  // Painters are stopped and content reset while Frames and ScreenHeader still exist, because
  // Reset reaches both.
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
    // Each frame's right edge must fit: a frame at Left 10 with Width 50 needs a width of at least
    // 60. This runs before the range check, so with frames present a negative width raises the
    // too-small error.
    if (width < frame->Left() + frame->Width()) RaiseGifError(gif::kImageWidthTooSmallText);
  }
  if (width < 0 || width > 0xFFFF) RaiseGifError(gif::kInvalidImageDimensionsText);
  // An unchanged width returns here, so the rendered bitmap is kept and OnChange does not fire.
  if (width == Width()) return;
  ScreenHeader->ScreenDescriptor.LogicalWidth = static_cast<uint16_t>(width);
  // The rendered bitmap was built for the old screen size, so it and the palette made from it are
  // dropped.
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
  UnbackedPixels.Reset();
  // Gives back everything KeptBlocks has charged, bringing its used count to zero.
  KeptBlocks.Give(KeptBlocks.Used());
  FramesRead = 0;
  PixelFramesRead = 0;
  ScreenHeader->GlobalMap->Reset();
  ScreenHeader->ScreenDescriptor.LogicalWidth = 0;
  ScreenHeader->ScreenDescriptor.LogicalHeight = 0;
  // Rebuilt only after the global map is emptied, so the flags describe an empty table.
  ScreenHeader->BuildScreenFlags();
  CachedPalette.reset();
}

int TGIFImage::RequiredVersion() const {
  int version = 0;
  // The loop stops as soon as a frame needs version 2. With no frames the result is 0, which the
  // header's SaveToStream rejects.
  for (int i = 0; i < FrameCount() && version < 2; ++i)
    version = std::max(version, Frame(i)->RequiredVersion());
  return version;
}

int TGIFImage::ColorBits() const {
  // While a save runs, the value fixed at its start is returned, so lookups made for each frame do
  // not rescan every frame.
  if (saving_color_bits_ >= 0) return saving_color_bits_;
  int bits = ScreenHeader->ColorBits();
  // The widest of the global table and every frame's table.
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
  // Commit runs only after the whole image has been written; an exception from SaveToStream skips
  // it.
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
  // Without a cached palette nothing is dropped, even when the rendered bitmap carries a colour
  // table.
  if (!CachedPalette) return;
  CachedPalette.reset();
  // Only a bitmap that has a colour table depends on the palette, so only such a bitmap is dropped
  // and reported as a change.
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

// Reading and writing.

void TGIFImage::LoadFromStream(TStream& stream) {
  Progress(this, TProgressStage::psStarting, 0, false, gif::kLoadingCaption);
  try {
    Reset();
    const int64_t start = stream.Position();
    try {
      ScreenHeader->LoadFromStream(stream);
      Frames->ReadItems(stream, this);
      TGIFTrailer trailer(this);
      trailer.LoadFromStream(stream);
    } catch (...) {
      // The inner handler rewinds the stream, and the outer one reports the ending stage at 0
      // percent; both rethrow.
      stream.SetPosition(start);
      throw;
    }
  } catch (...) {
    Progress(this, TProgressStage::psEnding, 0, true, gif::kLoadingCaption);
    throw;
  }
  Progress(this, TProgressStage::psEnding, 100, true, gif::kLoadingCaption);
}

void TGIFImage::SaveToStream(TStream& stream) {
  Progress(this, TProgressStage::psStarting, 0, false, gif::kSavingCaption);
  // Every frame without a local table is coded for the widest table of the image: that is
  // worked out once for the whole save (nothing a save does changes a table), not once a
  // frame over all frames.
  struct TSaveBits {
    int& bits;
    // Resets the field to -1 on every way out, so ColorBits goes back to computing its value once
    // the save ends or throws.
    ~TSaveBits() { bits = -1; }
  } save_bits{saving_color_bits_};
  // Taken after the guard exists, so even if the first frame's write throws, the field is reset.
  saving_color_bits_ = ColorBits();
  try {
    ScreenHeader->SaveToStream(stream);
    Frames->WriteItems(stream);
    TGIFTrailer trailer(this);
    trailer.SaveToStream(stream);
  } catch (...) {
    Progress(this, TProgressStage::psEnding, 0, true, gif::kSavingCaption);
    throw;
  }
  Progress(this, TProgressStage::psEnding, 100, true, gif::kSavingCaption);
}

// Bitmap import.

int TGIFImage::AddFrame(std::unique_ptr<TGIFSubImage> frame) {
  if (!frame) RaiseGifError(gif::kUnsupportedObjectText);
  const int index = Frames->Append(std::move(frame));
  RenderedBitmap.reset();
  Changed();
  return index;
}

int TGIFImage::AddFrame(TBitmap& source) {
  auto frame = std::make_unique<TGIFSubImage>(this);
  frame->FillFromGraphic(source);
  return AddFrame(std::move(frame));
}

void TGIFImage::ImportBitmap(TBitmap& source) {
  Reset();
  AddFrame(source);
}

void TGIFImage::ImportBitmap(std::unique_ptr<TBitmap> source) {
  Reset();
  auto frame = std::make_unique<TGIFSubImage>(this);
  frame->FillFromGraphic(std::move(source));
  AddFrame(std::move(frame));
}

void TGIFImage::ImportBitmap(TGIFSubImage& source) {
  Reset();
  auto frame = std::make_unique<TGIFSubImage>(this);
  frame->FillFromGraphic(&source);
  AddFrame(std::move(frame));
}

void TGIFImage::ImportBitmap(TGIFImage* source) {
  // Importing from itself returns without Reset, so the content stays; a null source leaves the
  // image reset and empty.
  if (source == this) return;
  Reset();
  if (!source) return;
  // The source's handlers hear about the copy; this image's own come back afterwards.
  TProgressEvent own_progress = std::exchange(OnProgress, source->OnProgress);
  TGIFWarning own_warning = std::exchange(WarningHandler, source->WarningHandler);
  struct TRestore {
    TGIFImage& image;
    TProgressEvent& progress;
    TGIFWarning& warning;
    ~TRestore() {
      image.OnProgress = std::move(progress);
      image.WarningHandler = std::move(warning);
    }
  } restore{*this, own_progress, own_warning};

  // The header is copied before any frame, so frames added later see the source's global table and
  // screen size.
  ScreenHeader->CopyContent(*source->ScreenHeader);
  CopySettingsFrom(*source);
  Progress(this, TProgressStage::psStarting, 0, false, gif::kCopyingCaption);
  const int count = source->FrameCount();
  try {
    for (int i = 0; i < count; ++i) {
      auto frame = std::make_unique<TGIFSubImage>(this);
      frame->FillFromGraphic(source->Frame(i));
      AddFrame(std::move(frame));
      // Reports progress after each frame is added, so the last frame reports 100.
      Progress(this, TProgressStage::psRunning, MulDiv(i + 1, 100, count), false,
               gif::kCopyingCaption);
    }
  } catch (...) {
    Progress(this, TProgressStage::psEnding, 0, false, gif::kCopyingCaption);
    throw;
  }
  Progress(this, TProgressStage::psEnding, 100, false, gif::kCopyingCaption);
}

// Rendering.

bool TGIFImage::WantsDither() const {
  // Dithers only when RenderDither is set; when RenderDitherAuto is also set, the screen must be
  // paletted as well.
  return (PaintOptions & RenderDither) &&
         (!(PaintOptions & RenderDitherAuto) || ScreenIsPaletted());
}

const TPalette* TGIFImage::ImagePalette() {
  // A nested call while a query is running raises instead of recursing.
  if (InPaletteQuery) RaiseGifError(gif::kNoColorTableText);
  TFlagGuard guard(InPaletteQuery);
  // The palette is chosen in this order: the rendered bitmap's own colour table, the cached
  // palette, a colour cube when dithering, frame 0's palette when there is no global table, and
  // otherwise one built from the global table.
  if (RenderedBitmap && !RenderedBitmap->ColorTable().empty()) {
    if (!bitmap_palette_) bitmap_palette_ = RenderedBitmap->CreatePaletteHandle();
    return bitmap_palette_.get();
  }
  if (CachedPalette) return CachedPalette.get();
  if (WantsDither()) {
    CachedPalette = CreateCubePalette();
    return CachedPalette.get();
  }
  if (ScreenHeader->GlobalMap->EntryCount == 0)
    return FrameCount() > 0 ? Frame(0)->FramePalette() : nullptr;
  CachedPalette = ScreenHeader->GlobalMap->CreatePaletteHandle();
  return CachedPalette.get();
}

TBitmap* TGIFImage::RenderToBitmap() {
  if (FrameCount() == 0) return nullptr;
  if (RenderedBitmap) return RenderedBitmap.get();
  auto bitmap = std::make_unique<TBitmap>();
  TGIFSubImage* frame = Frame(0);
  // A frame that covers the whole logical screen is copied as it is, with no palette set.
  if (frame->Width() == Width() && frame->Height() == Height()) {
    if (TBitmap* rendered = frame->FrameBitmap()) bitmap->Assign(*rendered);
  } else {
    bitmap->SetPalette(ImagePalette());
    bitmap->SetHeight(Height());
    // Width is set after height; any screen area outside the frame keeps the new bitmap's white.
    bitmap->SetWidth(Width());  // a new bitmap starts white
    if (TBitmap* rendered = frame->FrameBitmap()) {
      const int w = bitmap->Width(), h = bitmap->Height();
      // The frame's rectangle is scaled from logical-screen units to bitmap pixels; because the
      // bitmap has the screen's size, the scale is one to one.
      const int left = MulDiv(frame->Left(), w, Width());
      const int top = MulDiv(frame->Top(), h, Height());
      const int right = MulDiv(frame->Left() + frame->Width(), w, Width());
      const int bottom = MulDiv(frame->Top() + frame->Height(), h, Height());
      // The frame's colours, as 32-bit pixels, copied into its rectangle (clipped to the
      // screen; at the logical screen's own size the stretch is one to one).
      TBitmap colors;
      colors.Assign(*rendered);
      colors.SetPixelFormat(TPixelFormat::pf32bit);
      const int sw = colors.Width(), sh = colors.Height();
      for (int y = std::max(top, 0); y < std::min(bottom, h); ++y) {
        // Maps a destination row to a source row: with top 10, bottom 60 and sh 50, row y = 35
        // reads source row 25.
        const int sy = static_cast<int>(int64_t{y - top} * sh / (bottom - top));
        const auto* src = reinterpret_cast<const uint32_t*>(colors.ScanLine(sy));
        auto* dst = reinterpret_cast<uint32_t*>(bitmap->ScanLine(y));
        for (int x = std::max(left, 0); x < std::min(right, w); ++x)
          dst[x] = src[static_cast<int>(int64_t{x - left} * sw / (right - left))];
      }
    }
  }
  RenderedBitmap = std::move(bitmap);
  // The palette handle belonged to the previous bitmap, so it is dropped; ImagePalette builds a
  // new one on demand.
  bitmap_palette_.reset();
  return RenderedBitmap.get();
}

void TGIFImage::AssignTo(TBitmap& destination) {
  if (TBitmap* rendered = RenderToBitmap())
    destination.Assign(*rendered);
  else
    destination.Clear();
}

}  // namespace kestrune
