// SPDX-License-Identifier: MIT
#include "convert/BatchRunner.h"

#include <map>
#include <stdexcept>
#include <utility>

#include "convert/ConvertFile.h"
#include "platform/FileOps.h"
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

// What the job told the log about one file, kept until the file's turn comes.
class TRecordedLog : public IJobLog {
 public:
  void AddLog(const std::string& message) override { events_.push_back({kLine, message, {}}); }
  void Warn(const std::string& text) override { events_.push_back({kWarning, text, {}}); }
  void CopyFailed(const std::string& output_path, const std::string& reason) override {
    events_.push_back({kCopyFailed, output_path, reason});
  }
  void ReplayTo(IJobLog& log) const {
    for (const TEvent& event : events_) {
      if (event.Kind == kLine) log.AddLog(event.Text);
      if (event.Kind == kWarning) log.Warn(event.Text);
      if (event.Kind == kCopyFailed) log.CopyFailed(event.Text, event.Reason);
    }
  }

 private:
  enum TKind { kLine, kWarning, kCopyFailed };
  struct TEvent {
    TKind Kind;
    std::string Text;
    std::string Reason;
  };
  std::vector<TEvent> events_;
};

// One file after another on the calling thread.
void RunInTurn(const std::vector<std::string>& inputs, const TBatchOptions& options,
               IBatchFront& front, TBatchResult& result) {
  const TJobFunction& job = options.Job ? options.Job : TJobFunction(ConvertFile);
  for (size_t i = 0; i < inputs.size(); ++i) {
    IJobSettings* settings = front.SettingsFor(i);
    if (!settings) break;
    front.FileBegins(i);
    try {
      job(FullPath(inputs[i]), *settings, front);
    } catch (const std::exception& error) {
      front.FileFailed(i, error.what());
      ++result.Failed;
      if (!options.KeepGoing) break;
    }
  }
}

// options.Jobs files at once, with the effects of RunInTurn.
void RunAtOnce(const std::vector<std::string>& inputs, const TBatchOptions& options,
               IBatchFront& front, TBatchResult& result) {
  std::vector<IJobSettings*> settings;
  for (size_t i = 0; i < inputs.size(); ++i) {
    IJobSettings* file_settings = front.SettingsFor(i);
    if (!file_settings) break;
    settings.push_back(file_settings);
  }
  const std::vector<std::string> files(inputs.begin(), inputs.begin() + settings.size());
  const std::vector<TBatchItem> plan = PlanBatch(files, settings);
  std::vector<size_t> waits_for;
  for (const TBatchItem& item : plan) waits_for.push_back(item.WaitsFor);

  struct TFileWork {
    TPreparedFile Prepared;
    TRecordedLog Log;  // the reader's warnings, told when the file's turn comes
    bool Failed = false;
    std::string Error;  // what stopped the file
  };
  std::vector<TFileWork> work(plan.size());
  RunInOrder(
      plan.size(), options.Jobs, waits_for,
      [&](size_t i) {
        try {
          if (!plan[i].PathError.empty()) throw std::runtime_error(plan[i].PathError);
          work[i].Prepared = PrepareFile(plan[i].Path, *settings[i], work[i].Log);
        } catch (const std::exception& error) {
          work[i].Failed = true;
          work[i].Error = error.what();
        }
      },
      [&](size_t i) {
        TFileWork done = std::move(work[i]);
        front.FileBegins(i);
        done.Log.ReplayTo(front);
        try {
          if (!done.Failed) {
            FinishFile(done.Prepared, front);
            return true;
          }
          front.FileFailed(i, done.Error);
        } catch (const std::exception& error) {
          front.FileFailed(i, error.what());
        }
        ++result.Failed;
        return options.KeepGoing;
      });
}

}  // namespace

std::vector<TBatchItem> PlanBatch(const std::vector<std::string>& inputs,
                                  const std::vector<IJobSettings*>& settings) {
  std::vector<TBatchItem> plan;
  std::map<std::string, size_t> made;  // output name -> last file that makes it
  for (size_t i = 0; i < inputs.size(); ++i) {
    TBatchItem item{inputs[i], {}, {}, {}, kNoWait};
    MakeAbsolute(item);
    if (!item.Path.empty()) {
      for (const std::string& name : LinkChain(item.Path)) {
        if (auto it = made.find(name); it != made.end()) {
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
    if (!item.OutputPath.empty()) made[ResolvedPath(item.OutputPath)] = i;
    plan.push_back(std::move(item));
  }
  return plan;
}

TBatchResult RunBatch(const std::vector<std::string>& inputs, const TBatchOptions& options,
                      IBatchFront& front) {
  TBatchResult result;
  if (options.Jobs > 1)
    RunAtOnce(inputs, options, front, result);
  else
    RunInTurn(inputs, options, front, result);
  // A batch ends with its outputs on disk, however it ended.
  std::string where;
  result.FlushError = SyncPlacedOutputs(&where);
  if (result.FlushError != 0) front.FlushFailed(where, result.FlushError);
  return result;
}

}  // namespace kestrune
