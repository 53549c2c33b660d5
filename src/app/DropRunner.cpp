// SPDX-License-Identifier: MIT
#include "app/DropRunner.h"

#include <QFile>
#include <QMetaObject>
#include <map>

#include "app/WarningTexts.h"
#include "convert/ActivityLog.h"
#include "convert/BatchRunner.h"
#include "convert/ConvertFile.h"
#include "convert/FileRoad.h"
#include "convert/OutputNaming.h"
#include "convert/RunSummary.h"
#include "platform/Exceptions.h"
#include "platform/FileOps.h"

namespace kestrune {

namespace {

// The line of the files a dropped folder held that are not pictures the job reads.
std::string NotReadLine(const std::vector<TBatchInputs::TNotRead>& not_read) {
  std::string line = kLogNotReadStart;
  std::map<std::string, std::string> readable;  // option -> its extensions
  for (const TBatchInputs::TNotRead& group : not_read) {
    if (&group != &not_read.front()) line += "、";
    line += (group.Extension.empty() ? std::string("拡張子なし") : group.Extension) + " " +
            std::to_string(group.Count) + " 個";
    if (group.Option) {
      std::string& extensions = readable[group.Option];
      extensions += (extensions.empty() ? "" : "、") + group.Extension;
    }
  }
  for (const auto& [option, extensions] : readable)
    line += " (" + extensions + " はオプションの「" + OptionSwitchWords(option) +
            "」をオンにすると読みます)";
  return line;
}

// The name a log line gives the file: what follows the last "/" of its path.
std::string NameOf(const std::string& path) {
  return SplitPath(path).FileName;
}

}  // namespace

// The batch's front end on the worker thread: each file's settings read on the runner's
// thread, log lines stamped when they are made and handed to the runner's thread, where
// queued calls arrive in the order they were made, and the drop's one error kept for the box.
// Beyond the job's own lines it tells what kestrune-cli tells: a file's warnings, each a line
// "注意 (NAME) TEXT" under the file's line; a failed copy's reason; and for the file that
// stopped the drop, a line with its error and one with how many files were left. It counts
// what became of the files, for the line that closes the drop.
class TDropRunner::TFront : public IBatchFront {
 public:
  // `out_folders`: per file, the mirrored output folder a dropped folder's file takes ("":
  // the settings' own).
  TFront(TDropRunner* runner, const std::vector<std::string>& paths,
         const std::vector<std::string>& out_folders)
      : runner_(runner), paths_(paths), out_folders_(out_folders) {}

  IJobSettings* SettingsFor(size_t index) override {
    settings_ = runner_->SettingsForFile(static_cast<int>(index + 1),
                                         static_cast<int>(paths_.size()), paths_.at(index));
    if (settings_ && index < out_folders_.size() && !out_folders_[index].empty())
      settings_->SetOutFolder(out_folders_[index]);
    return settings_ ? &*settings_ : nullptr;
  }
  // A line of the drop's own, not about one file.
  void Note(const std::string& message) { Send(message); }
  void FileBegins(size_t index) override {
    index_ = index;
    warnings_.clear();
    try {
      input_ = FullPath(paths_.at(index));
    } catch (const std::exception&) {  // no current folder: the path as dropped
      input_ = paths_.at(index);
    }
  }
  void Logged(TOutcome outcome, const std::string& file_name) override {
    summary_.Outcome(outcome);
    std::string output;
    if ((outcome == TOutcome::Turned || outcome == TOutcome::Copied) && settings_) {
      TOptionSettings settings = *settings_;  // read again as the job read it
      output = ReadFileNames(input_, settings).OutputPath;
    }
    Send(LogMessage(outcome, file_name), input_, output);
    name_ = file_name;
    SendWarnings();
  }
  // Warnings come before the file's line: they are held until it is sent.
  void Warn(const TWarning& warning) override {
    summary_.Warning();
    warnings_.push_back(warning);
  }
  void UpToDate(const std::string& /*output*/) override { summary_.UpToDate(); }
  void CopyFailed(const std::string& output_path, int error_number) override {
    Send(std::string(kLogCopyReason) + name_ + ") " + output_path + ": " +
             JapaneseReason(error_number),
         input_);
  }
  void FileFailed(size_t index, const std::string& message) override {
    summary_.FileFailed();
    failed_ = true;
    text_ = QString::fromStdString(DisplayErrorText(message));
    name_ = NameOf(paths_.at(index));
    Send(std::string(kLogStopped) + name_ + ") " + DisplayErrorText(message), input_);
    SendWarnings();
    Send(kLogLeftStart + std::to_string(paths_.size() - index - 1) + kLogLeftTail);
  }
  // The closing line of a drop of more than one file: the files of the batch no outcome
  // came for (after an error, or the window closing) and `earlier_outputs` files a folder
  // held under an output's name count as skipped.
  void Summarize(size_t earlier_outputs) {
    summary_.Skipped(paths_.size() - summary_.Files() + earlier_outputs);
    if (summary_.Files() > 1)
      Send(JapaneseSummary(summary_));
    else if (const size_t files = summary_.Count(TFileCount::UpToDate); files != 0)
      Send(kLogUpToDateStart + std::to_string(files) + kLogSkippedTail);
  }
  // After a file's error the box shows that error alone.
  void FlushFailed(const std::string& where, int error_number) override {
    if (failed_) return;
    failed_ = true;
    text_ = QString::fromStdString(DisplayErrorText(EFCreateError(where, error_number).what()));
  }

  bool Failed() const { return failed_; }
  const QString& Text() const { return text_; }

 private:
  void Send(const std::string& message, const std::string& input = {},
            const std::string& output = {}) {
    QString line = QString::fromStdString(MakeLogLine(message));
    QString input_path = QFile::decodeName(QByteArray::fromStdString(input));
    QString output_path = QFile::decodeName(QByteArray::fromStdString(output));
    QMetaObject::invokeMethod(
        runner_,
        [runner = runner_, line, input_path, output_path] {
          emit runner->LogLine(line, input_path, output_path);
        },
        Qt::QueuedConnection);
  }
  void SendWarnings() {
    for (const TWarning& warning : warnings_)
      Send(std::string(kLogWarning) + name_ + ") " + JapaneseWarning(warning), input_);
    warnings_.clear();
  }

  TDropRunner* runner_;
  const std::vector<std::string>& paths_;
  const std::vector<std::string>& out_folders_;
  std::optional<TOptionSettings> settings_;  // the file in hand's
  size_t index_ = 0;                         // the file in hand
  std::string input_;                        // its full path
  std::string name_;                         // its name in its log line
  std::vector<TWarning> warnings_;           // its warnings not sent yet
  bool failed_ = false;
  QString text_;
  TRunSummary summary_;
};

TDropRunner::TDropRunner(std::function<TOptionSettings()> read_settings, QObject* parent)
    : QObject(parent), read_settings_(std::move(read_settings)), job_(ConvertFile) {}

TDropRunner::~TDropRunner() {
  // The worker asks for no more settings: its batch stops after the file in hand and flushes
  // its outputs. Queued results posted by the worker are discarded with this object.
  {
    std::lock_guard lock(exchange_mutex_);
    closing_ = true;
  }
  exchange_changed_.notify_all();
  if (worker_.joinable()) worker_.join();
}

void TDropRunner::AddDrop(std::vector<std::string> paths) {
  if (paths.empty()) return;
  waiting_.push_back(std::move(paths));
  if (!busy_)
    StartNext();
  else
    emit Waiting(static_cast<int>(waiting_.size()));
}

void TDropRunner::StartNext() {
  if (waiting_.empty()) {
    busy_ = false;
    emit Progress(0, 0, {});
    return;
  }
  busy_ = true;
  std::vector<std::string> drop = std::move(waiting_.front());
  waiting_.pop_front();
  emit Waiting(static_cast<int>(waiting_.size()));
  // With フォルダの中も変換 a dropped folder stands for the pictures under it, as kestrune-cli -r
  // takes it, with the output choice and name of the moment the drop starts; without it a
  // folder stays one file of the drop, logged as not handled.
  TExpandOptions expand;
  const TOptionSettings now = read_settings_();
  expand.Recursive = now.Values().Recursive;
  expand.OtherFormats = now.Values().OtherFormats;
  expand.OutDir = now.Values().OutDir.value_or("");
  expand.NameIndex = now.Values().Name;
  expand.Layout = static_cast<TLayout>(now.Values().Layout);
  const bool update = now.Values().Update;
  worker_ = std::thread([this, drop = std::move(drop), expand, update, job = job_] {
    const TBatchInputs inputs =
        expand.Recursive ? ExpandArguments(drop, expand) : TBatchInputs{drop, {}, {}, {}, 0, {}};
    TFront front(this, inputs.Files, inputs.OutFolders);
    for (const auto& [folder, reason] : inputs.Unreadable)
      front.Note(std::string(kLogWarning) + folder + ")" + kLogUnreadableFolder + reason);
    TBatchOptions options;  // one file at a time; an error ends the drop
    options.Job = job;
    options.MakeFolders = inputs.OutFolders;
    options.Update = update;
    if (!inputs.Files.empty()) RunBatch(inputs.Files, options, front);
    if (inputs.SkippedOutputs != 0)
      front.Note(kLogSkippedStart + std::to_string(inputs.SkippedOutputs) + kLogSkippedTail);
    if (!inputs.NotRead.empty()) front.Note(NotReadLine(inputs.NotRead));
    front.Summarize(inputs.SkippedOutputs);
    QMetaObject::invokeMethod(
        this, [this, failed = front.Failed(), text = front.Text()] { DropDone(failed, text); },
        Qt::QueuedConnection);
  });
}

std::optional<TOptionSettings> TDropRunner::SettingsForFile(int number, int count,
                                                            const std::string& file) {
  {
    std::lock_guard lock(exchange_mutex_);
    if (closing_) return std::nullopt;
    answer_.reset();
  }
  QMetaObject::invokeMethod(
      this,
      [this, number, count, path = QFile::decodeName(QByteArray::fromStdString(file))] {
        emit Progress(number, count, path);
        TOptionSettings settings = read_settings_();
        {
          std::lock_guard lock(exchange_mutex_);
          answer_ = settings;
        }
        exchange_changed_.notify_all();
      },
      Qt::QueuedConnection);
  std::unique_lock lock(exchange_mutex_);
  exchange_changed_.wait(lock, [this] { return answer_.has_value() || closing_; });
  if (closing_) return std::nullopt;
  return answer_;
}

void TDropRunner::DropDone(bool failed, const QString& text) {
  worker_.join();
  if (failed) emit Failed(text);
  StartNext();
}

}  // namespace kestrune
