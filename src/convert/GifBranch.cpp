// SPDX-License-Identifier: MIT
#include <string>

#include "convert/FitPlan.h"
#include "convert/FormatBranches.h"
#include "convert/GifCubeTurn.h"
#include "convert/GifFitPalette.h"
#include "convert/GifLosslessTurn.h"
#include "gif/GIFColorMap.h"
#include "gif/GIFColorReduction.h"
#include "gif/GIFImage.h"
#include "picture/Resample.h"
#include "picture/ShownPicture.h"
#include "picture/Transform.h"
#include "platform/Palette.h"

namespace kestrune {

namespace {

// The first frame rendered on the logical screen as a 32-bit picture; the image is released
// before the picture is used.
std::unique_ptr<TBitmap> Rendered(std::unique_ptr<TGIFImage> image) {
  auto picture = std::make_unique<TBitmap>();
  image->AssignTo(*picture);
  picture->SetPixelFormat(TPixelFormat::pf32bit);
  return picture;
}

}  // namespace

// The whole file is loaded before the portrait test, so a square or landscape GIF that cannot
// be read raises its error instead of being copied. A portrait GIF is rendered (its first
// frame on the logical screen), turned, and encoded anew: the turned picture is mapped onto
// the 216-colour cube and written as a one-frame GIF with a 256-entry local colour table.
// Where the frame renders plainly, its indices are turned and mapped in 8 bits instead
// (GifCubeTurn.h), to the same bytes.
// The reader's warnings about damaged data, and what the turned picture leaves out (later
// frames, transparency), go to the job's warning channel. Where the 8-bit road does not apply
// (TurnGifOntoCube returns null) the picture is rendered, turned and reduced instead.
// With the lossless setting a portrait GIF is instead turned frame by frame in its own model
// (GifLosslessTurn.h) and saved whole: every frame, colour table and extension kept. Only that
// road keeps every block in memory; the others keep the first frame alone, after every frame
// has been read and checked.
// A file that holds no picture (a header and extensions, no frame with pixels) is not a valid
// GIF, whatever its screen's shape: nothing is written or copied for it.
// A picture to shrink is rendered, shrunk, turned when portrait, and written with a palette
// quantized from it (the octree) and Floyd-Steinberg diffusion (a road with a fit has no
// lossless turn).
TBranchResult ConvertGifBranch(const TFilePlan& file, const TJobWarnings& warn) {
  const TFileRoad& road = file.Road;
  auto image = std::make_unique<TGIFImage>();
  image->WarningHandler = warn.GifHandler();
  image->KeepsAllBlocks = road.Options.Lossless;
  image->LoadFromFile(road.InputPath);
  if (image->PixelFramesRead == 0) RaiseGifError(gif::kInvalidDataText);
  RequireProbedSize(file, image->Width(), image->Height());
  const TFitPlan& plan = file.Picture;
  if (!plan.Written) return TBranchResult::CopyStep;
  if (road.Options.Lossless) {
    TurnGifLossless(*image, road.Clockwise, warn);
    image->SaveToFile(road.OutputPath);
    return TBranchResult::Turned;
  }
  // Frames that hold pictures: extensions after the last picture (a comment, say) count as a
  // frame of their own in FramesRead, but leave nothing out of the turned picture.
  const int frame_count = image->PixelFramesRead;
  const bool transparent = image->FramesRead > 0 && image->Frame(0)->HasTransparency;
  std::unique_ptr<TBitmap> turned;
  // The first frame's colour table (its own, else the global one), for a shrunk picture to
  // keep; null when it has neither.
  TPaletteHandle source_palette;
  if (plan.Shrinks) {
    if (image->FramesRead > 0)
      source_palette = image->Frame(0)->EffectiveColorMap()->CreatePaletteHandle();
    const std::unique_ptr<TBitmap> small =
        ResampleBitmap(*Rendered(std::move(image)), plan.StoredWidth, plan.StoredHeight,
                       TResampleChannels::Colour);
    TransformBitmap(small.get(), turned, plan.Total);
  } else {
    turned = TurnGifOntoCube(*image, road.Clockwise);
    if (!turned) RotateBitmap(Rendered(std::move(image)).get(), turned, road.Clockwise);
  }
  image.reset();
  auto output = std::make_unique<TGIFImage>();
  // A shrunk picture has colours of its own, between its source's (GifFitPalette.h).
  if (plan.Shrinks) turned = ReduceFittedGif(*turned, source_palette.get());
  output->ImportBitmap(std::move(turned));
  output->SaveToFile(road.OutputPath);
  if (frame_count > 1) warn({TWarningId::GifFramesDropped, {frame_count}, {}});
  if (transparent) warn({TWarningId::GifTransparencyDropped, {}, {}});
  return TBranchResult::Turned;
}

}  // namespace kestrune
