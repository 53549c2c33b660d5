// SPDX-License-Identifier: MIT
#include "gif/GIFItem.h"

#include "gif/GIFImage.h"

namespace kestrune {

void TGIFItem::ReportWarning(int severity, const std::string& message) {
  // Without an owner image the warning is dropped, and nothing is reported or thrown.
  if (OwnerImage) OwnerImage->NotifyWarning(this, severity, message);
}

TFramesMemory* TGIFItem::KeptBlockMemory() const {
  return OwnerImage ? &OwnerImage->KeptBlocks : nullptr;
}

void TGIFItem::LoadFromPath(const std::string& path) {
  TFileStream stream(path);
  LoadFromStream(stream);
}

void TGIFItem::SaveToPath(const std::string& path) {
  TFileCreateStream stream(path);
  SaveToStream(stream);
  // Reached only when SaveToStream returns normally; an exception thrown while writing skips the
  // commit.
  stream.Commit();
}

}  // namespace kestrune
