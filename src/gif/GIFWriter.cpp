// The write side of the GIF object model: every SaveToStream, WriteItems, WriteEntries and
// WriteAppData. Saving writes the model as it stands: it optimises, merges, crops, remaps and
// reorders nothing. The only fields it changes are the packed flag bytes of the Logical
// Screen Descriptor and of each written Image Descriptor, rebuilt just before they are
// written.
//
// Colour tables and image data go through the stream's checked write (EWriteError when
// short); signature, descriptors, extension bytes and the trailer through the plain write.
#include <algorithm>
#include <memory>

#include "gif/GIFEncoder.h"
#include "gif/GIFImage.h"
#include "gif/GIFLZWEncoder.h"
#include "gif/GIFRLEEncoder.h"

namespace kestrune {

namespace {

constexpr uint8_t kExtensionIntroducer = 0x21;
constexpr uint8_t kBlockTerminator = 0;
constexpr char kVersionTexts[] = "87a89a";
constexpr uint8_t kEncoderRunLength = 1;

void PutByte(TStream& stream, uint8_t byte) {
  stream.Write(&byte, 1);
}

void PutLE16(TStream& stream, uint16_t value) {
  uint8_t bytes[2];
  SetLE16(bytes, value);
  stream.Write(bytes, 2);
}

// The lines as data sub-blocks of at most 255 bytes each, then the block terminator. An
// empty line writes nothing; lines get no separator.
void WriteTextBlocks(TStream& stream, const TStringList& lines) {
  for (const std::string& line : lines) {
    for (size_t at = 0; at < line.size(); at += 255) {
      const size_t n = std::min<size_t>(255, line.size() - at);
      PutByte(stream, static_cast<uint8_t>(n));
      stream.Write(line.data() + at, n);
    }
  }
  PutByte(stream, kBlockTerminator);
}

// MulDiv(i, 100, n): rounded to the nearest integer.
int Percent(int done, int total) {
  return static_cast<int>((int64_t{done} * 100 + total / 2) / total);
}

}  // namespace

void TGIFImage::SaveToStream(TStream& stream) {
  Progress(this, TProgressStage::psStarting, 0, false, gif::kSavingCaption);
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

void TGIFList::WriteItems(TStream& stream) {
  for (const auto& item : ItemList) item->SaveToStream(stream);
}

void TGIFImageList::WriteItems(TStream& stream) {
  const int count = ItemCount();
  for (int i = 0; i < count; ++i) {
    ItemAt(i)->SaveToStream(stream);
    if (OwnerImage)
      OwnerImage->Progress(this, TProgressStage::psRunning, Percent(i + 1, count), false,
                           gif::kSavingCaption);
  }
}

// The entries, then black triples up to the next power of two (at least 2 entries).
void TGIFColorMap::WriteEntries(TStream& stream) {
  if (EntryCount == 0) return;
  stream.WriteBuffer(Entries.get(), static_cast<size_t>(EntryCount) * 3);
  const int padding = (1 << ColorBits()) - EntryCount;
  if (padding > 0) {
    const uint8_t black[3 * 256] = {};
    stream.WriteBuffer(black, static_cast<size_t>(padding) * 3);
  }
}

void TGIFHeader::SaveToStream(TStream& stream) {
  const int version = OwnerImage ? OwnerImage->RequiredVersion() : RequiredVersion();
  if (version < 1 || version > 2) RaiseGifError(gif::kUnsupportedVersionText);
  BuildScreenFlags();
  stream.Write("GIF", 3);
  stream.Write(kVersionTexts + 3 * (version - 1), 3);
  stream.Write(&ScreenDescriptor, sizeof(ScreenDescriptor));
  if (ScreenDescriptor.ScreenFlags & 0x80) GlobalMap->WriteEntries(stream);
}

void TGIFSubImage::BuildFrameFlags() {
  uint8_t& flags = FrameDescriptor.FrameFlags;
  if (LocalMap->EntryCount > 0) {
    flags = static_cast<uint8_t>(0x80 | (LocalMap->IsSorted ? 0x20 : 0) |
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
// BuildFrameFlags has just cleared its interlace flag.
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

void TGIFTrailer::SaveToStream(TStream& stream) {
  PutByte(stream, kTrailerByte);
}

void TGIFGraphicControlExtension::SaveToStream(TStream& stream) {
  PutByte(stream, kExtensionIntroducer);
  PutByte(stream, ExtensionLabel());
  stream.Write(&ControlBlock, sizeof(ControlBlock));
}

void TGIFTextExtension::SaveToStream(TStream& stream) {
  PutByte(stream, kExtensionIntroducer);
  PutByte(stream, ExtensionLabel());
  stream.Write(&TextBlock, sizeof(TextBlock));
  WriteTextBlocks(stream, TextLines);
}

void TGIFCommentExtension::SaveToStream(TStream& stream) {
  PutByte(stream, kExtensionIntroducer);
  PutByte(stream, ExtensionLabel());
  WriteTextBlocks(stream, CommentLines);
}

void TGIFApplicationExtension::SaveToStream(TStream& stream) {
  PutByte(stream, kExtensionIntroducer);
  PutByte(stream, ExtensionLabel());
  PutByte(stream, static_cast<uint8_t>(AppIdent.size()));
  stream.Write(AppIdent.data(), AppIdent.size());
  WriteAppData(stream);
}

void TGIFUnknownAppExtension::WriteAppData(TStream& stream) {
  for (const auto& block : RawBlocks) block->SaveToStream(stream);
  PutByte(stream, kBlockTerminator);
}

// Sub-block 1 is the loop count; sub-block 2, the buffer size, only when it is set.
void TGIFAppExtNSLoop::WriteAppData(TStream& stream) {
  PutByte(stream, 3);
  PutByte(stream, 1);
  PutLE16(stream, LoopCount);
  if (BufferBytes != 0) {
    PutByte(stream, 5);
    PutByte(stream, 2);
    uint8_t bytes[4] = {static_cast<uint8_t>(BufferBytes), static_cast<uint8_t>(BufferBytes >> 8),
                        static_cast<uint8_t>(BufferBytes >> 16),
                        static_cast<uint8_t>(BufferBytes >> 24)};
    stream.Write(bytes, 4);
  }
  PutByte(stream, kBlockTerminator);
}

void TGIFBlock::SaveToStream(TStream& stream) {
  PutByte(stream, BlockLength);
  stream.Write(BlockBytes.get(), BlockLength);
}

}  // namespace kestrune
