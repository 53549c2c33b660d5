#include "convert/FormatBranches.h"
#include "convert/RotateBitmap.h"
#include "formats/Bitmap.h"

namespace kestrune {

TBranchResult ConvertBmpBranch(const TJobFile& file) {
  auto source = std::make_unique<TBitmap>();
  if (file.Warn)
    source->WarningHandler = [&file](const void*, int, const std::string& text) {
      file.Warn(text);
    };
  source->LoadFromFile(file.InputPath);
  if (source->Width() >= source->Height()) return TBranchResult::CopyStep;

  source->SetPixelFormat(TPixelFormat::pf32bit);
  std::unique_ptr<TBitmap> turned;
  RotateBitmap(source.get(), turned, file.Clockwise);
  source.reset();  // the source is not needed while the turned picture is written
  turned->SaveToFile(file.OutputPath);
  return TBranchResult::Turned;
}

}  // namespace kestrune
