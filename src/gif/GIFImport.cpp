// Bitmap import: a bitmap, a frame or a whole image becomes this image's content. Indexed
// bitmaps keep their indices and colour table; other bitmaps are reduced onto a palette
// first (GIFColorReduction.h) and their indices copied into the frame.
#include <cstring>
#include <utility>

#include "gif/GIFColorReduction.h"
#include "gif/GIFImage.h"

namespace kestrune {

namespace {

// Rounded row * 100 / total, as progress percentages are given.
int PercentOf(int64_t part, int64_t total) {
  // A zero or negative total gives 0. With rounding, PercentOf(1, 3) = 101 / 3 = 33 and
  // PercentOf(2, 3) = 201 / 3 = 67.
  if (total <= 0) return 0;
  return static_cast<int>((part * 100 + total / 2) / total);
}

class TConvertProgress {
 public:
  explicit TConvertProgress(TGIFSubImage& frame) : image_(frame.OwnerImage), frame_(&frame) {}
  void Row(int y, int height) {
    // Reports only on rows 0, 32, 64 and so on; a frame without an owner image reports nothing.
    if (image_ && y % 32 == 0)
      image_->Progress(frame_, TProgressStage::psRunning, PercentOf(y, height), false,
                       gif::kConvertingCaption);
  }

 private:
  TGIFImage* image_;
  TGIFSubImage* frame_;
};

}  // namespace

// --- Colour tables ---------------------------------------------------------------------------

void TGIFColorMap::LoadFromPalette(const TPalette* palette) {
  Reset();
  // At most 256 entries are taken; a null or empty palette leaves the map reset and empty.
  const int count = palette ? std::min(palette->Count(), 256) : 0;
  if (count == 0) return;
  GrowTo(count);
  for (int i = 0; i < count; ++i) {
    const TPaletteEntry& e = palette->Entry(i);
    Entries[static_cast<size_t>(i)] = {e.peRed, e.peGreen, e.peBlue};
  }
  EntryCount = count;
  EntriesChanged();
}

void TGIFColorMap::LoadFromColorTable(const TRGBQuad* table, int count) {
  Reset();
  // A count of zero or less returns with the map reset and empty.
  count = std::min(count, 256);
  if (count <= 0) return;
  GrowTo(count);
  for (int i = 0; i < count; ++i)
    Entries[static_cast<size_t>(i)] = {table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue};
  EntryCount = count;
  EntriesChanged();
}

// --- Frame import ----------------------------------------------------------------------------

void TGIFSubImage::ImportIndexed8(const TBitmap& bitmap) {
  LocalMap->LoadFromColorTable(bitmap.ColorTable().data(),
                               static_cast<int>(bitmap.ColorTable().size()));
  TConvertProgress progress(*this);
  const int width = Width(), height = Height();
  for (int y = 0; y < height; ++y) {
    progress.Row(y, height);
    // Each row's first width bytes are copied straight in, so the bitmap's indices become the
    // frame's indices unchanged.
    std::memcpy(RowAt(y), bitmap.ScanLine(y), static_cast<size_t>(width));
  }
}

void TGIFSubImage::ImportIndexed4(const TBitmap& bitmap) {
  LocalMap->LoadFromColorTable(bitmap.ColorTable().data(),
                               static_cast<int>(bitmap.ColorTable().size()));
  TConvertProgress progress(*this);
  const int width = Width(), height = Height();
  for (int y = 0; y < height; ++y) {
    progress.Row(y, height);
    const uint8_t* src = bitmap.ScanLine(y);
    uint8_t* dst = RowAt(y);
    for (int x = 0; x < width; ++x)
      dst[x] = static_cast<uint8_t>(x % 2 == 0 ? src[x / 2] >> 4 : src[x / 2] & 0x0F);
  }
}

void TGIFSubImage::ImportIndexed1(const TBitmap& bitmap) {
  LocalMap->LoadFromColorTable(bitmap.ColorTable().data(),
                               static_cast<int>(bitmap.ColorTable().size()));
  TConvertProgress progress(*this);
  const int width = Width(), height = Height();
  for (int y = 0; y < height; ++y) {
    progress.Row(y, height);
    const uint8_t* src = bitmap.ScanLine(y);
    uint8_t* dst = RowAt(y);
    // The most significant bit comes first: x = 10 reads bit 5 of src[1].
    for (int x = 0; x < width; ++x) dst[x] = (src[x / 8] >> (7 - x % 8)) & 1;
  }
}

void TGIFSubImage::ImportTrueColor(const TBitmap& bitmap) {
  // A small cache of the colours met last: pictures with few colours mostly hit it, so the
  // colour table is searched once per run of colours rather than once per pixel.
  struct TSlot {
    uint32_t color = 0;
    uint8_t index = 0;
    bool used = false;
  };
  // A ring of 8 recently met colours with their table indices; last points at the slot that hit or
  // was filled most recently.
  TSlot cache[8];
  int last = 0;
  TConvertProgress progress(*this);
  const int width = Width(), height = Height();
  // Entries are collected blue first and turned round at the end, so look up the colour
  // with its bytes as stored.
  for (int y = 0; y < height; ++y) {
    progress.Row(y, height);
    const uint8_t* src = bitmap.ScanLine(y);
    uint8_t* dst = RowAt(y);
    for (int x = 0; x < width; ++x, src += 3) {
      // Packs the three stored bytes with byte 0 lowest.
      const uint32_t c = uint32_t{src[0]} | uint32_t{src[1]} << 8 | uint32_t{src[2]} << 16;
      int slot = last;
      bool hit = false;
      // The search starts at the latest slot and walks backward, since (slot + 7) % 8 is the slot
      // before; it stops at the first unused slot, so a cache that is not yet full is searched
      // only as far as it is filled.
      for (int n = 0; n < 8 && cache[slot].used; ++n, slot = (slot + 7) % 8) {
        if (cache[slot].color == c) {
          hit = true;
          break;
        }
      }
      if (hit) {
        last = slot;
      } else {
        // On a miss the next slot round the ring is overwritten, and the colour's index comes from
        // AppendUnique.
        last = (last + 1) % 8;
        cache[last] = {c, static_cast<uint8_t>(LocalMap->AppendUnique(c)), true};
      }
      dst[x] = cache[last].index;
    }
  }
  for (int i = 0; i < LocalMap->EntryCount; ++i) {
    TGIFColor& e = LocalMap->Entries[static_cast<size_t>(i)];
    // Each entry has its first and third colour byte exchanged, and EntriesChanged runs once after
    // all of them.
    std::swap(e.Red, e.Blue);
  }
  LocalMap->EntriesChanged();
}

void TGIFSubImage::FillFromGraphic(TBitmap& source) {
  Reset();
  // An empty source leaves the frame reset and without a raster.
  if (source.Empty()) return;
  // The frame keeps its position and takes the source's size.
  SetFrameBounds(Left(), Top(), source.Width(), source.Height());

  auto cached = std::make_unique<TBitmap>();
  // Indexed bitmaps are copied unchanged. Any other format is reduced onto a palette with the
  // owner's reduction settings, or with the defaults when there is no owner.
  if (source.PixelFormat() == TPixelFormat::pf1bit ||
      source.PixelFormat() == TPixelFormat::pf4bit ||
      source.PixelFormat() == TPixelFormat::pf8bit) {
    cached->Assign(source);
  } else if (OwnerImage) {
    cached = ReduceBitmapColors(source, OwnerImage->ReductionMethod, OwnerImage->DitherKind,
                                OwnerImage->ReductionBitCount, nullptr);
  } else {
    cached = ReduceBitmapColors(source, kDefaultReductionMethod, kDefaultDitherKind,
                                kDefaultReductionBitCount, nullptr);
  }
  CachedBitmap = std::move(cached);
  // Allocated only after the bounds are set, so the raster matches the source's size.
  if (!Raster) AllocateRaster();

  TGIFImage* image = OwnerImage;
  if (image) image->Progress(this, TProgressStage::psStarting, 0, false, gif::kConvertingCaption);
  try {
    TBitmap& bitmap = *CachedBitmap;
    switch (bitmap.PixelFormat()) {
      case TPixelFormat::pf1bit:
        ImportIndexed1(bitmap);
        break;
      case TPixelFormat::pf4bit:
        ImportIndexed4(bitmap);
        break;
      case TPixelFormat::pf8bit:
        ImportIndexed8(bitmap);
        break;
      default:
        // Brings the bitmap to 3 bytes per pixel, which is the layout ImportTrueColor reads.
        bitmap.SetPixelFormat(TPixelFormat::pf24bit);
        ImportTrueColor(bitmap);
        break;
    }
  } catch (...) {
    // On error, the ending stage is reported at 0 percent before the exception goes on; the redraw
    // argument follows PaletteModified.
    if (image)
      image->Progress(this, TProgressStage::psEnding, 0, image->PaletteModified,
                      gif::kConvertingCaption);
    throw;
  }
  if (image)
    image->Progress(this, TProgressStage::psEnding, 100, image->PaletteModified,
                    gif::kConvertingCaption);
}

void TGIFSubImage::FillFromGraphic(TGIFSubImage* source) {
  if (source == this) return;
  Reset();
  // A null or empty source leaves this frame reset.
  if (!source || source->Empty()) return;
  // The whole descriptor, position and flags included; the logical screen is not grown.
  FrameDescriptor = source->FrameDescriptor;
  HasTransparency = source->HasTransparency;
  AllocateRaster();
  // The raster was allocated from the copied descriptor, so RasterSize matches the source's
  // raster.
  std::memcpy(Raster.get(), source->Raster.get(), static_cast<size_t>(RasterSize));
  LocalMap->CopyContent(*source->LocalMap);
  if (source->ExtensionItems->ItemCount() > 0) {
    // A deep copy through the file form: every extension kind copies itself that way.
    TMemoryStream stream;
    source->ExtensionItems->WriteItems(stream);
    // Rewinds the stream so that ReadItems reads the extensions just written, from their first
    // byte.
    stream.Seek(0, TSeekOrigin::soBeginning);
    ExtensionItems->ReadItems(stream, this);
  }
  if (source->CachedBitmap) {
    CachedBitmap = std::make_unique<TBitmap>();
    CachedBitmap->Assign(*source->CachedBitmap);
  }
}

namespace {

// Whether the mask marks pixel (x, y): a non-zero index, or a colour other than black.
class TMaskReader {
 public:
  explicit TMaskReader(TBitmap& mask) : mask_(mask) {
    const TPixelFormat f = mask.PixelFormat();
    if (f != TPixelFormat::pf1bit && f != TPixelFormat::pf4bit && f != TPixelFormat::pf8bit)
      mask.SetPixelFormat(TPixelFormat::pf24bit);
    bits_ = mask.BitsPerPixel();
  }
  bool Marked(const uint8_t* row, int x) const {
    switch (bits_) {
      case 1:
        return (row[x / 8] >> (7 - x % 8)) & 1;
      case 4:
        return (x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 0x0F) != 0;
      case 8:
        return row[x] != 0;
      default:
        return (row[3 * x] | row[3 * x + 1] | row[3 * x + 2]) != 0;
    }
  }

 private:
  TBitmap& mask_;
  int bits_ = 0;
};

}  // namespace

// Sorting by usage runs first, even on tables that are then left alone. An empty or full (256
// entry) table gets no transparency.
void TGIFSubImage::AddTransparencyMask(TBitmap& mask) {
  LocalMap->SortByUsage();
  if (LocalMap->EntryCount == 0 || LocalMap->EntryCount >= 256) return;
  // Black is appended as a new entry, and its index t becomes the transparent index.
  const int t = LocalMap->AppendColor(RGBToColor(0, 0, 0));
  TMaskReader reader(mask);
  // Only the part the mask and the frame share: a smaller mask marks nothing beyond itself.
  const int width = std::min(Width(), mask.Width());
  const int height = std::min(Height(), mask.Height());
  bool changed = false;
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = mask.ScanLine(y);
    uint8_t* dst = RowAt(y);
    for (int x = 0; x < width; ++x)
      if (reader.Marked(row, x)) {
        dst[x] = static_cast<uint8_t>(t);
        changed = true;
      }
  }
  // When no pixel was marked, the appended entry is removed again and no control extension is
  // added.
  if (!changed) {
    LocalMap->RemoveAt(t);
    return;
  }
  // Its constructor makes it the frame's ControlExtension only when the frame has none; the
  // assignment below makes it the ControlExtension in every case.
  auto control = std::make_unique<TGIFGraphicControlExtension>(this);
  TGIFGraphicControlExtension* gce = control.get();
  ExtensionItems->Append(std::move(control));
  ControlExtension = gce;
  // SetTransparent also sets the frame's HasTransparency.
  gce->SetTransparent(true);
  gce->SetTransparentIndex(static_cast<uint8_t>(t));
}

// --- Image import ----------------------------------------------------------------------------

int TGIFImage::AddFrame(std::unique_ptr<TGIFSubImage> frame) {
  // A null frame raises before the list is touched.
  if (!frame) RaiseGifError(gif::kUnsupportedObjectText);
  const int index = Frames->Append(std::move(frame));
  // The cached rendering is dropped whenever a frame is added.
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

void TGIFImage::ImportBitmap(TGIFSubImage& source) {
  Reset();
  auto frame = std::make_unique<TGIFSubImage>(this);
  frame->FillFromGraphic(&source);
  AddFrame(std::move(frame));
}

void TGIFImage::ImportBitmap(TGIFImage* source) {
  // Importing from itself returns without Reset; a null source leaves the image reset and empty.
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

  ScreenHeader->CopyContent(*source->ScreenHeader);
  CopySettingsFrom(*source);
  Progress(this, TProgressStage::psStarting, 0, false, gif::kCopyingCaption);
  const int count = source->FrameCount();
  try {
    for (int i = 0; i < count; ++i) {
      auto frame = std::make_unique<TGIFSubImage>(this);
      frame->FillFromGraphic(source->Frame(i));
      AddFrame(std::move(frame));
      // Rounded percent after each frame: with 3 frames, 33, 67 and 100.
      Progress(this, TProgressStage::psRunning, PercentOf(i + 1, count), false,
               gif::kCopyingCaption);
    }
  } catch (...) {
    Progress(this, TProgressStage::psEnding, 0, false, gif::kCopyingCaption);
    throw;
  }
  Progress(this, TProgressStage::psEnding, 100, false, gif::kCopyingCaption);
}

}  // namespace kestrune
