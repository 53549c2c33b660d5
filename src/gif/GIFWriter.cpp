// The write side of the GIF object model: every SaveToStream, WriteItems, WriteEntries and
// WriteAppData. These are stubs that raise until the GIF writer is built here.
#include "gif/GIFImage.h"

namespace kestrune {

namespace {
[[noreturn]] void WriteNotAvailable() {
  throw EInvalidGraphicOperation(gif::kWriteNotAvailableText);
}
}  // namespace

void TGIFImage::SaveToStream(TStream&) {
  WriteNotAvailable();
}
void TGIFList::WriteItems(TStream&) {
  WriteNotAvailable();
}
void TGIFColorMap::WriteEntries(TStream&) {
  WriteNotAvailable();
}
void TGIFHeader::SaveToStream(TStream&) {
  WriteNotAvailable();
}
void TGIFSubImage::SaveToStream(TStream&) {
  WriteNotAvailable();
}
void TGIFTrailer::SaveToStream(TStream&) {
  WriteNotAvailable();
}
void TGIFGraphicControlExtension::SaveToStream(TStream&) {
  WriteNotAvailable();
}
void TGIFTextExtension::SaveToStream(TStream&) {
  WriteNotAvailable();
}
void TGIFCommentExtension::SaveToStream(TStream&) {
  WriteNotAvailable();
}
void TGIFApplicationExtension::SaveToStream(TStream&) {
  WriteNotAvailable();
}
void TGIFUnknownAppExtension::WriteAppData(TStream&) {
  WriteNotAvailable();
}
void TGIFAppExtNSLoop::WriteAppData(TStream&) {
  WriteNotAvailable();
}
void TGIFBlock::SaveToStream(TStream&) {
  WriteNotAvailable();
}

}  // namespace kestrune
