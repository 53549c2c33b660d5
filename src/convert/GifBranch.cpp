#include "convert/FormatBranches.h"
#include "gif/GIFImage.h"

namespace kestrune {

// The whole file is loaded before the portrait test, so a square or landscape GIF that cannot
// be read raises its error instead of being copied. Portrait GIFs are turned by re-encoding,
// which needs the GIF writer; until it is built they are reported as not handled.
TBranchResult ConvertGifBranch(const TJobFile& file) {
  auto image = std::make_unique<TGIFImage>();
  image->LoadFromFile(file.InputPath);
  if (image->Width() >= image->Height()) return TBranchResult::CopyStep;
  return TBranchResult::NotHandled;
}

}  // namespace kestrune
