#include "convert/FormatBranches.h"
#include "convert/RotateBitmap.h"
#include "gif/GIFImage.h"

namespace kestrune {

// The whole file is loaded before the portrait test, so a square or landscape GIF that cannot
// be read raises its error instead of being copied. A portrait GIF is rendered (its first
// frame on the logical screen), turned, and encoded anew: the turned picture is mapped onto
// the 216-colour cube and written as a one-frame GIF with a 256-entry local colour table.
TBranchResult ConvertGifBranch(const TJobFile& file) {
  auto image = std::make_unique<TGIFImage>();
  image->LoadFromFile(file.InputPath);
  if (image->Width() >= image->Height()) return TBranchResult::CopyStep;

  auto source = std::make_unique<TBitmap>();
  image->AssignTo(*source);
  source->SetPixelFormat(TPixelFormat::pf32bit);
  image.reset();
  std::unique_ptr<TBitmap> turned;
  RotateBitmap(source.get(), turned, file.Clockwise);
  source.reset();

  auto output = std::make_unique<TGIFImage>();
  output->ImportBitmap(*turned);
  turned.reset();
  output->SaveToFile(file.OutputPath);
  return TBranchResult::Turned;
}

}  // namespace kestrune
