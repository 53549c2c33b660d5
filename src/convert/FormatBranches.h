// SPDX-License-Identifier: MIT
// One branch of the job per handled kind. Each carries out the file's plan (FilePlan.h: the
// road read from the settings, the probe of the picture as shown and what becomes of it,
// decided before the branch is called; a branch never reads the settings and never decides
// again): it loads the file with its format adapter, and either writes the picture to
// road.OutputPath as the plan says or asks the job for the byte copy. Warnings go to `warn`,
// the job's one channel (JobWarnings.h). Errors leave the branch as exceptions.
//
// Where a faster or lossless road does not apply to a file, the function that would take it
// returns empty (null or false) and the branch takes the default road; the user hears of it
// through `warn` only when the road was one they asked for (a JPEG that cannot be turned
// losslessly).
#pragma once

#include <string>

#include "convert/FilePlan.h"
#include "convert/JobWarnings.h"

namespace kestrune {

enum class TBranchResult {
  Turned,      // the turned picture was written: "変換完了 ("
  CopyStep,    // not portrait (or not recognised): copy byte for byte
  NotHandled,  // this build cannot handle the format yet: "対象外ファイル ("
};

TBranchResult ConvertBmpBranch(const TFilePlan& plan, const TJobWarnings& warn);
TBranchResult ConvertJpegBranch(const TFilePlan& plan, const TJobWarnings& warn);
TBranchResult ConvertPngBranch(const TFilePlan& plan, const TJobWarnings& warn);
TBranchResult ConvertGifBranch(const TFilePlan& plan, const TJobWarnings& warn);
// HEIF, WebP and TIFF files (OtherFormats.h): always written anew, as JPEG or PNG.
TBranchResult ConvertOtherFormatBranch(const TFilePlan& plan, const TJobWarnings& warn);

}  // namespace kestrune
