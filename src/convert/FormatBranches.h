// SPDX-License-Identifier: MIT
// One branch of the job per handled kind. Each takes the file's road (FileRoad.h: the paths,
// the direction and the modes, read from the settings before the branch is called; a branch
// never reads the settings), loads the file with its format adapter, makes the portrait test
// on the picture as it is shown (ShownPicture.h), and either writes the turned picture to
// road.OutputPath itself or asks the job for the byte copy. Warnings go to `warn`, the job's
// one channel (JobWarnings.h). Errors leave the branch as exceptions.
//
// Where a faster or lossless road does not apply to a file, the function that would take it
// returns empty (null or false) and the branch takes the default road; the user hears of it
// through `warn` only when the road was one they asked for (a JPEG that cannot be turned
// losslessly).
#pragma once

#include <string>

#include "convert/FileRoad.h"
#include "convert/JobWarnings.h"

namespace kestrune {

enum class TBranchResult {
  Turned,      // the turned picture was written: "変換完了 ("
  CopyStep,    // not portrait (or not recognised): copy byte for byte
  NotHandled,  // this build cannot handle the format yet: "対象外ファイル ("
};

TBranchResult ConvertBmpBranch(const TFileRoad& road, const TJobWarnings& warn);
TBranchResult ConvertJpegBranch(const TFileRoad& road, const TJobWarnings& warn);
TBranchResult ConvertPngBranch(const TFileRoad& road, const TJobWarnings& warn);
TBranchResult ConvertGifBranch(const TFileRoad& road, const TJobWarnings& warn);

}  // namespace kestrune
