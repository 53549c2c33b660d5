// SPDX-License-Identifier: MIT
#include "gif/GIFList.h"

#include "gif/GIFImage.h"

namespace kestrune {

TGIFList::~TGIFList() {
  DeleteAll();
}

void TGIFList::ReportWarning(int severity, const std::string& message) {
  if (OwnerImage) OwnerImage->NotifyWarning(this, severity, message);
}

void TGIFList::WriteItems(TStream& stream) {
  for (const auto& item : ItemList) item->SaveToStream(stream);
}

int TGIFList::Append(std::unique_ptr<TGIFItem> item) {
  ItemList.push_back(std::move(item));
  return ItemCount() - 1;
}

void TGIFList::DeleteAt(int index) {
  // Out of the list first: the item's destructor looks for itself in it.
  std::unique_ptr<TGIFItem> item = std::move(ItemList[static_cast<size_t>(index)]);
  ItemList.erase(ItemList.begin() + index);
  item.reset();
}

void TGIFList::DeleteAll() {
  // The whole list is taken out first and its items destroyed in order: each destructor then
  // finds an empty list, so freeing n items costs n steps, not n squared.
  std::vector<std::unique_ptr<TGIFItem>> items;
  items.swap(ItemList);
  for (auto& item : items) item.reset();
}

int TGIFList::IndexOf(const TGIFItem* item) const {
  // From the end: the item looked for is most often the one just appended.
  for (size_t i = ItemList.size(); i-- > 0;)
    if (ItemList[i].get() == item) return static_cast<int>(i);
  return -1;
}

std::unique_ptr<TGIFItem> TGIFList::Detach(const TGIFItem* item) {
  int index = IndexOf(item);
  if (index < 0) return nullptr;
  std::unique_ptr<TGIFItem> taken = std::move(ItemList[static_cast<size_t>(index)]);
  ItemList.erase(ItemList.begin() + index);
  return taken;
}

}  // namespace kestrune
