// SPDX-License-Identifier: MIT
// The whole job for one file:
//
//   ConvertFile("/pics/IMG.BMP", settings, log);   // log.Logged(TOutcome::Turned, "IMG.BMP")
//
// Reads the settings once into the file's road (FileRoad.h), names the output, dispatches on
// the lower-cased extension (".bmp", ".jpg", ".png", ".gif"; anything else is logged as not
// handled), turns portrait pictures and copies the others without ever replacing an existing
// file. Exactly one outcome logged on normal return; errors leave as exceptions with no log line.
// For the four handled types an input that cannot be opened raises EFOpenError, and an empty
// output folder raises EFCreateError for the output name (it never means the root); nothing
// is written then.
//
// The job in two steps, for a front end that works on several files at once and must show
// the effects of handling them one after another:
//
//   TPreparedFile done = PrepareFile(path, settings, log);   // any thread: the work
//   FinishFile(done, log);                                   // in input order: the effects
//
// PrepareFile does everything but give the output its name: the turned picture or the copy
// is complete on disk without a name, and only the reader's warnings have gone to the log.
// FinishFile puts the output in place and logs the outcome (and a failed copy's reason),
// or raises the error putting it in place raised. Dropping a prepared file unfinished removes
// its output. ConvertFile is the two steps in a row.
#pragma once

#include <string>
#include <vector>

#include "convert/JobInterfaces.h"
#include "platform/OutputFile.h"

namespace kestrune {

void ConvertFile(const std::string& path, IJobSettings& settings, IJobLog& log);

struct TPreparedFile {
  TOutcome Outcome = TOutcome::NotHandled;
  std::string FileName;    // the input's file name, for the log line
  std::string OutputPath;  // where the output goes
  // Turned: what the branch wrote, in the order written. Copied: the copy (none when the
  // copy could not be made, CopyError then says why).
  std::vector<TOutputFile> Outputs;
  int CopyError = 0;
};

TPreparedFile PrepareFile(const std::string& path, IJobSettings& settings, IJobLog& log);
void FinishFile(TPreparedFile& file, IJobLog& log);

// What the job would do with `path`, with nothing written: the outcome from the header alone
// (the portrait test as the job makes it; damage past the header is not seen), the output
// and whether a file is at its name. An input that cannot be opened, or whose header cannot
// be read, raises the job's error. `made_by_run`: the input is an output an earlier file of
// the same run would make, not there yet; it is judged as that output would be (copied).
struct TJudgedFile {
  TOutcome Outcome = TOutcome::NotHandled;
  std::string FileName;
  std::string OutputPath;  // "" when not handled
  bool OutputExists = false;
};
TJudgedFile JudgeFile(const std::string& path, IJobSettings& settings, bool made_by_run);

// The output path the job gives `path` with these settings, for a file of a handled type ("",
// for a file the job does not handle or without an output folder). Reads the settings the
// output's name depends on, as the job reads them first (ReadFileNames).
std::string JobOutputPath(const std::string& path, IJobSettings& settings);

}  // namespace kestrune
