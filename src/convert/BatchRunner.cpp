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

// Makes `folder` and its missing parents, as `mkdir -p` does; EFCreateError when it cannot.
void MakeFolder(const std::string& folder) {
  if (folder.empty()) return;
  for (size_t end = folder.find('/', 1);; end = folder.find('/', end + 1)) {
    const std::string part = folder.substr(0, end);
    if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) throw EFCreateError(part, errno);
    if (end == std::string::npos) break;
  }
  struct stat info;
  if (::stat(folder.c_str(), &info) != 0) throw EFCreateError(folder, errno);
  if (!S_ISDIR(info.st_mode)) throw EFCreateError(folder, ENOTDIR);
}

// The folder that file `index` needs made first, if any.
void MakeFolderFor(const TBatchOptions& options, size_t index) {
  if (index < options.MakeFolders.size()) MakeFolder(options.MakeFolders[index]);
}

bool IsFolder(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A name of a kind the job handles (the four picture extensions, any letter case).
bool IsPictureName(const std::string& name) {
  const std::string extension = LowerAscii(SplitPath(name).Extension);
  return extension == ".bmp" || extension == ".jpg" || extension == ".png" || extension == ".gif";
}

// A name that already carries the output mark the job would add.
bool IsOutputName(const std::string& name, int name_index) {
  if (name_index == 0) return name.rfind("PSP_", 0) == 0;
  // The job puts "_PSP" in front of the last four bytes (the extension of a handled file).
  return name.size() >= 8 && name.compare(name.size() - 8, 4, "_PSP") == 0;
}

std::string JoinName(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// The name a folder argument's mirror takes under the output folder: its last name, "" for
// "." and "/", and the real folder's name for "..".
std::string MirrorName(const std::string& argument) {
  std::string path = argument;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  std::string name = path.substr(path.find_last_of('/') + 1);
  if (name == "..") {
    char* resolved = ::realpath(path.c_str(), nullptr);
    name = resolved ? std::string(resolved).substr(std::string(resolved).find_last_of('/') + 1)
                    : std::string();
    std::free(resolved);
  }
  return name == "." ? std::string() : name;
}

// Adds the pictures under `folder` (named `shown` in messages) to `inputs`, depth first in
// byte order of names; their outputs go to `out_folder` ("" : beside them).
void AddFolder(const std::string& shown, const std::string& out_folder,
               const TExpandOptions& options, TBatchInputs& inputs) {
  DIR* dir = ::opendir(shown.c_str());
  if (!dir) {
    inputs.Unreadable.emplace_back(shown, std::strerror(errno));
    return;
  }
  std::vector<std::string> names;
  errno = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  const int read_error = errno;
  ::closedir(dir);
  if (read_error != 0) inputs.Unreadable.emplace_back(shown, std::strerror(read_error));
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const std::string path = JoinName(shown, name);
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0) continue;  // gone since it was listed
    if (S_ISDIR(info.st_mode)) {
      AddFolder(path, out_folder.empty() ? "" : JoinName(out_folder, name), options, inputs);
      continue;
    }
    if (!IsPictureName(name)) continue;
    // A link is taken when it leads to a file, never when it leads to a folder.
    if (S_ISLNK(info.st_mode) && IsFolder(path)) continue;
    if (IsOutputName(name, options.NameIndex)) {
      ++inputs.SkippedOutputs;
      continue;
    }
    inputs.Files.push_back(path);
    inputs.OutFolders.push_back(out_folder);
    inputs.IsFolder.push_back(false);
  }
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

// One file after another on the calling thread.
void RunInTurn(const std::vector<std::string>& inputs, const TBatchOptions& options,
               IBatchFront& front, TBatchResult& result) {
  const TJobFunction& job = options.Job ? options.Job : TJobFunction(ConvertFile);
  TRunOutputs outputs(TRunOutputs::kMayWrite);
  for (size_t i = 0; i < inputs.size(); ++i) {
    IJobSettings* settings = front.SettingsFor(i);
    if (!settings) break;
    front.FileBegins(i);
    std::string output;
    std::optional<TRunOutputs::TIdentity> before;
    bool ran = false;  // the job ran and may have put its output in place
    try {
      const std::string path = FullPath(inputs[i]);
      try {
        output = JobOutputPath(path, *settings);
      } catch (const std::exception&) {
        // no output to check: the job fails on the same names
      }
      RefuseOutputOfEarlier(outputs, output, inputs);
      MakeFolderFor(options, i);
      before = TRunOutputs::IdentityOf(output);
      ran = true;
      job(path, *settings, front);
      outputs.NoteIfPlaced(i, output, before);
    } catch (const std::exception& error) {
      if (ran) outputs.NoteIfPlaced(i, output, before);
      front.FileFailed(i, error.what());
      ++result.Failed;
      if (!options.KeepGoing) break;
    }
  }
}

// What RunInTurn would do, with nothing written.
void RunDry(const std::vector<std::string>& inputs, const TBatchOptions& options,
            IBatchFront& front, TBatchResult& result) {
  using TDry = IBatchFront::TDryOutput;
  TRunOutputs made(TRunOutputs::kMayNotWrite);  // the outputs the run would make
  for (size_t i = 0; i < inputs.size(); ++i) {
    IJobSettings* settings = front.SettingsFor(i);
    if (!settings) break;
    front.FileBegins(i);
    try {
      const std::string path = FullPath(inputs[i]);
      bool made_by_run = false;
      for (const std::string& name : LinkChain(path)) made_by_run |= made.MadeBy(name) != kNoWait;
      std::string output;
      try {
        output = JobOutputPath(path, *settings);
      } catch (const std::exception&) {
        // no output to check: JudgeFile fails on the same names
      }
      RefuseOutputOfEarlier(made, output, inputs);
      const TJudgedFile judged = JudgeFile(path, *settings, made_by_run);
      switch (judged.Outcome) {
        case TOutcome::Turned:
          front.DryOutput(judged.OutputPath, judged.OutputExists ? TDry::Replaces : TDry::New);
          front.Logged(TOutcome::Turned, judged.FileName);
          made.Note(i, output);
          break;
        case TOutcome::Copied:
        case TOutcome::CopyFailed:
          front.DryOutput(judged.OutputPath, judged.OutputExists ? TDry::Refused : TDry::New);
          front.Logged(judged.OutputExists ? TOutcome::CopyFailed : TOutcome::Copied,
                       judged.FileName);
          if (!judged.OutputExists) made.Note(i, output);
          break;
        case TOutcome::NotHandled:
          front.Logged(TOutcome::NotHandled, judged.FileName);
          break;
      }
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
  TRunOutputs outputs(TRunOutputs::kMayWrite);
  RunInOrder(
      plan.size(), options.Jobs, waits_for,
      [&](size_t i) {
        try {
          if (!plan[i].PathError.empty()) throw std::runtime_error(plan[i].PathError);
          // An earlier file that makes this output too is done: no need to read this one.
          RefuseOutputOfEarlier(outputs, plan[i].OutputPath, files);
          MakeFolderFor(options, i);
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
        const std::string& output = done.Prepared.OutputPath;
        std::optional<TRunOutputs::TIdentity> before;
        bool ran = false;  // FinishFile ran and may have put the output in place
        try {
          if (!done.Failed) {
            RefuseOutputOfEarlier(outputs, output, files);
            before = TRunOutputs::IdentityOf(output);
            ran = true;
            FinishFile(done.Prepared, front);
            outputs.NoteIfPlaced(i, output, before);
            return true;
          }
          front.FileFailed(i, done.Error);
        } catch (const std::exception& error) {
          if (ran) outputs.NoteIfPlaced(i, output, before);
          front.FileFailed(i, error.what());
        }
        ++result.Failed;
        return options.KeepGoing;
      });
}

}  // namespace

TBatchInputs ExpandArguments(const std::vector<std::string>& arguments,
                             const TExpandOptions& options) {
  TBatchInputs inputs;
  for (const std::string& argument : arguments) {
    const bool folder = !argument.empty() && IsFolder(argument);
    if (folder && options.Recursive) {
      std::string out_folder;
      if (!options.OutDir.empty()) {
        const std::string name = MirrorName(argument);
        out_folder = name.empty() ? options.OutDir : JoinName(options.OutDir, name);
      }
      AddFolder(argument, out_folder, options, inputs);
      continue;
    }
    inputs.Files.push_back(argument);
    inputs.OutFolders.emplace_back();
    inputs.IsFolder.push_back(folder);
  }
  return inputs;
}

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
  if (options.DryRun)
    RunDry(inputs, options, front, result);
  else if (options.Jobs > 1)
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
