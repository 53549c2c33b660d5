// SPDX-License-Identifier: MIT
// One branch of the job per handled extension. Each loads the file with its format adapter,
// judges portrait (width strictly less than height, as the format reports them), and either
// writes the turned picture to OutputPath itself or asks the job for the byte copy.
// Errors leave the branch as exceptions.
#pragma once

#include <functional>
#include <string>

#include "convert/JobInterfaces.h"

namespace kestrune {

struct TJobFile {
  std::string InputPath;
  std::string OutputPath;
  bool Clockwise = true;
  // For the settings the branches read themselves: the JPEG quality and the modes (Lossless,
  // KeepMetadata, AutoOrient), each branch the ones it uses (IJobSettings gives the order).
  IJobSettings& Settings;
  // Where a branch sends the warnings of the file's reader and of the conversion.
  std::function<void(const std::string&)> Warn = {};
};

enum class TBranchResult {
  Turned,      // the turned picture was written: "変換完了 ("
  CopyStep,    // not portrait (or not recognised): copy byte for byte
  NotHandled,  // this build cannot handle the format yet: "対象外ファイル ("
};

TBranchResult ConvertBmpBranch(const TJobFile& file);
TBranchResult ConvertJpegBranch(const TJobFile& file);
TBranchResult ConvertPngBranch(const TJobFile& file);
TBranchResult ConvertGifBranch(const TJobFile& file);

// Warnings of a turned GIF about what it leaves out.
std::string GifFramesDroppedText(int frame_count);  // "only the first of 12 frames is kept"
inline constexpr const char* kGifTransparencyDroppedText = "transparency is not kept";

}  // namespace kestrune
