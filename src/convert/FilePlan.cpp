// SPDX-License-Identifier: MIT
#include "convert/FilePlan.h"

#include <cerrno>
#include <exception>
#include <stdexcept>
#include <utility>

#include "convert/FileColours.h"
#include "convert/OtherFormats.h"
#include "formats/bmp/BmpReader.h"
#include "formats/heif/HeifFile.h"
#include "formats/jpeg/JpegProbe.h"
#include "formats/png/PngPortrait.h"
#include "formats/tiff/TiffFile.h"
#include "formats/webp/WebpFile.h"
#include "gif/GIFImage.h"
#include "gif/GIFProbe.h"
#include "platform/Exceptions.h"
#include "platform/Streams.h"

namespace kestrune {

namespace {

// --srgb: a picture whose colours need converting is written anew, turned or not. A profile
// that describes other colours than RGB is left to the branch, which already says what it
// does with one. A file whose colours cannot be read (a header the format's library refuses,
// past what the probe reads) is planned as without the option, with a warning: a landscape
// one is still copied, and a portrait one meets the library's error when it is read.
void PlanColours(TFilePlan& plan) {
  TColourDescription colours;
  try {
    colours = ReadFileColours(plan.Road);
  } catch (const std::exception&) {
    plan.ColoursWarning = TWarning{TWarningId::ColoursUnreadable, {}, {}};
    return;
  }
  TColourProblem problem = TColourProblem::None;
  plan.Colours = TSrgbConversion::For(colours, &problem);
  if (plan.Colours) plan.Picture.Written = true;
  if (problem == TColourProblem::Damaged)
    plan.ColoursWarning = TWarning{TWarningId::ColoursUnreadable, {}, {}};
  else if (problem == TColourProblem::Unsupported && colours.Nclx)
    plan.ColoursWarning = TWarning{
        TWarningId::ColoursUnknownNclx, {colours.Nclx->Primaries, colours.Nclx->Transfer}, {}};
}

}  // namespace

TFilePlan PlanFile(const std::string& path, IJobSettings& settings, TProbeDepth depth) {
  return PlanRoad(ReadFileRoad(path, settings), depth);  // every setting the file needs, once
}

TFilePlan PlanRoad(TFileRoad road_read, TProbeDepth depth) {
  TFilePlan plan;
  plan.Road = std::move(road_read);
  const TFileRoad& road = plan.Road;
  const std::string& path = road.InputPath;
  if (road.Kind == TFileKind::NotHandled) return plan;
  // An empty folder would put the output at the root: it names no folder, so the output
  // cannot be created.
  if (road.Folder.empty()) throw EFCreateError(road.OutputName, ENOENT);
  // An input that cannot be opened is an error whatever its format, with the same message:
  // none of them is ever taken for a picture that merely could not be copied.
  TFileStream stream(path);
  switch (road.Kind) {
    case TFileKind::Bmp:
      plan.Probe = ProbeBmp(stream);
      break;
    case TFileKind::Jpeg:
      plan.Probe = ProbeJpeg(path);
      break;
    case TFileKind::Png:
      if (!ProbePng(stream, plan.Probe, road.Options.AutoOrient)) {
        plan.Outcome = TOutcome::Copied;  // not a PNG: copied as it is
        return plan;
      }
      break;
    case TFileKind::Gif:
      plan.Probe = ProbeGif(stream, depth == TProbeDepth::Blocks);
      if (!plan.Probe.HasPicture) RaiseGifError(gif::kInvalidDataText);
      break;
    case TFileKind::Heif:
      plan.Probe = THeifFile(path).Probe();
      break;
    case TFileKind::Webp:
      plan.Probe = TWebpFile(path).Probe();
      break;
    case TFileKind::Tiff:
      plan.Probe = TTiffFile(path).Probe();
      break;
    case TFileKind::NotHandled:
      break;
  }
  const TPictureProbe& probe = plan.Probe;
  const int orientation = road.Options.AutoOrient ? probe.Orientation : 1;
  plan.Picture = PlanPicture(AsShown(probe.Width, probe.Height, orientation), road);
  // A format the handheld cannot show is always written anew, as PNG when it has
  // transparency.
  if (ConvertsToOtherFormat(road.Kind)) {
    plan.Picture.Written = true;
    if (probe.HasAlpha) SetOutputExtension(plan.Road, ".png");
  }
  if (road.Options.Srgb) PlanColours(plan);
  plan.Outcome = plan.Picture.Written ? TOutcome::Turned : TOutcome::Copied;
  plan.PortraitByExif = !plan.Picture.Written && !road.Options.AutoOrient &&
                        AsShown(probe.Width, probe.Height, probe.Orientation).Portrait();
  return plan;
}

void RequireProbedSize(const TFilePlan& plan, int64_t width, int64_t height) {
  if (width != plan.Probe.Width || height != plan.Probe.Height)
    throw std::runtime_error("the file changed while it was read");
}

}  // namespace kestrune
