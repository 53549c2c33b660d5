// Reading a GIF stream into the object model: every LoadFromStream, ReadItems, ReadAppData
// and the application-extension class resolution.
#include "gif/GIFImage.h"

namespace kestrune {

namespace {
[[noreturn]] void ReadNotAvailable() {
  throw EInvalidGraphicOperation("GIF reading is not available");
}
}  // namespace

const TGIFExtensionClass* ResolveAppExtensionClass(const TGIFExtensionClass* self, TStream&) {
  return self;
}
void TGIFImage::LoadFromStream(TStream&) {
  ReadNotAvailable();
}
void TGIFImageList::ReadItems(TStream&, TGIFImage*) {
  ReadNotAvailable();
}
void TGIFExtensionList::ReadItems(TStream&, TGIFSubImage*) {
  ReadNotAvailable();
}
void TGIFHeader::LoadFromStream(TStream&) {
  ReadNotAvailable();
}
void TGIFSubImage::LoadFromStream(TStream&) {
  ReadNotAvailable();
}
void TGIFTrailer::LoadFromStream(TStream&) {
  ReadNotAvailable();
}
void TGIFGraphicControlExtension::LoadFromStream(TStream&) {
  ReadNotAvailable();
}
void TGIFTextExtension::LoadFromStream(TStream&) {
  ReadNotAvailable();
}
void TGIFCommentExtension::LoadFromStream(TStream&) {
  ReadNotAvailable();
}
void TGIFApplicationExtension::LoadFromStream(TStream&) {
  ReadNotAvailable();
}
void TGIFUnknownAppExtension::ReadAppData(TStream&) {
  ReadNotAvailable();
}
void TGIFAppExtNSLoop::ReadAppData(TStream&) {
  ReadNotAvailable();
}

}  // namespace kestrune
