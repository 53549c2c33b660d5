// SPDX-License-Identifier: MIT
// The window's settings as they stood when one file was started. The window takes a fresh
// snapshot on the user-interface thread for every file and hands it to the job, which reads
// it on its own thread: the job never touches a widget, and nothing it reads can change
// under it while the file is handled.
#pragma once

#include <string>

#include "convert/JobInterfaces.h"

namespace kestrune {

struct TSettingsSnapshot final : IJobSettings {
  bool RadioButton1 = true;
  std::string OutputDir;  // txtOutputDir's text as a file-system path
  int AddPSP = 1;
  int Direction = 0;
  int JpegCompLevel = 10;
  // The switches of the オプション menu.
  bool LosslessOn = false;
  bool KeepMetadataOn = false;
  bool AutoOrientOn = false;
  TFitBox FitBoxOn;  // 0 x 0: "しない"
  // Read by the drop, not the job: a dropped folder stands for the pictures under it.
  bool RecursiveOn = false;

  bool RadioButton1Checked() override { return RadioButton1; }
  std::string txtOutputDirText() override { return OutputDir; }
  int cmbAddPSPIndex() override { return AddPSP; }
  int cmbDirectionIndex() override { return Direction; }
  int cmbJpegCompLevelIndex() override { return JpegCompLevel; }
  bool Lossless() override { return LosslessOn; }
  bool KeepMetadata() override { return KeepMetadataOn; }
  bool AutoOrient() override { return AutoOrientOn; }
  TFitBox Fit() override { return FitBoxOn; }
};

}  // namespace kestrune
