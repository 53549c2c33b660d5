// Rendering: a frame's raster of colour indices into an 8-bit bitmap (plain, or dithered
// onto the 216-colour cube on paletted screens), the image as frame 0 on its logical
// screen, and the palettes those bitmaps carry.
#include <algorithm>
#include <cstring>

#include "gif/GIFDIB.h"
#include "gif/GIFDither.h"
#include "gif/GIFImage.h"
#include "platform/Display.h"

namespace kestrune {

namespace {

// a * b / c rounded to the nearest integer (halves away from zero), as the platform's MulDiv.
int MulDiv(int a, int b, int c) {
  // c = 0 gives -1. Halves round away from zero: MulDiv(1, 1, 2) gives (2 + 2) / 4 = 1, and
  // MulDiv(-1, 1, 2) gives -1.
  if (c == 0) return -1;
  const int64_t p = int64_t{a} * b;
  const int64_t q = (std::abs(p) * 2 + std::abs(c)) / (2 * int64_t{std::abs(c)});
  return static_cast<int>((p < 0) != (c < 0) ? -q : q);
}

// Collects transparent pixels as a monochrome mask: rows padded to 16-bit words, bit
// (7 - x mod 8) of byte x div 8 set where the pixel is transparent.
class TMaskBuilder {
 public:
  // Each row takes a whole number of 16-bit words: width 17 gives (17 + 15) / 16 * 2 = 4 bytes,
  // width 1 gives 2.
  TMaskBuilder(int width, int height)
      : width_(width),
        height_(height),
        stride_((width + 15) / 16 * 2),
        rows_(static_cast<size_t>(stride_) * static_cast<size_t>(height), 0) {}
  // x = 10 sets bit 0x20 of the row's byte 1.
  void Set(int x, int y) {
    rows_[static_cast<size_t>(y) * static_cast<size_t>(stride_) + static_cast<size_t>(x / 8)] |=
        static_cast<uint8_t>(0x80 >> (x % 8));
    any_ = true;
  }
  bool Any() const { return any_; }
  int Stride() const { return stride_; }
  // A 1-bit bitmap of the mask, top row first.
  std::unique_ptr<TBitmap> MakeBitmap() const {
    // The platform's 1-bit rows may be padded differently from the mask's, so each row copies at
    // most the shorter width into a zeroed buffer. Set bits use colour table entry 1, white.
    const size_t row_bytes = RowBytesFor(width_, 1);
    TPixelMemory pixels = AllocatePixelMemory(row_bytes * static_cast<size_t>(height_));
    std::memset(pixels.get(), 0, row_bytes * static_cast<size_t>(height_));
    for (int y = 0; y < height_; ++y)
      std::memcpy(pixels.get() + row_bytes * static_cast<size_t>(y),
                  rows_.data() + static_cast<size_t>(y) * static_cast<size_t>(stride_),
                  std::min<size_t>(row_bytes, static_cast<size_t>(stride_)));
    auto mask = std::make_unique<TBitmap>();
    mask->Assign(width_, height_, TPixelFormat::pf1bit, std::move(pixels),
                 {TRGBQuad{0, 0, 0, 0}, TRGBQuad{255, 255, 255, 0}});
    return mask;
  }

 private:
  int width_, height_, stride_;
  std::vector<uint8_t> rows_;
  bool any_ = false;
};

// Clears the flag again on every way out.
struct TFlagGuard {
  explicit TFlagGuard(bool& flag) : flag_(flag) { flag_ = true; }
  ~TFlagGuard() { flag_ = false; }
  bool& flag_;
};

}  // namespace

// The default PaintOptions 0x060F set both bits, so by default frames are dithered only on a
// paletted screen; without RenderDitherAuto, RenderDither alone decides.
bool TGIFImage::WantsDither() const {
  return (PaintOptions & RenderDither) &&
         (!(PaintOptions & RenderDitherAuto) || ScreenIsPaletted());
}

const TPalette* TGIFImage::ImagePalette() {
  // The guard ends a cycle between the two palette queries. With no global table frame 0 is asked;
  // if it has no local table it asks back here, which raises the no-colour-table error instead of
  // recursing.
  if (InPaletteQuery) RaiseGifError(gif::kNoColorTableText);
  TFlagGuard guard(InPaletteQuery);
  // Order: the rendered bitmap's own colour table, the cached palette, the cube when dithering,
  // the global table, then frame 0's palette.
  if (RenderedBitmap && !RenderedBitmap->ColorTable().empty()) {
    // Made once per rendered bitmap; RenderToBitmap drops it when replacing the bitmap.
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

const TPalette* TGIFSubImage::FramePalette() {
  if (CachedBitmap && !CachedBitmap->ColorTable().empty()) {
    if (!bitmap_palette_) bitmap_palette_ = CachedBitmap->CreatePaletteHandle();
    return bitmap_palette_.get();
  }
  if (CachedPalette) return CachedPalette.get();
  if (OwnerImage && OwnerImage->WantsDither()) {
    CachedPalette = CreateCubePalette();
    return CachedPalette.get();
  }
  if (LocalMap->EntryCount == 0) {
    if (!OwnerImage) RaiseGifError(gif::kNoColorTableText);
    return OwnerImage->ImagePalette();
  }
  CachedPalette = LocalMap->CreatePaletteHandle();
  return CachedPalette.get();
}

TBitmap* TGIFSubImage::FrameBitmap() {
  // An empty frame without a cached bitmap returns null without rendering.
  if (CachedBitmap || Empty()) return CachedBitmap.get();
  auto progress = [this](TProgressStage stage, int percent, bool redraw) {
    if (OwnerImage) OwnerImage->Progress(this, stage, percent, redraw, gif::kRenderingCaption);
  };
  progress(TProgressStage::psStarting, 0, false);
  // PaletteModified is sampled before rendering for the failure paths, and again afterwards on
  // success, where it also triggers Changed().
  const bool redraw = OwnerImage && OwnerImage->PaletteModified;
  try {
    const bool dither = OwnerImage && OwnerImage->WantsDither();
    CachedBitmap = dither ? RenderDithered() : RenderPlain();
  } catch (const EAbort&) {
    progress(TProgressStage::psEnding, 0, redraw);
    return nullptr;
  } catch (...) {
    progress(TProgressStage::psEnding, 0, redraw);
    throw;
  }
  progress(TProgressStage::psEnding, 100, OwnerImage && OwnerImage->PaletteModified);
  if (OwnerImage && OwnerImage->PaletteModified) OwnerImage->Changed();
  return CachedBitmap.get();
}

std::unique_ptr<TBitmap> TGIFSubImage::RenderPlain() {
  auto bitmap = std::make_unique<TBitmap>();
  const int width = FrameDescriptor.FrameWidth, height = FrameDescriptor.FrameHeight;
  // An empty frame gets a sized bitmap carrying the frame palette, with no pixels copied.
  if (Empty()) {
    bitmap->SetPalette(FramePalette());
    bitmap->SetSize(width, height);
    return bitmap;
  }
  TDIBWriter writer(bitmap.get(), TPixelFormat::pf8bit, width, height, FramePalette());
  // The mask is built only when it is stale and the frame has transparency, and the stale flag is
  // cleared either way; with no control extension, index 0 counts as transparent.
  const bool want_mask = MaskStale && HasTransparency;
  MaskStale = false;
  const int transparent = ControlExtension ? ControlExtension->TransparentIndex() : 0;
  std::unique_ptr<TMaskBuilder> mask;
  if (want_mask) mask = std::make_unique<TMaskBuilder>(width, height);
  for (int y = 0; y < height; ++y) {
    if (y % 32 == 0 && OwnerImage)
      OwnerImage->Progress(this, TProgressStage::psRunning, MulDiv(y, 100, height), false,
                           gif::kRenderingCaption);
    const uint8_t* source = Raster.get() + static_cast<size_t>(y) * static_cast<size_t>(width);
    // The bitmap's palette is the frame's own, so indices are copied unchanged, one raster row of
    // width bytes at a time.
    std::memcpy(writer.RowAddress(y), source, static_cast<size_t>(width));
    if (mask)
      for (int x = 0; x < width; ++x)
        if (source[x] == transparent) mask->Set(x, y);
  }
  // With no transparent pixel, an earlier MaskHandle is kept.
  if (mask && mask->Any()) MaskHandle = mask->MakeBitmap();
  writer.CommitToBitmap();
  writer.ReleaseDIB();
  return bitmap;
}

std::unique_ptr<TBitmap> TGIFSubImage::RenderDithered() {
  auto bitmap = std::make_unique<TBitmap>();
  const int width = FrameDescriptor.FrameWidth, height = FrameDescriptor.FrameHeight;
  if (Empty()) {
    bitmap->SetPalette(FramePalette());
    bitmap->SetSize(width, height);
    return bitmap;
  }
  TNetscapeColorLookup lookup;
  TFloydSteinbergDitherer dither(width, &lookup);
  TDIBWriter writer(bitmap.get(), TPixelFormat::pf8bit, width, height, FramePalette());
  TGIFColorMap* map = EffectiveColorMap();
  // Colours of the indices met so far; an index outside the table is looked up (and warned
  // about) once.
  TGIFColor colors[256];
  bool known[256] = {};
  auto color_of = [&](uint8_t index) -> const TGIFColor& {
    if (!known[index]) {
      colors[index] = ColorToRGB(map->ColorAt(index));
      known[index] = true;
    }
    return colors[index];
  };
  const bool want_mask = MaskStale && HasTransparency;
  MaskStale = false;
  const int transparent = ControlExtension ? ControlExtension->TransparentIndex() : 0;
  std::unique_ptr<TMaskBuilder> mask;
  uint8_t fill = 0;
  if (want_mask) {
    mask = std::make_unique<TMaskBuilder>(width, height);
    const TGIFColor& c = color_of(static_cast<uint8_t>(transparent));
    // The fill value comes from the transparent colour: white (255, 255, 255) gives 180 + 30 + 5 +
    // 1 = 216, black gives 1. Red and green are rounded, blue is truncated.
    fill = static_cast<uint8_t>(MulDiv(36, c.Red, 51) + MulDiv(6, c.Green, 51) + c.Blue / 51 + 1);
  }
  for (int y = 0; y < height; ++y) {
    if (y % 32 == 0 && OwnerImage)
      OwnerImage->Progress(this, TProgressStage::psRunning, MulDiv(y, 100, height), false,
                           gif::kRenderingCaption);
    const uint8_t* source = Raster.get() + static_cast<size_t>(y) * static_cast<size_t>(width);
    uint8_t* out = writer.RowAddress(y);
    // Prefilling the row leaves fill under every transparent pixel, which the loop skips.
    if (mask) std::memset(out, fill, static_cast<size_t>(width));
    // The ditherer sets the column order. DitherPixel must move CurrentColumn on by itself, and
    // the row ends once it leaves 0 to width - 1. Transparent pixels still advance it, without
    // being dithered.
    for (int x = dither.CurrentColumn; x >= 0 && x < width; x = dither.CurrentColumn) {
      const uint8_t index = source[x];
      if (mask && index == transparent) {
        mask->Set(x, y);
        dither.AdvanceColumn();
        continue;
      }
      const TGIFColor& c = color_of(index);
      uint8_t r, g, b;
      out[x] = dither.DitherPixel(c.Red, c.Green, c.Blue, r, g, b);
    }
    dither.AdvanceRow();
  }
  if (mask && mask->Any()) MaskHandle = mask->MakeBitmap();
  writer.CommitToBitmap();
  writer.ReleaseDIB();
  return bitmap;
}

TBitmap* TGIFImage::RenderToBitmap() {
  // Only frame 0 is rendered. A frame of the screen's size is copied as is; otherwise it is drawn
  // into a screen-sized bitmap.
  if (FrameCount() == 0) return nullptr;
  if (RenderedBitmap) return RenderedBitmap.get();
  auto bitmap = std::make_unique<TBitmap>();
  TGIFSubImage* frame = Frame(0);
  if (frame->Width() == Width() && frame->Height() == Height()) {
    if (TBitmap* rendered = frame->FrameBitmap()) bitmap->Assign(*rendered);
  } else {
    bitmap->SetPalette(ImagePalette());
    bitmap->SetHeight(Height());
    bitmap->SetWidth(Width());  // a new bitmap starts white
    // If the frame gives no bitmap, the white screen-sized bitmap is still cached.
    if (TBitmap* rendered = frame->FrameBitmap()) {
      const int w = bitmap->Width(), h = bitmap->Height();
      const int left = MulDiv(frame->Left(), w, Width());
      const int top = MulDiv(frame->Top(), h, Height());
      const int right = MulDiv(frame->Left() + frame->Width(), w, Width());
      // Edges scale to the bitmap's own size: a frame at left 10, width 20 on a 100-wide screen
      // spans columns 10 to 29 and reads source column x - 10.
      const int bottom = MulDiv(frame->Top() + frame->Height(), h, Height());
      // The frame's colours, as 32-bit pixels, copied into its rectangle (clipped to the
      // screen; at the logical screen's own size the stretch is one to one).
      TBitmap colors;
      colors.Assign(*rendered);
      colors.SetPixelFormat(TPixelFormat::pf32bit);
      const int sw = colors.Width(), sh = colors.Height();
      for (int y = std::max(top, 0); y < std::min(bottom, h); ++y) {
        const int sy = static_cast<int>(int64_t{y - top} * sh / (bottom - top));
        const auto* src = reinterpret_cast<const uint32_t*>(colors.ScanLine(sy));
        auto* dst = reinterpret_cast<uint32_t*>(bitmap->ScanLine(y));
        for (int x = std::max(left, 0); x < std::min(right, w); ++x)
          dst[x] = src[static_cast<int>(int64_t{x - left} * sw / (right - left))];
      }
    }
  }
  RenderedBitmap = std::move(bitmap);
  // ImagePalette builds the next handle from the new bitmap.
  bitmap_palette_.reset();
  return RenderedBitmap.get();
}

void TGIFImage::AssignTo(TBitmap& destination) {
  // With no frames the destination is cleared.
  if (TBitmap* rendered = RenderToBitmap())
    destination.Assign(*rendered);
  else
    destination.Clear();
}

void TGIFSubImage::AssignTo(TBitmap& destination) {
  // An empty frame, or an aborted render, clears the destination.
  if (TBitmap* rendered = FrameBitmap())
    destination.Assign(*rendered);
  else
    destination.Clear();
}

}  // namespace kestrune
