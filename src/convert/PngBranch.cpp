#include "convert/FormatBranches.h"
#include "convert/RotateBitmap.h"
#include "formats/PngPortrait.h"
#include "formats/PngWriter.h"

namespace kestrune {

TBranchResult ConvertPngBranch(const TJobFile& file) {
  auto source = std::make_unique<TBitmap>();
  TPngColourChunks chunks;
  if (!LoadPortraitPng(file.InputPath, *source, &chunks)) return TBranchResult::CopyStep;

  std::unique_ptr<TBitmap> turned;
  RotateBitmap(source.get(), turned, file.Clockwise);
  source.reset();  // the source is not needed while the turned picture is written
  chunks.SwapPhysicalAxes();
  WritePng(*turned, file.OutputPath, chunks);
  return TBranchResult::Turned;
}

}  // namespace kestrune
