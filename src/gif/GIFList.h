// SPDX-License-Identifier: MIT
// TGIFList: an owning list of GIF items, the base of the frames of an image
// (TGIFImageList) and the extensions of a frame (TGIFExtensionList). DeleteAt takes the
// item out of the list before destroying it; Detach hands it back without destroying it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "gif/GIFItem.h"
#include "platform/Streams.h"

namespace kestrune {

class TGIFList {
 public:
  explicit TGIFList(TGIFImage* owner_image) : OwnerImage(owner_image) {}
  virtual ~TGIFList();
  TGIFList(const TGIFList&) = delete;
  TGIFList& operator=(const TGIFList&) = delete;

  virtual void ReportWarning(int severity, const std::string& message);
  // Each item's SaveToStream, in order.
  virtual void WriteItems(TStream& stream);

  TGIFItem* ItemAt(int index) const { return ItemList[static_cast<size_t>(index)].get(); }
  int ItemCount() const { return static_cast<int>(ItemList.size()); }
  int Append(std::unique_ptr<TGIFItem> item);
  void DeleteAt(int index);
  void DeleteAll();
  // Takes the item out of the list without destroying it; null when it is not there.
  std::unique_ptr<TGIFItem> Detach(const TGIFItem* item);
  int IndexOf(const TGIFItem* item) const;

  std::vector<std::unique_ptr<TGIFItem>> ItemList;
  TGIFImage* OwnerImage;  // not owned
};

}  // namespace kestrune
