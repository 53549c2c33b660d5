// SPDX-License-Identifier: MIT
#include "gif/GIFImageList.h"

#include "gif/GIFImage.h"

namespace kestrune {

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
      ReportWarning(gif::kWarningSeverity, gif::kUnknownBlockText);
      return;
    }
    auto frame = std::make_unique<TGIFSubImage>(parent);
    frame->LoadFromStream(stream);
    ++parent->FramesRead;
    if (!frame->Empty()) ++parent->PixelFramesRead;
    if (parent->KeepsAllBlocks || ItemCount() == 0)
      Append(std::move(frame));
    else
      frame.reset();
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
