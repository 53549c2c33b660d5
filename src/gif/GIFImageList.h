// SPDX-License-Identifier: MIT
// TGIFImageList: the frames of an image, and the two stream-level frame loops. ReadItems is
// the reader's frame loop: it reads frames until the trailer, the end of the data or a byte
// that starts no block. WriteItems writes every frame in order. Nothing else lives here.
#pragma once

#include "gif/GIFList.h"

namespace kestrune {

class TGIFSubImage;

class TGIFImageList : public TGIFList {
 public:
  using TGIFList::TGIFList;
  TGIFSubImage* Frame(int index) const;
  // Reads frames from the stream's position, reporting progress after each. Zero bytes
  // between blocks are skipped; it stops before a trailer, at the end of the data, or at an
  // unknown block byte (warning "Unknown GIF block type"). A frame that raises is dropped
  // and the exception goes on. Without the image's KeepsAllBlocks, frames after the first are
  // read, counted and let go.
  void ReadItems(TStream& stream, TGIFImage* parent);
  // Each frame's SaveToStream, reporting progress after each.
  void WriteItems(TStream& stream) override;
};

}  // namespace kestrune
