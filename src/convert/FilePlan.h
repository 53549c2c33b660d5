// SPDX-License-Identifier: MIT
// What becomes of one file, decided once, for the dry run and for the real run alike: the
// road (FileRoad.h) read from the settings, the format's probe of the picture as it is shown
// (its size, its EXIF orientation, whether it holds a picture), and the outcome PlanPicture
// gives. The dry run stops at the plan; the real run's branch carries it out.
//
//   const TFilePlan plan = PlanFile("/pics/IMG.JPG", settings, TProbeDepth::Header);
//   plan.Outcome;        // TOutcome::Turned: written anew (turned, or shrunk to the fit box)
//   plan.Picture;        // the orientation and the sizes (FitPlan.h)
//   plan.Road.OutputPath;
//
// For the four handled kinds a file that cannot be opened raises EFOpenError, an empty output
// folder EFCreateError (nothing is read then), and a header the format cannot read its
// reader's error; a GIF whose frames hold no picture is the GIF reader's "Invalid GIF data"
// when the probe walks its blocks. A file named .png that does not start with the PNG
// signature is copied.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "convert/FileRoad.h"
#include "convert/FitPlan.h"
#include "formats/colour/SrgbConversion.h"
#include "picture/ShownPicture.h"
#include "platform/Warnings.h"

namespace kestrune {

// How far the probe reads: the header (the real run, whose reader goes on to read the whole
// file anyway), or, for a GIF, its blocks too, to know that a frame holds a picture.
enum class TProbeDepth { Header, Blocks };

struct TFilePlan {
  TFileRoad Road;
  TOutcome Outcome = TOutcome::NotHandled;  // Turned, Copied or NotHandled
  TPictureProbe Probe;                      // what the probe read
  TFitPlan Picture;                         // for a picture written anew
  // A picture copied although its EXIF orientation shows it as portrait (the orientation is
  // not applied): worth a warning.
  bool PortraitByExif = false;
  // With --srgb: the conversion of a picture whose colours are described otherwise than as
  // sRGB (such a picture is written anew, not copied, and its output carries no profile),
  // or the warning that says why a description is not converted.
  std::shared_ptr<const TSrgbConversion> Colours;
  std::optional<TWarning> ColoursWarning;
};

TFilePlan PlanFile(const std::string& path, IJobSettings& settings, TProbeDepth depth);
// The same for a road already read (PlanFile is ReadFileRoad, then this).
TFilePlan PlanRoad(TFileRoad road, TProbeDepth depth);

// Raises an error when a branch's reader finds another size than the probe did: the file
// changed between the two reads.
void RequireProbedSize(const TFilePlan& plan, int64_t width, int64_t height);

}  // namespace kestrune
