// SPDX-License-Identifier: MIT
#include "convert/BatchRunner.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <utility>

#include "convert/ConvertFile.h"
#include "convert/OutputNaming.h"
#include "convert/RunOutputs.h"
#include "convert/UpdateRecords.h"
#include "platform/Exceptions.h"
#include "platform/FileOps.h"
#include "platform/NameCase.h"
#include "platform/OutputSync.h"

namespace kestrune {

namespace {

// The input made absolute, or the reason it cannot be.
void MakeAbsolute(TBatchItem& item) {
  try {
    item.Path = FullPath(item.Input);
  } catch (const std::exception& error) {
    item.PathError = error.what();
  }
}

// The error of a file whose output file `earlier` put in place, when one did.
void RefuseOutputOfEarlier(const TRunOutputs& outputs, const std::string& output,
                           const std::vector<std::string>& inputs) {
  const size_t earlier = outputs.MadeBy(output);
  if (earlier != kNoWait) throw std::runtime_error(AlreadyWrittenMessage(output, inputs[earlier]));
}

// Makes `folder` and its missing parents; EFCreateError when it cannot.
void MakeFolder(const std::string& folder) {
  std::string failed;
  if (const int error = MakeFolderWithParents(folder, &failed)) throw EFCreateError(failed, error);
}

// The folder that file `index` needs made first, if any.
void MakeFolderFor(const TBatchOptions& options, size_t index) {
  if (index < options.MakeFolders.size()) MakeFolder(options.MakeFolders[index]);
}

// What the job told the log about one file, kept until the file's turn comes.
class TRecordedLog : public IJobLog {
 public:
  void Logged(TOutcome outcome, const std::string& file_name) override {
    events_.push_back({kOutcome, outcome, file_name, {}, 0});
  }
  void Warn(const TWarning& warning) override { events_.push_back({kWarning, {}, {}, warning, 0}); }
  void CopyFailed(const std::string& output_path, int error_number) override {
    events_.push_back({kCopyFailed, {}, output_path, {}, error_number});
  }
  void ReplayTo(IJobLog& log) const {
    for (const TEvent& event : events_) {
      if (event.Kind == kOutcome) log.Logged(event.Outcome, event.Text);
      if (event.Kind == kWarning) log.Warn(event.Warning);
      if (event.Kind == kCopyFailed) log.CopyFailed(event.Text, event.Error);
    }
  }

 private:
  enum TKind { kOutcome, kWarning, kCopyFailed };
  struct TEvent {
    TKind Kind;
    TOutcome Outcome;
    std::string Text;  // the file name, or the output of a failed copy
    TWarning Warning;
    int Error;
  };
  std::vector<TEvent> events_;
};

// A file of a batch in two steps: Do, the work, which may run ahead of the files before it
// on a worker thread and must not throw; and Tell, its effects on the front end, on the
// calling thread in the order of the files, which raises the file's error.
class TFileSteps {
 public:
  virtual ~TFileSteps() = default;
  virtual void Do(size_t /*index*/, IJobSettings& /*settings*/) {}
  virtual void Tell(size_t index, IJobSettings& settings) = 0;
};

// The one loop of a batch, and its policy: each file's settings asked for, its steps taken,
// and its effects told in order; an error is told as the file's failure and counted, and stops
// the batch unless KeepGoing. With Jobs above 1 the settings of every file are asked for
// first and the work runs on worker threads (PlanBatch, RunInOrder); otherwise each file's
// settings are asked for just before it starts, on the calling thread.
class TRunLoop {
 public:
  TRunLoop(const std::vector<std::string>& inputs, const TBatchOptions& options, IBatchFront& front,
           TBatchResult& result)
      : inputs_(inputs), options_(options), front_(front), result_(result) {}

  void InTurn(TFileSteps& steps) {
    for (size_t i = 0; i < inputs_.size(); ++i) {
      IJobSettings* settings = front_.SettingsFor(i);
      if (!settings) break;
      steps.Do(i, *settings);
      if (!Finish(i, *settings, steps)) break;
    }
  }

  void AtOnce(TFileSteps& steps) {
    std::vector<IJobSettings*> settings;
    for (size_t i = 0; i < inputs_.size(); ++i) {
      IJobSettings* file_settings = front_.SettingsFor(i);
      if (!file_settings) break;
      settings.push_back(file_settings);
    }
    const std::vector<std::string> files(inputs_.begin(), inputs_.begin() + settings.size());
    std::vector<size_t> waits_for;
    for (const TBatchItem& item : PlanBatch(files, settings)) waits_for.push_back(item.WaitsFor);
    RunInOrder(
        settings.size(), options_.Jobs, waits_for, [&](size_t i) { steps.Do(i, *settings[i]); },
        [&](size_t i) { return Finish(i, *settings[i], steps); });
  }

 private:
  bool Finish(size_t i, IJobSettings& settings, TFileSteps& steps) {
    front_.FileBegins(i);
    try {
      steps.Tell(i, settings);
      return true;
    } catch (const std::exception& error) {
      front_.FileFailed(i, error.what());
      ++result_.Failed;
      return options_.KeepGoing;
    }
  }

  const std::vector<std::string>& inputs_;
  const TBatchOptions& options_;
  IBatchFront& front_;
  TBatchResult& result_;
};

// The output the job gives the file at `path`, or "" when it gives none (or the names are
// such that the job fails on them, when its turn comes, with its own error).
std::string OutputOf(const std::string& path, IJobSettings& settings) {
  try {
    return JobOutputPath(path, settings);
  } catch (const std::exception&) {
    return "";
  }
}

// A run of one file after another: the whole job at each file's turn.
class TJobSteps : public TFileSteps {
 public:
  TJobSteps(const std::vector<std::string>& inputs, const TBatchOptions& options,
            IBatchFront& front, TUpdateRecords& records)
      : inputs_(inputs), options_(options), front_(front), records_(records) {}

  void Tell(size_t i, IJobSettings& settings) override {
    const std::string path = FullPath(inputs_[i]);
    const std::string output = OutputOf(path, settings);
    RefuseOutputOfEarlier(outputs_, output, inputs_);
    const std::string made_with = options_.Update ? MadeWith(path, settings) : "";
    if (options_.Update && records_.UpToDate(path, output, made_with)) {
      front_.UpToDate(output);
      return;
    }
    MakeFolderFor(options_, i);
    const std::optional<TRunOutputs::TIdentity> before = TRunOutputs::IdentityOf(output);
    try {
      (options_.Job ? options_.Job : TJobFunction(ConvertFile))(path, settings, front_);
    } catch (...) {
      outputs_.NoteIfPlaced(i, output, before);  // what it put in place before it failed
      throw;
    }
    outputs_.NoteIfPlaced(i, output, before);
    if (options_.Update && outputs_.MadeBy(output) == i) records_.Made(path, output, made_with);
  }

 private:
  const std::vector<std::string>& inputs_;
  const TBatchOptions& options_;
  IBatchFront& front_;
  TUpdateRecords& records_;
  TRunOutputs outputs_{TRunOutputs::kMayWrite};
};

// A run of files worked on at once: the work of each (PrepareFile) on a worker thread, its
// effects (FinishFile) at its turn.
class TPreparedSteps : public TFileSteps {
 public:
  TPreparedSteps(const std::vector<std::string>& inputs, const TBatchOptions& options,
                 IBatchFront& front, TUpdateRecords& records)
      : inputs_(inputs),
        options_(options),
        front_(front),
        records_(records),
        work_(inputs.size()) {}

  void Do(size_t i, IJobSettings& settings) override {
    TFileWork& work = work_[i];
    try {
      const std::string path = FullPath(inputs_[i]);
      const std::string output = OutputOf(path, settings);
      // An earlier file that makes this output too is done: no need to read this one.
      RefuseOutputOfEarlier(outputs_, output, inputs_);
      if (options_.Update) {
        work.Path = path;
        work.MadeWith = MadeWith(path, settings);
        if (records_.UpToDate(path, output, work.MadeWith)) {
          work.UpToDate = output;
          return;
        }
      }
      MakeFolderFor(options_, i);
      work.Prepared = PrepareFile(path, settings, work.Log);
    } catch (const std::exception& error) {
      work.Failed = true;
      work.Error = error.what();
    }
  }

  void Tell(size_t i, IJobSettings&) override {
    TFileWork done = std::move(work_[i]);
    done.Log.ReplayTo(front_);
    if (done.Failed) throw std::runtime_error(done.Error);
    if (!done.UpToDate.empty()) {
      front_.UpToDate(done.UpToDate);
      return;
    }
    const std::string& output = done.Prepared.OutputPath;
    RefuseOutputOfEarlier(outputs_, output, inputs_);
    const std::optional<TRunOutputs::TIdentity> before = TRunOutputs::IdentityOf(output);
    try {
      FinishFile(done.Prepared, front_);
    } catch (...) {
      outputs_.NoteIfPlaced(i, output, before);
      throw;
    }
    outputs_.NoteIfPlaced(i, output, before);
    if (options_.Update && outputs_.MadeBy(output) == i)
      records_.Made(done.Path, output, done.MadeWith);
  }

 private:
  struct TFileWork {
    TPreparedFile Prepared;
    TRecordedLog Log;  // the reader's warnings, told when the file's turn comes
    bool Failed = false;
    std::string Error;     // what stopped the file
    std::string Path;      // with Update: the input made absolute
    std::string MadeWith;  // with Update: the digest of its options
    std::string UpToDate;  // with Update: its output, when that is up to date
  };
  const std::vector<std::string>& inputs_;
  const TBatchOptions& options_;
  IBatchFront& front_;
  TUpdateRecords& records_;
  std::vector<TFileWork> work_;
  TRunOutputs outputs_{TRunOutputs::kMayWrite};
};

// What a run of one file after another would do, with nothing written: each file's plan told.
class TDrySteps : public TFileSteps {
 public:
  TDrySteps(const std::vector<std::string>& inputs, const TBatchOptions& options,
            IBatchFront& front, TUpdateRecords& records)
      : inputs_(inputs), options_(options), front_(front), records_(records) {}

  void Tell(size_t i, IJobSettings& settings) override {
    using TDry = IBatchFront::TDryOutput;
    const std::string path = FullPath(inputs_[i]);
    bool made_by_run = false;
    for (const std::string& name : LinkChain(path)) made_by_run |= made_.MadeBy(name) != kNoWait;
    const std::string output = OutputOf(path, settings);
    RefuseOutputOfEarlier(made_, output, inputs_);
    const TJudgedFile judged = JudgeFile(path, settings, made_by_run);
    if (options_.Update && judged.Outcome != TOutcome::NotHandled && !made_by_run &&
        records_.UpToDate(path, output, MadeWith(path, settings))) {
      front_.DryOutput(judged.OutputPath, TDry::UpToDate);
      front_.Logged(judged.Outcome == TOutcome::Turned ? TOutcome::Turned : TOutcome::Copied,
                    judged.FileName);
      return;
    }
    switch (judged.Outcome) {
      case TOutcome::Turned:
        front_.DryOutput(judged.OutputPath, judged.OutputExists ? TDry::Replaces : TDry::New);
        front_.Logged(TOutcome::Turned, judged.FileName);
        made_.Note(i, output);
        break;
      case TOutcome::Copied:
      case TOutcome::CopyFailed:
        front_.DryOutput(judged.OutputPath, judged.OutputExists ? TDry::Refused : TDry::New);
        front_.Logged(judged.OutputExists ? TOutcome::CopyFailed : TOutcome::Copied,
                      judged.FileName);
        if (!judged.OutputExists) made_.Note(i, output);
        break;
      case TOutcome::NotHandled:
        front_.Logged(TOutcome::NotHandled, judged.FileName);
        break;
    }
  }

 private:
  const std::vector<std::string>& inputs_;
  const TBatchOptions& options_;
  IBatchFront& front_;
  TUpdateRecords& records_;
  TRunOutputs made_{TRunOutputs::kMayNotWrite};  // the outputs the run would make
};

}  // namespace

std::string AlreadyWrittenMessage(const std::string& output, const std::string& earlier_input) {
  std::string text;
  for (const char* c = kAlreadyWrittenText; *c; ++c) {
    if (c[0] == '%' && (c[1] == 'O' || c[1] == 'E')) {
      text += *++c == 'O' ? output : earlier_input;
    } else {
      text += *c;
    }
  }
  return text;
}

std::vector<TBatchItem> PlanBatch(const std::vector<std::string>& inputs,
                                  const std::vector<IJobSettings*>& settings) {
  std::vector<TBatchItem> plan;
  // Output name -> the last file that makes it, by the loosest key two spellings of one name
  // can have (letter case folded as on a memory card): a file waits at worst for a file it
  // need not wait for, and RunAtOnce's checks at each file's turn tell the outputs apart.
  std::map<std::string, size_t> made;
  for (size_t i = 0; i < inputs.size(); ++i) {
    TBatchItem item{inputs[i], {}, {}, {}, kNoWait};
    MakeAbsolute(item);
    if (!item.Path.empty()) {
      for (const std::string& name : LinkChain(item.Path)) {
        if (auto it = made.find(FoldCase(name)); it != made.end()) {
          item.WaitsFor = it->second;
          break;
        }
      }
      try {
        item.OutputPath = JobOutputPath(item.Path, *settings[i]);
      } catch (const std::exception&) {
        // no output to plan: the file fails when its turn comes
      }
    }
    // The output's folder is resolved; its name is where the file will be put, link or not.
    if (!item.OutputPath.empty()) {
      const std::string output = FoldCase(ResolvedPath(item.OutputPath));
      if (auto it = made.find(output); it != made.end())
        item.WaitsFor = item.WaitsFor == kNoWait ? it->second : std::max(item.WaitsFor, it->second);
      made[output] = i;
    }
    plan.push_back(std::move(item));
  }
  return plan;
}

TBatchResult RunBatch(const std::vector<std::string>& inputs, const TBatchOptions& options,
                      IBatchFront& front) {
  TBatchResult result;
  TRunLoop loop(inputs, options, front, result);
  TUpdateRecords records;
  if (options.DryRun) {
    TDrySteps steps(inputs, options, front, records);
    loop.InTurn(steps);
  } else if (options.Jobs > 1) {
    TPreparedSteps steps(inputs, options, front, records);
    loop.AtOnce(steps);
  } else {
    TJobSteps steps(inputs, options, front, records);
    loop.InTurn(steps);
  }
  // A batch ends with its outputs, and the record of what it made, on disk, however it ended.
  std::string record, where;
  const int record_error = options.Update && !options.DryRun ? records.Save(&record) : 0;
  if (record_error != 0) front.FlushFailed(record, record_error);
  result.FlushError = SyncPlacedOutputs(&where);
  if (result.FlushError != 0)
    front.FlushFailed(where, result.FlushError);
  else
    result.FlushError = record_error;
  return result;
}

}  // namespace kestrune
