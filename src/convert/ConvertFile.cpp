// SPDX-License-Identifier: MIT
#include "convert/ConvertFile.h"

#include <cerrno>
#include <cstring>
#include <set>

#include "convert/FormatBranches.h"
#include "convert/OutputNaming.h"
#include "platform/Exceptions.h"
#include "platform/FileOps.h"
#include "platform/OutputHold.h"
#include "platform/Streams.h"

namespace kestrune {

namespace {

using TBranch = TBranchResult (*)(const TJobFile&);

TBranch BranchFor(const std::string& extension) {
  if (extension == ".bmp") return ConvertBmpBranch;
  if (extension == ".jpg") return ConvertJpegBranch;
  if (extension == ".png") return ConvertPngBranch;
  if (extension == ".gif") return ConvertGifBranch;
  return nullptr;
}

// An input that cannot be opened is an error whatever its format, with the same message:
// none of them is ever taken for a picture that merely could not be copied.
void RequireReadableInput(const std::string& path) {
  TFileStream input(path);  // EFOpenError when it cannot be opened
}

// The file's names, from the first three settings in the order the job reads them.
struct TJobTarget {
  TPathParts Parts;
  std::string Folder;
  std::string OutputName;
  std::string OutputPath;
};

TJobTarget JobTarget(const std::string& path, IJobSettings& settings) {
  TJobTarget target;
  target.Parts = SplitPath(path);
  target.Folder =
      settings.RadioButton1Checked() ? target.Parts.Folder : settings.txtOutputDirText();
  target.OutputName = OutputName(target.Parts, settings.cmbAddPSPIndex());
  target.OutputPath = JoinOutputPath(target.Folder, target.OutputName);
  return target;
}

}  // namespace

TPreparedFile PrepareFile(const std::string& path, IJobSettings& settings, IJobLog& log) {
  const TJobTarget target = JobTarget(path, settings);
  const bool clockwise = settings.cmbDirectionIndex() == 0;
  TPreparedFile prepared;
  prepared.FileName = target.Parts.FileName;
  prepared.OutputPath = target.OutputPath;

  const TBranch branch = BranchFor(LowerAscii(target.Parts.Extension));
  if (!branch) return prepared;
  // An empty folder would put the output at the root: it names no folder, so the output
  // cannot be created.
  if (target.Folder.empty()) throw EFCreateError(target.OutputName, ENOENT);
  RequireReadableInput(path);

  std::set<std::string> warned;  // each warning text once per file
  const TJobFile file{path, target.OutputPath, clockwise, settings, [&](const std::string& text) {
                        if (warned.insert(text).second) log.Warn(text);
                      }};
  TBranchResult result;
  {
    TOutputHold hold(prepared.Outputs);  // what the branch writes waits for FinishFile
    result = branch(file);
  }
  switch (result) {
    case TBranchResult::Turned:
      prepared.Outcome = TOutcome::Turned;
      break;
    case TBranchResult::CopyStep:
      prepared.Outcome = TOutcome::Copied;
      prepared.Outputs.clear();
      prepared.CopyError = WriteCopy(path, target.OutputPath, prepared.Outputs.emplace_back());
      if (prepared.CopyError != 0) prepared.Outputs.clear();
      break;
    case TBranchResult::NotHandled:
      prepared.Outputs.clear();
      break;
  }
  return prepared;
}

void FinishFile(TPreparedFile& file, IJobLog& log) {
  std::vector<TOutputFile> outputs = std::move(file.Outputs);
  switch (file.Outcome) {
    case TOutcome::Turned:
      for (TOutputFile& output : outputs) {
        const std::string target = output.Target();
        if (int error_number = output.PutInPlace(TPlacement::Replace))
          throw EFCreateError(target, error_number);
      }
      log.AddLog(kLogTurned + file.FileName + ")");
      break;
    case TOutcome::Copied: {
      int error_number = file.CopyError;
      if (error_number == 0) error_number = outputs.at(0).PutInPlace(TPlacement::NoReplace);
      log.AddLog((error_number == 0 ? kLogCopied : kLogCopyFailed) + file.FileName + ")");
      // An existing output is the copy's ordinary refusal; anything else is worth its reason.
      if (error_number != 0 && error_number != EEXIST)
        log.CopyFailed(file.OutputPath, std::strerror(error_number));
      break;
    }
    case TOutcome::NotHandled:
      log.AddLog(kLogNotHandled + file.FileName + ")");
      break;
  }
}

void ConvertFile(const std::string& path, IJobSettings& settings, IJobLog& log) {
  TPreparedFile prepared = PrepareFile(path, settings, log);
  FinishFile(prepared, log);
}

std::string JobOutputPath(const std::string& path, IJobSettings& settings) {
  const TJobTarget target = JobTarget(path, settings);
  if (!BranchFor(LowerAscii(target.Parts.Extension)) || target.Folder.empty()) return "";
  return target.OutputPath;
}

}  // namespace kestrune
