// Reading a GIF stream into the object model: every LoadFromStream, ReadItems, ReadAppData
// and the resolution of extension classes. Strict where the block structure is broken,
// lenient at the edges: see the warnings and errors of GIFMessages.h.
#include <cctype>
#include <cstring>

#include "gif/GIFImage.h"

namespace kestrune {

namespace {

// The first byte of each top-level block; the readers below peek at it and step back, so each
// block's own LoadFromStream starts on that byte.
constexpr uint8_t kExtensionIntroducer = 0x21;
constexpr uint8_t kImageSeparator = 0x2C;
constexpr uint8_t kTrailer = 0x3B;

void StepBack(TStream& stream) {
  stream.Seek(-1, TSeekOrigin::soCurrent);
}

// Only the first three of the six signature bytes are compared, in either case; the three version
// bytes are read but not checked.
bool IsGifSignature(const uint8_t* bytes) {
  return std::toupper(bytes[0]) == 'G' && std::toupper(bytes[1]) == 'I' &&
         std::toupper(bytes[2]) == 'F';
}

// The class for the extension whose label stands at the stream's position, or null. The
// stream is left where it was.
const TGIFExtensionClass* FindExtensionClass(TStream& stream) {
  const int64_t start = stream.Position();
  uint8_t label = 0;
  const TGIFExtensionClass* cls = nullptr;
  if (ReadOneByte(stream, &label)) {
    cls = ExtensionRegistry().ClassForKey(label);
    // A class may hand back a more specific one after reading the bytes after the label; the loop
    // stops when a class returns itself or gives null.
    while (cls) {
      const TGIFExtensionClass* refined = cls->ResolveClass(cls, stream);
      if (refined == cls) break;
      cls = refined;
    }
  }
  // Rewinding to just past the introducer lets the caller's StepBack land on it, however far the
  // refinements read.
  stream.SetPosition(start);
  return cls;
}

}  // namespace

// Reached with the stream just past the label. A 10-byte block maps to the unknown application
// class; an 11-byte one maps to its identifier's registered class (NETSCAPE2.0 gives
// TGIFAppExtNSLoop) or else to the unknown class.
const TGIFExtensionClass* ResolveAppExtensionClass(const TGIFExtensionClass* self,
                                                   TStream& stream) {
  const int64_t start = stream.Position();
  uint8_t size = 0;
  if (!ReadOneByte(stream, &size)) return nullptr;
  if (size == 10) {
    uint8_t ident[10];
    return stream.Read(ident, sizeof ident) == sizeof ident ? TGIFUnknownAppExtension::StaticClass()
                                                            : nullptr;
  }
  if (size == 11) {
    TGIFAppIdent ident{};
    if (stream.Read(ident.data(), ident.size()) == ident.size()) {
      const TGIFExtensionClass* cls = AppExtensionRegistry().ClassForKey(ident);
      return cls ? cls : TGIFUnknownAppExtension::StaticClass();
    }
  }
  // Other sizes, or an 11-byte identifier cut short, leave the stream as found and keep the
  // calling class.
  stream.SetPosition(start);
  return self;
}

// The image.

void TGIFImage::LoadFromStream(TStream& stream) {
  Progress(this, TProgressStage::psStarting, 0, false, gif::kLoadingCaption);
  try {
    Reset();
    const int64_t start = stream.Position();
    // The inner handler rewinds the stream to where the data began before rethrowing; the outer
    // one reports the ending stage at 0 percent for every failure.
    try {
      ScreenHeader->LoadFromStream(stream);
      Frames->ReadItems(stream, this);
      TGIFTrailer trailer(this);
      trailer.LoadFromStream(stream);
    } catch (...) {
      stream.SetPosition(start);
      throw;
    }
  } catch (...) {
    Progress(this, TProgressStage::psEnding, 0, true, gif::kLoadingCaption);
    throw;
  }
  Progress(this, TProgressStage::psEnding, 100, true, gif::kLoadingCaption);
}

void TGIFHeader::LoadFromStream(TStream& stream) {
  const int64_t start = stream.Position();
  uint8_t signature[6];
  ReadExact(stream, signature, sizeof signature);
  if (!IsGifSignature(signature)) {
    // Some files carry 4 bytes before the signature.
    stream.SetPosition(start + 4);
    ReadExact(stream, signature, sizeof signature);
    if (!IsGifSignature(signature)) RaiseGifError(gif::kInvalidSignatureText);
  }
  ReadExact(stream, &ScreenDescriptor, sizeof ScreenDescriptor);
  // Bit 7 announces a global table of 2 << (flags & 7) entries: flags 0x87 give 256, 0x80 give 2.
  // Without it the map is reset, so no earlier table remains.
  if (ScreenDescriptor.ScreenFlags & 0x80)
    GlobalMap->ReadEntries(stream, 2 << (ScreenDescriptor.ScreenFlags & 0x07));
  else
    GlobalMap->Reset();
}

void TGIFTrailer::LoadFromStream(TStream& stream) {
  uint8_t byte = 0;
  if (ReadOneByte(stream, &byte) && byte != kTrailer)
    ReportWarning(gif::kWarningSeverity, gif::kInvalidTrailerText);
}

// Frames.

void TGIFImageList::ReadItems(TStream& stream, TGIFImage* parent) {
  for (;;) {
    uint8_t byte = 0;
    do {
      if (!ReadOneByte(stream, &byte)) return;
    } while (byte == 0);
    StepBack(stream);
    // The trailer is left unread for TGIFTrailer. An introducer also starts a frame, because a
    // frame's reader takes its extensions before its image descriptor.
    if (byte == kTrailer) return;
    if (byte != kExtensionIntroducer && byte != kImageSeparator) {
      ReportWarning(gif::kWarningSeverity, gif::kUnknownBlockText);
      return;
    }
    auto frame = std::make_unique<TGIFSubImage>(parent);
    frame->LoadFromStream(stream);
    Append(std::move(frame));
    const int64_t size = stream.Size();
    // Rounded share of the stream consumed: position 512 of 1024 gives (51200 + 512) / 1024 = 50;
    // a size of 0 or less reports 100.
    const int percent =
        size > 0 ? static_cast<int>((stream.Position() * 100 + size / 2) / size) : 100;
    parent->Progress(this, TProgressStage::psRunning, percent, DecodeBitmapOnLoad,
                     gif::kLoadingCaption);
  }
}

void TGIFSubImage::LoadFromStream(TStream& stream) {
  Reset();
  ExtensionItems->ReadItems(stream, this);
  uint8_t byte = 0;
  if (!ReadOneByte(stream, &byte)) return;
  StepBack(stream);
  // Extensions followed by the end of the data, the trailer or a zero byte make a frame with no
  // image descriptor or raster.
  if (byte == kTrailer || byte == 0) return;
  ReadExact(stream, &FrameDescriptor, sizeof FrameDescriptor);
  if (FrameDescriptor.FrameWidth == 0 || FrameDescriptor.FrameHeight == 0) {
    FrameDescriptor.FrameHeight = static_cast<uint16_t>(OwnerImage ? OwnerImage->Height() : 0);
    FrameDescriptor.FrameWidth = static_cast<uint16_t>(OwnerImage ? OwnerImage->Width() : 0);
    ReportWarning(gif::kWarningSeverity, gif::kImageExceedsScreenText);
  }
  if (FrameDescriptor.FrameFlags & 0x80)
    LocalMap->ReadEntries(stream, 2 << (FrameDescriptor.FrameFlags & 0x07));
  DecodeRaster(stream);
  if (DecodeBitmapOnLoad) FrameBitmap();
}

// Extensions.

void TGIFExtensionList::ReadItems(TStream& stream, TGIFSubImage* parent) {
  // Any byte other than an introducer, zero included, warns and ends the list. The final StepBack
  // leaves the separator, trailer or stray byte for the caller; end of data returns without it.
  uint8_t byte = 0;
  if (!ReadOneByte(stream, &byte)) return;
  while (byte != kImageSeparator && byte != kTrailer) {
    if (byte != kExtensionIntroducer) {
      ReportWarning(gif::kWarningSeverity, gif::kInvalidExtensionIntroducerText);
      break;
    }
    const TGIFExtensionClass* cls = FindExtensionClass(stream);
    if (!cls) RaiseGifError(gif::kUnknownExtensionText);
    StepBack(stream);
    std::unique_ptr<TGIFExtension> extension = cls->Create(parent);
    extension->LoadFromStream(stream);
    Append(std::move(extension));
    if (!ReadOneByte(stream, &byte)) return;
  }
  StepBack(stream);
}

void TGIFGraphicControlExtension::LoadFromStream(TStream& stream) {
  ReadIntroducer(stream);
  uint8_t block[sizeof ControlBlock];
  const size_t count = stream.Read(block, sizeof block);
  // Only the bytes actually read are copied; after a short read the rest of ControlBlock keeps its
  // earlier contents and the transparency bit is ignored.
  std::memcpy(&ControlBlock, block, count);
  if (count < sizeof block) {
    ReportWarning(gif::kWarningSeverity, gif::kPrematureEndText);
  } else if (ControlBlock.ControlFlags & 0x01) {
    if (OwnerFrame) OwnerFrame->HasTransparency = true;
  }
}

void TGIFTextExtension::LoadFromStream(TStream& stream) {
  ReadIntroducer(stream);
  ReadExact(stream, &TextBlock, sizeof TextBlock);
  ReadTextBlocks(stream, TextLines);
}

void TGIFCommentExtension::LoadFromStream(TStream& stream) {
  ReadIntroducer(stream);
  ReadTextBlocks(stream, CommentLines);
}

void TGIFApplicationExtension::LoadFromStream(TStream& stream) {
  ReadIntroducer(stream);
  uint8_t size = 0;
  if (!ReadOneByte(stream, &size)) RaiseGifError(gif::kPrematureEndText);
  // A 10-byte identifier gets a zero eleventh byte. A longer block keeps its first 11 bytes and
  // skips the rest: size 14 skips 3.
  if (size == 10) {
    ReadExact(stream, AppIdent.data(), 10);
    AppIdent[10] = 0;
  } else if (size < 10) {
    RaiseGifError(gif::kUnsupportedAppBlockSizeText);
  } else {
    ReadExact(stream, AppIdent.data(), AppIdent.size());
    stream.Seek(size - 11, TSeekOrigin::soCurrent);
  }
  ReadAppData(stream);
}

void TGIFUnknownAppExtension::ReadAppData(TStream& stream) {
  RawBlocks.clear();
  uint8_t length = 0;
  // The length byte is consumed here and handed to TGIFBlock, which loads the data after it.
  while (ReadOneByte(stream, &length) && length != 0) {
    auto block = std::make_unique<TGIFBlock>(length);
    block->LoadFromStream(stream);
    RawBlocks.push_back(std::move(block));
  }
}

void TGIFAppExtNSLoop::ReadAppData(TStream& stream) {
  uint8_t length = 0;
  uint8_t kind = 0;
  // The length counts the kind byte, hence rest = length - 1. Bytes 03 01 00 00 give kind 1,
  // LoopCount 0 and rest 0. Other kinds, and bytes past a known field, are skipped.
  while (ReadOneByte(stream, &length) && length != 0 && ReadOneByte(stream, &kind)) {
    int rest = length - 1;
    uint8_t field[4];
    switch (kind & 0x07) {
      case 1:
        if (rest < 2) RaiseGifError(gif::kInvalidDataText);
        ReadExact(stream, field, 2);
        LoopCount = GetLE16(field);
        rest -= 2;
        break;
      case 2:
        if (rest < 4) RaiseGifError(gif::kInvalidDataText);
        ReadExact(stream, field, 4);
        BufferBytes =
            static_cast<uint32_t>(GetLE16(field)) | static_cast<uint32_t>(GetLE16(field + 2)) << 16;
        rest -= 4;
        break;
      default:
        break;
    }
    stream.Seek(rest, TSeekOrigin::soCurrent);
  }
}

}  // namespace kestrune
