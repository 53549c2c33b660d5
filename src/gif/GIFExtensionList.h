// SPDX-License-Identifier: MIT
// TGIFExtensionList: the extensions of a frame, in file order. ReadItems reads the run of
// extension blocks in front of an Image Descriptor.
#pragma once

#include "gif/GIFList.h"

namespace kestrune {

class TGIFExtension;
class TGIFSubImage;

class TGIFExtensionList : public TGIFList {
 public:
  using TGIFList::TGIFList;
  TGIFExtension* Extension(int index) const;
  // Reads extensions until an Image Descriptor, a trailer or the end of the data; the
  // stream is left at the byte that ended the run. A byte other than 0x21 ends the run with
  // the warning "Invalid extension introducer"; a label without a class raises "Unknown
  // extension type". Without the image's KeepsAllBlocks only graphic control extensions are
  // kept; the others are read and let go.
  void ReadItems(TStream& stream, TGIFSubImage* parent);
};

}  // namespace kestrune
