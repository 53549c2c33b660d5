// Sorting a colour table by use: counting, remapping pixels and the sort itself, for the
// global and the local table. Stubs that raise until the usage sort is built here.
#include "gif/GIFImage.h"

namespace kestrune {

namespace {
[[noreturn]] void SortNotAvailable() {
  throw EInvalidGraphicOperation(gif::kWriteNotAvailableText);
}
}  // namespace

void TGIFGlobalColorMap::CountUsage(std::vector<TUsageCount>&) {
  SortNotAvailable();
}
void TGIFGlobalColorMap::RemapPixels(const std::vector<uint8_t>&) {
  SortNotAvailable();
}
bool TGIFGlobalColorMap::SortByUsage() {
  SortNotAvailable();
}
void TGIFLocalColorMap::CountUsage(std::vector<TUsageCount>&) {
  SortNotAvailable();
}
void TGIFLocalColorMap::RemapPixels(const std::vector<uint8_t>&) {
  SortNotAvailable();
}
bool TGIFLocalColorMap::SortByUsage() {
  SortNotAvailable();
}

}  // namespace kestrune
