// SPDX-License-Identifier: MIT
#include "gif/GIFSubImage.h"
#include "platform/Warnings.h"

#include <algorithm>
#include <cstring>

#include "gif/GIFColorReduction.h"
#include "gif/GIFDIB.h"
#include "gif/GIFDither.h"
#include "gif/GIFEncoder.h"
#include "gif/GIFImage.h"
#include "gif/GIFLZWDecoder.h"
#include "gif/GIFLZWEncoder.h"
#include "gif/GIFRLEEncoder.h"
#include "picture/PixelLimits.h"

namespace kestrune {

namespace {

constexpr uint8_t kEncoderRunLength = 1;

class TConvertProgress {
 public:
  explicit TConvertProgress(TGIFSubImage& frame) : image_(frame.OwnerImage), frame_(&frame) {}
  void Row(int y, int height) {
    if (image_ && y % 32 == 0)
      image_->Progress(frame_, TProgressStage::psRunning, MulDiv(y, 100, height), false,
                       gif::kConvertingCaption);
  }

 private:
  TGIFImage* image_;
  TGIFSubImage* frame_;
};

// The bitmap's colour table into the frame's local table, then each row through
// `unpack(source row, frame row, width)`.
template <typename Unpack>
void ImportIndexedRows(TGIFSubImage& frame, const TBitmap& bitmap, Unpack unpack) {
  frame.LocalMap->LoadFromColorTable(bitmap.ColorTable().data(),
                                     static_cast<int>(bitmap.ColorTable().size()));
  TConvertProgress progress(frame);
  const int width = frame.Width(), height = frame.Height();
  for (int y = 0; y < height; ++y) {
    progress.Row(y, height);
    unpack(bitmap.ScanLine(y), frame.RowAt(y), width);
  }
}

// Whether the mask marks pixel (x, y): a non-zero index, or a colour other than black.
class TMaskReader {
 public:
  explicit TMaskReader(TBitmap& mask) {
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
  int bits_ = 0;
};

// Collects transparent pixels as a monochrome mask: rows padded to 16-bit words, bit
// (7 - x mod 8) of byte x div 8 set where the pixel is transparent.
class TMaskBuilder {
 public:
  TMaskBuilder(int width, int height)
      : width_(width),
        height_(height),
        stride_((width + 15) / 16 * 2),
        rows_(static_cast<size_t>(stride_) * static_cast<size_t>(height), 0) {}
  void Set(int x, int y) {
    rows_[static_cast<size_t>(y) * static_cast<size_t>(stride_) + static_cast<size_t>(x / 8)] |=
        static_cast<uint8_t>(0x80 >> (x % 8));
    any_ = true;
  }
  bool Any() const { return any_; }
  int Stride() const { return stride_; }
  // A 1-bit bitmap of the mask, top row first.
  std::unique_ptr<TBitmap> MakeBitmap() const {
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

}  // namespace

TGIFSubImage::TGIFSubImage(TGIFImage* owner_image)
    : TGIFItem(owner_image),
      LocalMap(std::make_unique<TGIFLocalColorMap>(this)),
      ExtensionItems(std::make_unique<TGIFExtensionList>(owner_image)) {}

TGIFSubImage::~TGIFSubImage() {
  if (OwnerImage && OwnerImage->Frames) OwnerImage->Frames->Detach(this).release();
  // The extensions reach back into this frame while they go, so they go first.
  ExtensionItems->DeleteAll();
  ReleaseRaster();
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
  if (OwnerImage) OwnerImage->RasterMemory.Take(size);
  try {
    Raster = AllocateZeroedPixelMemory(size);
  } catch (...) {
    if (OwnerImage) OwnerImage->RasterMemory.Give(size);
    throw;
  }
  RasterSize = static_cast<int32_t>(size);
}

void TGIFSubImage::ReleaseRaster() {
  if (Raster && OwnerImage) OwnerImage->RasterMemory.Give(static_cast<uint64_t>(RasterSize));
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
      ReportWarning(kWarningSeverity, gif::kImageWidthTooSmallText);
      warned = true;
    }
    OwnerImage->SetWidth(left + width);
  }
  if (OwnerImage->Height() < top + height) {
    if (OwnerImage->Height() >= 1) {
      ReportWarning(kWarningSeverity, gif::kImageHeightTooSmallText);
      warned = true;
    }
    OwnerImage->SetHeight(top + height);
  }
  if (warned) ReportWarning(kWarningSeverity, gif::kImageExceedsScreenText);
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

// Reading and writing.

void TGIFSubImage::LoadFromStream(TStream& stream) {
  Reset();
  ExtensionItems->ReadItems(stream, this);
  uint8_t byte = 0;
  if (!ReadOneByte(stream, &byte)) return;
  StepBack(stream);
  if (byte == kTrailerByte || byte == 0) return;
  ReadExact(stream, &FrameDescriptor, sizeof FrameDescriptor);
  if (FrameDescriptor.FrameWidth == 0 || FrameDescriptor.FrameHeight == 0) {
    FrameDescriptor.FrameHeight = static_cast<uint16_t>(OwnerImage ? OwnerImage->Height() : 0);
    FrameDescriptor.FrameWidth = static_cast<uint16_t>(OwnerImage ? OwnerImage->Width() : 0);
    ReportWarning(kWarningSeverity, gif::kImageExceedsScreenText);
  }
  if (FrameDescriptor.FrameFlags & 0x80)
    LocalMap->ReadEntries(stream, 2 << (FrameDescriptor.FrameFlags & 0x07));
  DecodeRaster(stream);
  if (DecodeBitmapOnLoad) FrameBitmap();
}

void TGIFSubImage::DecodeRaster(TStream& stream) {
  // Pixels the data lack take the fill value, so a few bytes could otherwise claim a frame of
  // a hundred million pixels. The frame's own image data (measured before anything is
  // allocated) must be able to hold it at LZW's densest; what they cannot fill is taken from
  // the image's allowance, a megapixel for all frames together, so that a thousand frames
  // without data cannot each claim a megapixel.
  CheckPixelCount(FrameDescriptor.FrameWidth, FrameDescriptor.FrameHeight);
  uint8_t min_code_size = 0;
  const bool has_data = ReadOneByte(stream, &min_code_size);
  const uint64_t pixels = uint64_t{FrameDescriptor.FrameWidth} * FrameDescriptor.FrameHeight;
  const uint64_t data_bytes = has_data ? TGIFSubBlockReader::CountDataBytes(stream) : 0;
  const bool fits = OwnerImage ? OwnerImage->UnbackedPixels.Take(pixels, data_bytes,
                                                                 TLZWDecoder::kMaxPixelsPerByte)
                               : DataCanHold(pixels, data_bytes, TLZWDecoder::kMaxPixelsPerByte);
  if (!fits) RaiseGifError(gif::kInvalidImageDimensionsText);
  AllocateRaster();
  const uint8_t fill =
      HasTransparency && ControlExtension ? ControlExtension->TransparentIndex() : 0;
  if (Raster && fill != 0) std::memset(Raster.get(), fill, static_cast<size_t>(RasterSize));
  if (!has_data) return;
  TGIFSubBlockReader blocks(stream);
  if (min_code_size > TLZWDecoder::kMaxMinCodeSize) {
    // Codes of more than 12 bits cannot be decoded: the raster keeps the fill value, and the
    // data are skipped so that the blocks after them still load.
    blocks.SkipRest();
    return;
  }
  const TLZWDecoder::TWarn warn = [this](const char* message) {
    ReportWarning(kWarningSeverity, message);
  };
  auto decoder = std::make_unique<TLZWDecoder>(blocks, min_code_size, warn);
  if (Raster) {
    decoder->Decode(Raster.get(), FrameDescriptor.FrameWidth, FrameDescriptor.FrameHeight,
                    IsInterlaced(), fill);
  } else {
    decoder->Decode(nullptr, 0, 0, false, fill);
  }
}

void TGIFSubImage::BuildFrameFlags() {
  uint8_t& flags = FrameDescriptor.FrameFlags;
  if (LocalMap->EntryCount > 0) {
    flags = static_cast<uint8_t>(0x80 | (KeepsInterlace ? flags & 0x40 : 0) |
                                 (LocalMap->IsSorted ? 0x20 : 0) |
                                 ((LocalMap->ColorBits() - 1) & 0x07));
  } else {
    flags &= 0x58;  // the interlace flag and the two reserved bits
  }
}

// An empty frame contributes its extensions only: no descriptor, table or data.
void TGIFSubImage::SaveToStream(TStream& stream) {
  ExtensionItems->WriteItems(stream);
  if (Empty()) return;
  BuildFrameFlags();
  stream.Write(&FrameDescriptor, sizeof(FrameDescriptor));
  LocalMap->WriteEntries(stream);
  EncodeRaster(stream);
}

// With a local table the codes cover its entries; without one they cover the widest table
// of the image. A frame with a local table is coded in sequential row order, since
// BuildFrameFlags has just cleared its interlace flag (unless the frame KeepsInterlace).
void TGIFSubImage::EncodeRaster(TStream& stream) {
  const int width = FrameDescriptor.FrameWidth;
  const int height = FrameDescriptor.FrameHeight;
  // The descriptor is a public record: never read past the raster it is paired with.
  if (Raster && int64_t{RasterSize} < int64_t{width} * height)
    RaiseGifError(gif::kInvalidImageDimensionsText);
  int code_bits;
  int color_limit;
  if (LocalMap->EntryCount > 0) {
    code_bits = LocalMap->ColorBits();
    color_limit = LocalMap->EntryCount;
  } else {
    code_bits = OwnerImage ? OwnerImage->ColorBits() : 0;
    color_limit = 1 << code_bits;
  }
  std::unique_ptr<TGIFEncoder> encoder;
  if (OwnerImage && OwnerImage->EncoderKind == kEncoderRunLength)
    encoder = std::make_unique<TRLEEncoder>();
  else
    encoder = std::make_unique<TLZWEncoder>();
  if (OwnerImage) {
    TGIFImage* image = OwnerImage;
    encoder->WarningSink = [image](const void* sender, int severity, const std::string& text) {
      image->NotifyWarning(sender, severity, text);
    };
  }
  encoder->Encode(stream, code_bits, width, height, IsInterlaced(), Raster.get(), color_limit);
}

// Bitmap import.

void TGIFSubImage::ImportIndexed8(const TBitmap& bitmap) {
  ImportIndexedRows(*this, bitmap, [](const uint8_t* src, uint8_t* dst, int width) {
    std::memcpy(dst, src, static_cast<size_t>(width));
  });
}

void TGIFSubImage::ImportIndexed4(const TBitmap& bitmap) {
  ImportIndexedRows(*this, bitmap, [](const uint8_t* src, uint8_t* dst, int width) {
    for (int x = 0; x < width; ++x)
      dst[x] = static_cast<uint8_t>(x % 2 == 0 ? src[x / 2] >> 4 : src[x / 2] & 0x0F);
  });
}

void TGIFSubImage::ImportIndexed1(const TBitmap& bitmap) {
  ImportIndexedRows(*this, bitmap, [](const uint8_t* src, uint8_t* dst, int width) {
    for (int x = 0; x < width; ++x) dst[x] = (src[x / 8] >> (7 - x % 8)) & 1;
  });
}

void TGIFSubImage::ImportTrueColor(const TBitmap& bitmap) {
  // A small cache of the colours met last: pictures with few colours mostly hit it, so the
  // colour table is searched once per run of colours rather than once per pixel.
  struct TSlot {
    uint32_t color = 0;
    uint8_t index = 0;
    bool used = false;
  };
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
      const uint32_t c = uint32_t{src[0]} | uint32_t{src[1]} << 8 | uint32_t{src[2]} << 16;
      int slot = last;
      bool hit = false;
      for (int n = 0; n < 8 && cache[slot].used; ++n, slot = (slot + 7) % 8) {
        if (cache[slot].color == c) {
          hit = true;
          break;
        }
      }
      if (hit) {
        last = slot;
      } else {
        last = (last + 1) % 8;
        cache[last] = {c, static_cast<uint8_t>(LocalMap->AppendUnique(c)), true};
      }
      dst[x] = cache[last].index;
    }
  }
  for (int i = 0; i < LocalMap->EntryCount; ++i) {
    TGIFColor& e = LocalMap->Entries[static_cast<size_t>(i)];
    std::swap(e.Red, e.Blue);
  }
  LocalMap->EntriesChanged();
}

void TGIFSubImage::FillFromGraphic(TBitmap& source) {
  FillFromBitmap(source, nullptr);
}

void TGIFSubImage::FillFromGraphic(std::unique_ptr<TBitmap> source) {
  if (!source) {
    Reset();
    return;
  }
  TBitmap& bitmap = *source;
  FillFromBitmap(bitmap, std::move(source));
}

// `owned`, when given, is `source` itself: an 8-bit picture whose rows are laid out without
// padding is already the raster and becomes it (CachedBitmap is then rendered from the raster
// when asked for); another indexed one becomes CachedBitmap as it is.
void TGIFSubImage::FillFromBitmap(TBitmap& source, std::unique_ptr<TBitmap> owned) {
  Reset();
  if (source.Empty()) return;
  const int width = source.Width(), height = source.Height();
  if (owned && source.PixelFormat() == TPixelFormat::pf8bit &&
      RowBytesFor(width, 8) == static_cast<size_t>(width) && width <= 0xFFFF && height <= 0xFFFF) {
    TGIFImage* image = OwnerImage;
    if (image) image->Progress(this, TProgressStage::psStarting, 0, false, gif::kConvertingCaption);
    LocalMap->LoadFromColorTable(source.ColorTable().data(),
                                 static_cast<int>(source.ColorTable().size()));
    CheckPixelCount(width, height);
    const size_t size = static_cast<size_t>(width) * static_cast<size_t>(height);
    if (image) image->RasterMemory.Take(size);
    Raster = source.TakePixels();
    RasterSize = static_cast<int32_t>(size);
    // The descriptor already has the raster's size, so SetFrameBounds keeps the raster and
    // only grows the logical screen to hold the frame.
    FrameDescriptor.FrameWidth = static_cast<uint16_t>(width);
    FrameDescriptor.FrameHeight = static_cast<uint16_t>(height);
    SetFrameBounds(Left(), Top(), width, height);
    if (image)
      image->Progress(this, TProgressStage::psEnding, 100, image->PaletteModified,
                      gif::kConvertingCaption);
    return;
  }
  SetFrameBounds(Left(), Top(), width, height);

  auto cached = std::make_unique<TBitmap>();
  if (source.PixelFormat() == TPixelFormat::pf1bit ||
      source.PixelFormat() == TPixelFormat::pf4bit ||
      source.PixelFormat() == TPixelFormat::pf8bit) {
    if (owned)
      cached = std::move(owned);
    else
      cached->Assign(source);
  } else if (OwnerImage) {
    cached = ReduceBitmapColors(source, OwnerImage->ReductionMethod, OwnerImage->DitherKind,
                                OwnerImage->ReductionBitCount, nullptr);
  } else {
    cached = ReduceBitmapColors(source, kDefaultReductionMethod, kDefaultDitherKind,
                                kDefaultReductionBitCount, nullptr);
  }
  CachedBitmap = std::move(cached);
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
        bitmap.SetPixelFormat(TPixelFormat::pf24bit);
        ImportTrueColor(bitmap);
        break;
    }
  } catch (...) {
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
  if (!source || source->Empty()) return;
  // The whole descriptor, position and flags included; the logical screen is not grown.
  FrameDescriptor = source->FrameDescriptor;
  HasTransparency = source->HasTransparency;
  AllocateRaster();
  std::memcpy(Raster.get(), source->Raster.get(), static_cast<size_t>(RasterSize));
  LocalMap->CopyContent(*source->LocalMap);
  if (source->ExtensionItems->ItemCount() > 0) {
    // A deep copy through the file form: every extension kind copies itself that way.
    TMemoryStream stream;
    source->ExtensionItems->WriteItems(stream);
    stream.Seek(0, TSeekOrigin::soBeginning);
    ExtensionItems->ReadItems(stream, this);
  }
  if (source->CachedBitmap) {
    CachedBitmap = std::make_unique<TBitmap>();
    CachedBitmap->Assign(*source->CachedBitmap);
  }
}

void TGIFSubImage::AddTransparencyMask(TBitmap& mask) {
  LocalMap->SortByUsage();
  if (LocalMap->EntryCount == 0 || LocalMap->EntryCount >= 256) return;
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
  if (!changed) {
    LocalMap->RemoveAt(t);
    return;
  }
  auto control = std::make_unique<TGIFGraphicControlExtension>(this);
  TGIFGraphicControlExtension* gce = control.get();
  ExtensionItems->Append(std::move(control));
  ControlExtension = gce;
  gce->SetTransparent(true);
  gce->SetTransparentIndex(static_cast<uint8_t>(t));
}

// Rendering.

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

std::array<uint32_t, 256> TGIFSubImage::PlainIndexColors() {
  // One row holding every index, through the same writer and conversion as a rendering.
  TBitmap row;
  TDIBWriter writer(&row, TPixelFormat::pf8bit, 256, 1, FramePalette());
  uint8_t* indices = writer.RowAddress(0);
  for (int i = 0; i < 256; ++i) indices[i] = static_cast<uint8_t>(i);
  writer.CommitToBitmap();
  writer.ReleaseDIB();
  row.SetPixelFormat(TPixelFormat::pf32bit);
  std::array<uint32_t, 256> colors{};
  std::memcpy(colors.data(), row.ScanLine(0), sizeof(colors));
  return colors;
}

TBitmap* TGIFSubImage::FrameBitmap() {
  if (CachedBitmap || Empty()) return CachedBitmap.get();
  auto progress = [this](TProgressStage stage, int percent, bool redraw) {
    if (OwnerImage) OwnerImage->Progress(this, stage, percent, redraw, gif::kRenderingCaption);
  };
  progress(TProgressStage::psStarting, 0, false);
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
  return RenderRaster(false);
}

std::unique_ptr<TBitmap> TGIFSubImage::RenderDithered() {
  return RenderRaster(true);
}

std::unique_ptr<TBitmap> TGIFSubImage::RenderRaster(bool dithered) {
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
  // Dithered, transparent pixels take the cube entry next to the transparent colour's.
  uint8_t fill = 0;
  if (want_mask) {
    mask = std::make_unique<TMaskBuilder>(width, height);
    if (dithered) {
      const TGIFColor& c = color_of(static_cast<uint8_t>(transparent));
      fill = static_cast<uint8_t>(MulDiv(36, c.Red, 51) + MulDiv(6, c.Green, 51) + c.Blue / 51 + 1);
    }
  }
  for (int y = 0; y < height; ++y) {
    if (y % 32 == 0 && OwnerImage)
      OwnerImage->Progress(this, TProgressStage::psRunning, MulDiv(y, 100, height), false,
                           gif::kRenderingCaption);
    const uint8_t* source = Raster.get() + static_cast<size_t>(y) * static_cast<size_t>(width);
    uint8_t* out = writer.RowAddress(y);
    if (!dithered) {
      std::memcpy(out, source, static_cast<size_t>(width));
      if (mask)
        for (int x = 0; x < width; ++x)
          if (source[x] == transparent) mask->Set(x, y);
      continue;
    }
    if (mask) std::memset(out, fill, static_cast<size_t>(width));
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

void TGIFSubImage::AssignTo(TBitmap& destination) {
  if (TBitmap* rendered = FrameBitmap())
    destination.Assign(*rendered);
  else
    destination.Clear();
}

}  // namespace kestrune
