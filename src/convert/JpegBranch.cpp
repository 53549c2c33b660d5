#include <memory>

#include "convert/FormatBranches.h"
#include "convert/RotateBitmap.h"
#include "formats/JPEGImage.h"

namespace kestrune {

namespace {

// Rows decoded at a time: one MCU row of a 2x2-sampled file, small enough to stay in cache
// while it is turned into place.
constexpr int kStripRows = 16;

// Decodes the picture straight into its turned form, strip by strip, so that no full-size
// upright copy is ever made. Pixels end up exactly where decoding the whole picture and then
// turning it would put them. The turned picture is allocated with the first strip, once the
// decoder has passed the size checkpoint.
std::unique_ptr<TBitmap> DecodeTurned(const TJPEGImage& jpeg, bool clockwise) {
  const int width = jpeg.Width();
  const int height = jpeg.Height();
  auto turned = std::make_unique<TBitmap>();
  jpeg.DecodeStrips(kStripRows, [&](const uint32_t* pixels, size_t stride, int strip_width,
                                    int first_row, int rows) {
    if (turned->Empty()) turned->Allocate32(height, width);
    // Strip rows [first_row, first_row + rows) become a band of destination columns: the
    // right-hand side of the picture for the top rows when clockwise, the left-hand side
    // otherwise.
    const int column = clockwise ? height - first_row - rows : first_row;
    RotatePixels32(pixels, strip_width, rows, stride,
                   reinterpret_cast<uint32_t*>(turned->Bits()) + column, turned->RowBytes() / 4,
                   clockwise);
  });
  return turned;
}

}  // namespace

TBranchResult ConvertJpegBranch(const TJobFile& file) {
  const int quality = file.Settings.JpegQuality();  // read before the file is opened
  auto jpeg = std::make_unique<TJPEGImage>();
  if (file.Warn)
    jpeg->WarningHandler = [&file](const void*, int, const std::string& text) { file.Warn(text); };
  // Only the header is read here: a landscape file is copied without being read whole.
  jpeg->LoadFromFile(file.InputPath);
  if (jpeg->Width() >= jpeg->Height()) return TBranchResult::CopyStep;

  std::unique_ptr<TBitmap> turned = DecodeTurned(*jpeg, file.Clockwise);
  jpeg.reset();  // the compressed input is not needed while the output is made

  TJPEGImage output;
  output.Assign(std::move(turned));
  output.SetCompressionQuality(quality);
  output.Compress();
  output.SaveToFile(file.OutputPath);
  return TBranchResult::Turned;
}

}  // namespace kestrune
