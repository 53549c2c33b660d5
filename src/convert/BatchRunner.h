// SPDX-License-Identifier: MIT
// A batch of files through the job, with the policy both front ends share (kestrune-cli's
// arguments, a drop on the window):
//
//   TBatchOptions options;
//   options.Jobs = 4;           // files worked on at once (OrderedBatch.h)
//   options.KeepGoing = true;   // an error stops only its file
//   TBatchResult result = RunBatch({"a.bmp", "/pics/b.jpg"}, options, front);
//
// Every input is made absolute first (FullPath), so that its output lands beside it; one that
// cannot be is that file's error when its turn comes. The files are then handled in the order
// given, and everything the front end is told comes on the calling thread in that order, as
// in a run of one file after another whatever Jobs says: FileBegins(i), then file i's
// warnings, log line and failed copy (IJobLog), or FileFailed(i) when an error stopped it.
// An error stops the batch (no later file starts, nothing of the later files is put in place
// or told) unless KeepGoing. When the batch ends, however it ends, the outputs put in place
// are flushed to disk (OutputSync.h); FlushFailed tells when that failed.
//
// A batch never replaces its own output: a file whose output is one an earlier file of the
// batch put in place fails (AlreadyWrittenMessage) before anything of it is put in place, and
// the earlier output stays as it was. Two spellings of one output meet (RunOutputs.h): by the
// file they name, by their paths with the folder resolved, and by their letter case folded in
// a folder that folds it (a memory card). A file that already existed when the batch started
// is replaced, or refused, as the job does.
//
// With Jobs above 1 the batch is planned before any work starts (PlanBatch): every file's
// settings are asked for, its output named, and a file whose input an earlier file's output
// is starts only once that output is in place, and so does a file whose output an earlier
// file makes too (it fails then without being read, if that file put its output in place). Files
// then start in order on worker threads borrowed from the thread budget, each file's warnings are
// kept until its turn, and at its turn its output is put in place (PrepareFile and FinishFile,
// ConvertFile.h). With Jobs 1 each file's settings are asked for just before it starts, and the
// file runs through options.Job on the calling thread.
//
// The runner knows no window and no terminal: the front end presents what it is told.
// RunBatch throws std::system_error only when Jobs is above 1 and not one worker thread could
// be started; nothing has been done then.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "convert/BatchInputs.h"
#include "convert/JobInterfaces.h"
#include "convert/OrderedBatch.h"

namespace kestrune {

// The error of a file whose output an earlier file of the batch put in place: "%O" stands for
// the output, "%E" for the earlier input as the front end gave it.
inline constexpr const char* kAlreadyWrittenText =
    "output %O was already written from %E in this run";
std::string AlreadyWrittenMessage(const std::string& output, const std::string& earlier_input);

// The whole job for one file, as ConvertFile does it (a window's test stands in another).
using TJobFunction = std::function<void(const std::string& path, IJobSettings&, IJobLog&)>;

struct TBatchOptions {
  int Jobs = 1;            // files worked on at once
  bool KeepGoing = false;  // after an error, go on with the remaining files
  // Per file (empty: none for any): a folder made before the file is read, with its missing
  // parents (0777 less the umask), where its output goes; "" none. A folder that cannot be
  // made is that file's error.
  std::vector<std::string> MakeFolders;
  // Nothing written, not even a folder: each file is judged from its header (JudgeFile,
  // ConvertFile.h) and told as the run would tell it, one after another whatever Jobs says,
  // with DryOutput before its log line. A file whose output an earlier file would make fails
  // as in the run.
  bool DryRun = false;
  // A file whose output is up to date (UpdateRecords.h) is left alone: the front end is told
  // UpToDate instead of a log line (in a dry run, before the log line it would have). At the
  // end, what the run made is recorded in each output folder (not in a dry run).
  bool Update = false;
  // The job of a run of one file after another: ConvertFile unless replaced. Files worked on
  // at once always go through its two steps, PrepareFile and FinishFile.
  TJobFunction Job;
};

// What the batch asks of its front end and tells it. Every call comes on the thread that
// called RunBatch; the IJobLog calls (Logged, Warn, CopyFailed) are about the file of the
// last FileBegins.
class IBatchFront : public IJobLog {
 public:
  // The settings file `index` is handled with: with Jobs 1 asked just before the file starts
  // (a front end may read them afresh for every file), with Jobs above 1 asked for every file
  // before any starts and then read on the worker threads as well. The object must live until
  // RunBatch returns. Null stops the batch before this file: none from it on is handled.
  virtual IJobSettings* SettingsFor(size_t index) = 0;
  // File `index`'s turn: what follows until the next FileBegins is about it.
  virtual void FileBegins(size_t /*index*/) {}
  // In a dry run, before the log line of a file with an output: where it would go, and what
  // is there now.
  enum class TDryOutput { New, Replaces, Refused, UpToDate };
  virtual void DryOutput(const std::string& /*output*/, TDryOutput /*what*/) {}
  // With Update, the output of the file in hand is up to date: the file is left alone and
  // nothing else is told of it.
  virtual void UpToDate(const std::string& /*output*/) {}
  // An error stopped file `index`: nothing of it was put in place and no log line written.
  // `message` is the error's text (DisplayErrorText gives it as the user sees it).
  virtual void FileFailed(size_t index, const std::string& message) = 0;
  // The outputs could not all be flushed to disk: `where` is an output on the file system
  // that failed, `error_number` the system's errno value.
  virtual void FlushFailed(const std::string& where, int error_number) = 0;
};

struct TBatchResult {
  size_t Failed = 0;   // files an error stopped
  int FlushError = 0;  // errno of the flush that failed, 0 when the outputs reached the disk
};

TBatchResult RunBatch(const std::vector<std::string>& inputs, const TBatchOptions& options,
                      IBatchFront& front);

// One input of a planned batch.
struct TBatchItem {
  std::string Input;          // as the front end gave it
  std::string Path;           // made absolute; empty when that failed
  std::string PathError;      // why it failed
  std::string OutputPath;     // where the job will put its output ("" when it makes none)
  size_t WaitsFor = kNoWait;  // the last earlier file whose output it reads or makes too
                              // (kNoWait: none)
};

// The plan of files worked on at once, from each file's settings (`settings[i]`). A file
// waits for the last earlier file whose output it reads: in a run of one file after another
// that output is in place when the file is read. A file read through symbolic links reads
// the output of the first name along its links (LinkChain) that an earlier file makes, as an
// output is put in place as a file, never a link; a link to an output not made yet counts as
// much as one to an older output. A file whose output an earlier file makes too waits for
// the last such file, so that it knows whether that output was put in place.
std::vector<TBatchItem> PlanBatch(const std::vector<std::string>& inputs,
                                  const std::vector<IJobSettings*>& settings);

}  // namespace kestrune
