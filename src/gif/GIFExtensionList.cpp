// SPDX-License-Identifier: MIT
#include "gif/GIFExtensionList.h"
#include "platform/Warnings.h"

#include <algorithm>
#include <memory>

#include "gif/GIFImage.h"

namespace kestrune {

namespace {

// The class for the extension whose label stands at the stream's position, or null. The
// stream is left where it was.
const TGIFExtensionClass* FindExtensionClass(TStream& stream) {
  const int64_t start = stream.Position();
  uint8_t label = 0;
  const TGIFExtensionClass* cls = nullptr;
  if (ReadOneByte(stream, &label)) {
    cls = ExtensionRegistry().ClassForKey(label);
    while (cls) {
      const TGIFExtensionClass* refined = cls->ResolveClass(cls, stream);
      if (refined == cls) break;
      cls = refined;
    }
  }
  stream.SetPosition(start);
  return cls;
}

// What an extension object costs held in the list, beside its lines and sub-blocks: the
// largest of the classes, its allocation's bookkeeping, and two pointers of the list.
constexpr uint64_t kHeldExtensionBytes =
    std::max({sizeof(TGIFGraphicControlExtension), sizeof(TGIFTextExtension),
              sizeof(TGIFCommentExtension), sizeof(TGIFAppExtNSLoop),
              sizeof(TGIFUnknownAppExtension)}) +
    16 + 2 * sizeof(std::unique_ptr<TGIFItem>);

}  // namespace

TGIFExtension* TGIFExtensionList::Extension(int index) const {
  return static_cast<TGIFExtension*>(ItemAt(index));
}

void TGIFExtensionList::ReadItems(TStream& stream, TGIFSubImage* parent) {
  uint8_t byte = 0;
  if (!ReadOneByte(stream, &byte)) return;
  while (byte != kImageSeparator && byte != kTrailerByte) {
    if (byte != kExtensionIntroducer) {
      ReportWarning(kWarningSeverity, gif::kInvalidExtensionIntroducerText);
      break;
    }
    const TGIFExtensionClass* cls = FindExtensionClass(stream);
    if (!cls) RaiseGifError(gif::kUnknownExtensionText);
    StepBack(stream);
    std::unique_ptr<TGIFExtension> extension = cls->Create(parent);
    TGIFImage* image = parent ? parent->OwnerImage : nullptr;
    const uint64_t held_before = image ? image->KeptBlocks.Used() : 0;
    extension->LoadFromStream(stream);  // charges its lines and sub-blocks as it reads them
    if (!image || image->KeepsAllBlocks ||
        extension->ExtensionLabel() == TGIFGraphicControlExtension::kLabel) {
      if (image) image->KeptBlocks.Take(kHeldExtensionBytes);
      Append(std::move(extension));
    } else {
      image->KeptBlocks.Give(image->KeptBlocks.Used() - held_before);
    }
    if (!ReadOneByte(stream, &byte)) return;
  }
  StepBack(stream);
}

}  // namespace kestrune
