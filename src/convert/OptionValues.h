// SPDX-License-Identifier: MIT
// The values of every option (Options.h declares how each is named, read and written).
#pragma once

#include <optional>
#include <string>

#include "convert/FitBox.h"

namespace kestrune {

// What the options say. The defaults are the window's start: output beside the input, the
// "_PSP" suffix, clockwise, JPEG quality 100, every mode off.
struct TOptionValues {
  // The handheld the outputs are for: 0 none, 1 the PSP, 2 the PS Vita. Choosing one sets the
  // options it needs (Options.cpp's table says which); it is not read by itself.
  int Device = 0;
  // Where outputs go and how they are named and turned.
  std::optional<std::string> OutDir;  // none: beside each input
  int Name = 1;                       // 0: "PSP_" in front; 1: "_PSP" before the extension
  int Direction = 0;                  // 0: clockwise; 1: counter-clockwise
  int Quality = 100;                  // JPEG quality of written JPEG files
  // Modes of the conversion, read for each file by the kinds that use them.
  bool Lossless = false;
  bool KeepMetadata = false;
  bool KeepDate = false;  // outputs dated when the photo was taken (PhotoTime.h)
  bool AutoOrient = false;
  TFitBox Fit;
  bool OtherFormats = false;  // HEIF, WebP, TIFF and .jpeg files read too (OtherFormats.h)
  bool Srgb = false;          // colours described otherwise converted into sRGB
  // The batch.
  int Jobs = 1;
  bool KeepGoing = false;
  bool DryRun = false;
  bool Recursive = false;
  int Layout = 0;       // where -r puts outputs under OutDir: 0 mirror, 1 albums, 2 flat
  bool Update = false;  // leave files whose outputs are up to date
  bool Quiet = false;
};

}  // namespace kestrune
