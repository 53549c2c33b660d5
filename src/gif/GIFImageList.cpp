// SPDX-License-Identifier: MIT
#include "gif/GIFImageList.h"
#include "platform/Warnings.h"

#include "gif/GIFImage.h"

namespace kestrune {

namespace {

// What a frame costs held in the list beside its raster (which the rasters' budget counts)
// and its extensions: the frame, its extension list and local table objects, the raster's
// and the table entries' allocations, each with its bookkeeping, and two pointers of the
// list.
constexpr uint64_t kHeldFrameBytes = sizeof(TGIFSubImage) + sizeof(TGIFExtensionList) +
                                     sizeof(TGIFLocalColorMap) + 5 * 16 +
                                     2 * sizeof(std::unique_ptr<TGIFItem>);

}  // namespace

TGIFSubImage* TGIFImageList::Frame(int index) const {
  return static_cast<TGIFSubImage*>(ItemAt(index));
}

void TGIFImageList::ReadItems(TStream& stream, TGIFImage* parent) {
  for (;;) {
    uint8_t byte = 0;
    do {
      if (!ReadOneByte(stream, &byte)) return;
    } while (byte == 0);
    StepBack(stream);
    if (byte == kTrailerByte) return;
    if (byte != kExtensionIntroducer && byte != kImageSeparator) {
      ReportWarning(kWarningSeverity, gif::kUnknownBlockText);
      return;
    }
    auto frame = std::make_unique<TGIFSubImage>(parent);
    const uint64_t held_before = parent->KeptBlocks.Used();
    frame->LoadFromStream(stream);  // charges the extensions it keeps
    ++parent->FramesRead;
    if (!frame->Empty()) ++parent->PixelFramesRead;
    if (parent->KeepsAllBlocks || ItemCount() == 0) {
      parent->KeptBlocks.Take(kHeldFrameBytes +
                              static_cast<uint64_t>(frame->LocalMap->EntryCapacity) *
                                  sizeof(TGIFColor));
      Append(std::move(frame));
    } else {
      frame.reset();
      parent->KeptBlocks.Give(parent->KeptBlocks.Used() - held_before);
    }
    const int64_t size = stream.Size();
    const int percent = size > 0 ? MulDiv(stream.Position(), 100, size) : 100;
    parent->Progress(this, TProgressStage::psRunning, percent, DecodeBitmapOnLoad,
                     gif::kLoadingCaption);
  }
}

void TGIFImageList::WriteItems(TStream& stream) {
  const int count = ItemCount();
  for (int i = 0; i < count; ++i) {
    ItemAt(i)->SaveToStream(stream);
    if (OwnerImage)
      OwnerImage->Progress(this, TProgressStage::psRunning, MulDiv(i + 1, 100, count), false,
                           gif::kSavingCaption);
  }
}

}  // namespace kestrune
