// SPDX-License-Identifier: MIT
// TGIFItem: the base of everything that reads and writes itself as one GIF block (the
// header, a frame, an extension, the trailer). Each item knows the image it belongs to and
// sends its warnings there.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Streams.h"

namespace kestrune {

class TFramesMemory;
class TGIFImage;
class TGIFSubImage;

class TGIFItem {
 public:
  explicit TGIFItem(TGIFImage* owner_image) : OwnerImage(owner_image) {}
  virtual ~TGIFItem() = default;
  TGIFItem(const TGIFItem&) = delete;
  TGIFItem& operator=(const TGIFItem&) = delete;

  // 1 for "87a", 2 for "89a".
  virtual int RequiredVersion() const { return 1; }
  // Forwards the warning, with this item as sender, to OwnerImage's NotifyWarning.
  virtual void ReportWarning(int severity, const std::string& message);
  // Writes the block at the stream's position.
  virtual void SaveToStream(TStream& stream) = 0;
  // Reads the block at the stream's position.
  virtual void LoadFromStream(TStream& stream) = 0;
  // Open the file and call LoadFromStream / create it and call SaveToStream.
  virtual void LoadFromPath(const std::string& path);
  virtual void SaveToPath(const std::string& path);

  TGIFImage* OwnerImage;  // not owned

 protected:
  // The owning image's KeptBlocks, what a block's reader charges as it reads; null without
  // an image.
  TFramesMemory* KeptBlockMemory() const;
};

}  // namespace kestrune
