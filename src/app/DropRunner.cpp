// SPDX-License-Identifier: MIT
#include "app/DropRunner.h"

#include <QMetaObject>
#include <QPointer>

#include "convert/ActivityLog.h"
#include "convert/ConvertFile.h"
#include "platform/Exceptions.h"
#include "platform/OutputSync.h"

namespace kestrune {

namespace {

// The job's log on the worker thread: the line is stamped when the job logs it and handed to
// the runner's thread, where queued calls arrive in the order they were made.
class TForwardingLog : public IJobLog {
 public:
  explicit TForwardingLog(TDropRunner* runner) : runner_(runner) {}
  void AddLog(const std::string& message) override {
    QString line = QString::fromStdString(MakeLogLine(message));
    QMetaObject::invokeMethod(
        runner_, [runner = runner_, line] { emit runner->LogLine(line); }, Qt::QueuedConnection);
  }

 private:
  TDropRunner* runner_;
};

}  // namespace

TDropRunner::TDropRunner(std::function<TSettingsSnapshot()> read_settings, QObject* parent)
    : QObject(parent), read_settings_(std::move(read_settings)), job_(ConvertFile) {}

TDropRunner::~TDropRunner() {
  // Queued results posted by the worker are discarded with this object.
  if (worker_.joinable()) worker_.join();
  SyncPlacedOutputs();  // a drop cut short by closing the window: its outputs still reach the disk
}

void TDropRunner::AddDrop(std::vector<std::string> paths) {
  if (paths.empty()) return;
  waiting_.push_back(std::move(paths));
  if (!busy_) StartNext();
}

void TDropRunner::StartNext() {
  while (!waiting_.empty() && next_file_ >= waiting_.front().size()) {
    waiting_.pop_front();
    next_file_ = 0;
  }
  if (waiting_.empty()) {
    busy_ = false;
    emit Progress(0, 0);
    return;
  }
  busy_ = true;
  const std::vector<std::string>& drop = waiting_.front();
  emit Progress(static_cast<int>(next_file_ + 1), static_cast<int>(drop.size()));

  std::string path = drop[next_file_++];
  const bool last_of_drop = next_file_ == drop.size();
  TSettingsSnapshot settings = read_settings_();
  worker_ =
      std::thread([this, path = std::move(path), settings, job = job_, last_of_drop]() mutable {
        TForwardingLog log(this);
        bool failed = false;
        QString text;
        try {
          job(path, settings, log);
        } catch (const std::exception& error) {
          failed = true;
          text = QString::fromStdString(DisplayErrorText(error.what()));
        }
        // When a drop ends, its outputs are on disk.
        std::string where;
        if (int error_number = (failed || last_of_drop) ? SyncPlacedOutputs(&where) : 0;
            error_number != 0 && !failed) {
          failed = true;
          text =
              QString::fromStdString(DisplayErrorText(EFCreateError(where, error_number).what()));
        }
        QMetaObject::invokeMethod(
            this, [this, failed, text] { FileDone(failed, text); }, Qt::QueuedConnection);
      });
}

void TDropRunner::FileDone(bool failed, const QString& text) {
  worker_.join();
  if (failed) {
    next_file_ = waiting_.front().size();  // the rest of this drop is not handled
    emit Failed(text);
  }
  StartNext();
}

}  // namespace kestrune
