// SPDX-License-Identifier: MIT
#include <sys/stat.h>

#include <cerrno>

#include "convert/ConvertFile.h"
#include "convert/FilePlan.h"
#include "platform/Exceptions.h"

namespace kestrune {

TJudgedFile JudgeFile(const std::string& path, IJobSettings& settings, bool made_by_run) {
  // An output this run makes is not there to be read: a turned (landscape) picture, fitted to
  // the box when there is one, or a copy of one that is neither portrait nor larger than the
  // box: it would be copied.
  TFilePlan plan;
  if (made_by_run) {
    plan.Road = ReadFileRoad(path, settings);
    if (plan.Road.Kind != TFileKind::NotHandled) {
      if (plan.Road.Folder.empty()) throw EFCreateError(plan.Road.OutputName, ENOENT);
      plan.Outcome = TOutcome::Copied;
    }
  } else {
    plan = PlanFile(path, settings, TProbeDepth::Blocks);
  }
  TJudgedFile judged;
  judged.FileName = plan.Road.FileName;
  if (plan.Outcome == TOutcome::NotHandled) return judged;
  judged.OutputPath = plan.Road.OutputPath;
  struct stat info;
  judged.OutputExists = ::lstat(plan.Road.OutputPath.c_str(), &info) == 0;
  judged.Outcome = plan.Outcome;
  return judged;
}

}  // namespace kestrune
