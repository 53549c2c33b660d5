// SPDX-License-Identifier: MIT
#include "convert/ConvertFile.h"

#include <algorithm>
#include <cerrno>

#include "convert/FormatBranches.h"
#include "convert/OtherFormats.h"
#include "convert/PhotoTime.h"
#include "platform/Exceptions.h"
#include "platform/FileOps.h"
#include "platform/OutputHold.h"
#include "platform/Streams.h"

namespace kestrune {

namespace {

using TBranch = TBranchResult (*)(const TFilePlan&, const TJobWarnings&);

// Maps each kind to the function that converts it; the null result for NotHandled is how
// PrepareFile and JobOutputPath both tell that the job does not handle a file.
TBranch BranchFor(TFileKind kind) {
  switch (kind) {
    case TFileKind::Bmp:
      return ConvertBmpBranch;
    case TFileKind::Jpeg:
      return ConvertJpegBranch;
    case TFileKind::Png:
      return ConvertPngBranch;
    case TFileKind::Gif:
      return ConvertGifBranch;
    case TFileKind::Heif:
    case TFileKind::Webp:
    case TFileKind::Tiff:
      return ConvertOtherFormatBranch;
    case TFileKind::NotHandled:
      break;
  }
  return nullptr;
}

}  // namespace

// Plans from the header alone, runs the kind's branch while its outputs are held unnamed, and
// turns a branch's request to copy into a copy made here, so that FinishFile only has to place and
// log.
TPreparedFile PrepareFile(const std::string& path, IJobSettings& settings, IJobLog& log) {
  const TFilePlan plan = PlanFile(path, settings, TProbeDepth::Header);
  const TFileRoad& road = plan.Road;
  TPreparedFile prepared;
  prepared.FileName = road.FileName;
  prepared.OutputPath = road.OutputPath;

  const TBranch branch = BranchFor(road.Kind);
  // Warnings are compared with ==, so a reader that raises the same warning for every band still
  // logs it only once.
  std::vector<TWarning> warned;  // each warning once per file
  const TJobWarnings warn([&](const TWarning& warning) {
    if (std::find(warned.begin(), warned.end(), warning) != warned.end()) return;
    warned.push_back(warning);
    log.Warn(warning);
  });
  // Nothing is written and Outcome keeps its default NotHandled, so FinishFile only logs the file
  // as not handled.
  if (!branch) {
    // A file an option would read is worth a word beside its line.
    const std::string extension = SplitPath(path).Extension;
    if (const char* option = OptionReading(extension))
      warn({TWarningId::OptionWouldRead, {}, std::string(option) + " " + extension});
    return prepared;
  }
  // Given before the branch runs, so the colours warning comes ahead of anything its reader warns.
  if (plan.ColoursWarning) warn(*plan.ColoursWarning);
  TBranchResult result;
  {
    TOutputHold hold(prepared.Outputs);  // what the branch writes waits for FinishFile
    result = branch(plan, warn);
  }
  switch (result) {
    case TBranchResult::Turned:
      prepared.Outcome = TOutcome::Turned;
      break;
    case TBranchResult::CopyStep:
      if (plan.PortraitByExif) warn({TWarningId::PortraitByExif, {}, {}});
      prepared.Outcome = TOutcome::Copied;
      // Anything the branch wrote is dropped; the copy goes into one fresh output, and on failure
      // Outputs is emptied and CopyError keeps the reason for FinishFile.
      prepared.Outputs.clear();
      prepared.CopyError = WriteCopy(path, road.OutputPath, prepared.Outputs.emplace_back());
      if (prepared.CopyError != 0) prepared.Outputs.clear();
      break;
    // Outcome stays NotHandled and no output survives.
    case TBranchResult::NotHandled:
      prepared.Outputs.clear();
      break;
  }
  // Dated while still unnamed: nobody sees the output with the time of writing.
  if (road.Options.KeepDate) StampPhotoTime(road, prepared.Outputs);
  return prepared;
}

// Takes the outputs out of the prepared file; a turned output replaces an existing file and the
// first one that cannot be placed raises, while a copy never replaces: an existing target gives
// EEXIST, logged as CopyFailed with no reason line.
void FinishFile(TPreparedFile& file, IJobLog& log) {
  std::vector<TOutputFile> outputs = std::move(file.Outputs);
  switch (file.Outcome) {
    case TOutcome::Turned:
      for (TOutputFile& output : outputs) {
        const std::string target = output.Target();
        if (int error_number = output.PutInPlace(TPlacement::Replace))
          throw EFCreateError(target, error_number);
      }
      log.Logged(TOutcome::Turned, file.FileName);
      break;
    case TOutcome::Copied:
    case TOutcome::CopyFailed: {
      int error_number = file.CopyError;
      // A copy made without error is always the single output PrepareFile added, so at(0) finds
      // it.
      if (error_number == 0) error_number = outputs.at(0).PutInPlace(TPlacement::NoReplace);
      log.Logged(error_number == 0 ? TOutcome::Copied : TOutcome::CopyFailed, file.FileName);
      // An existing output is the copy's ordinary refusal; anything else is worth its reason.
      if (error_number != 0 && error_number != EEXIST)
        log.CopyFailed(file.OutputPath, error_number);
      break;
    }
    case TOutcome::NotHandled:
      log.Logged(TOutcome::NotHandled, file.FileName);
      break;
  }
}

void ConvertFile(const std::string& path, IJobSettings& settings, IJobLog& log) {
  TPreparedFile prepared = PrepareFile(path, settings, log);
  FinishFile(prepared, log);
}

// Gives "" for an unhandled kind or an empty folder, and probes the header only for kinds written
// anew, whose extension may become ".png".
std::string JobOutputPath(const std::string& path, IJobSettings& settings) {
  TFileRoad road = ReadFileNames(path, settings);
  // A kind --other-formats reads: its options say whether it is handled, and a converted
  // picture's output is named for the format its transparency gives it.
  if (road.Kind == TFileKind::NotHandled && OptionReading(SplitPath(path).Extension)) {
    // Only the full road reads the options, and with them whether --other-formats turns the
    // extension into a kind.
    road = ReadFileRoad(path, settings);
    if (ConvertsToOtherFormat(road.Kind) && !road.Folder.empty())
      road = PlanRoad(road, TProbeDepth::Header).Road;
  }
  if (!BranchFor(road.Kind) || road.Folder.empty()) return "";
  return road.OutputPath;
}

}  // namespace kestrune
