// SPDX-License-Identifier: MIT
#include "gif/GIFExtensionList.h"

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

}  // namespace

TGIFExtension* TGIFExtensionList::Extension(int index) const {
  return static_cast<TGIFExtension*>(ItemAt(index));
}

void TGIFExtensionList::ReadItems(TStream& stream, TGIFSubImage* parent) {
  uint8_t byte = 0;
  if (!ReadOneByte(stream, &byte)) return;
  while (byte != kImageSeparator && byte != kTrailerByte) {
    if (byte != kExtensionIntroducer) {
      ReportWarning(gif::kWarningSeverity, gif::kInvalidExtensionIntroducerText);
      break;
    }
    const TGIFExtensionClass* cls = FindExtensionClass(stream);
    if (!cls) RaiseGifError(gif::kUnknownExtensionText);
    StepBack(stream);
    std::unique_ptr<TGIFExtension> extension = cls->Create(parent);
    extension->LoadFromStream(stream);
    const TGIFImage* image = parent ? parent->OwnerImage : nullptr;
    if (!image || image->KeepsAllBlocks ||
        extension->ExtensionLabel() == TGIFGraphicControlExtension::kLabel)
      Append(std::move(extension));
    if (!ReadOneByte(stream, &byte)) return;
  }
  StepBack(stream);
}

}  // namespace kestrune
