// SPDX-License-Identifier: MIT
#include "convert/FilePlan.h"

#include <cerrno>
#include <stdexcept>
#include <utility>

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
