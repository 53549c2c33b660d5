// SPDX-License-Identifier: MIT
#include "app/DropRunner.h"

#include <QMetaObject>

#include "convert/ActivityLog.h"
#include "convert/ConvertFile.h"
#include "platform/Exceptions.h"

namespace kestrune {

// The batch's front end on the worker thread: each file's settings read on the runner's
// thread, log lines stamped when the job logs them and handed to the runner's thread, where
// queued calls arrive in the order they were made, and the drop's one error kept for the box.
class TDropRunner::TFront : public IBatchFront {
 public:
  TFront(TDropRunner* runner, size_t count) : runner_(runner), count_(count) {}

  IJobSettings* SettingsFor(size_t index) override {
    settings_ = runner_->SettingsForFile(static_cast<int>(index + 1), static_cast<int>(count_));
    return settings_ ? &*settings_ : nullptr;
  }
  void AddLog(const std::string& message) override {
    QString line = QString::fromStdString(MakeLogLine(message));
    QMetaObject::invokeMethod(
        runner_, [runner = runner_, line] { emit runner->LogLine(line); }, Qt::QueuedConnection);
  }
  void FileFailed(size_t, const std::string& message) override {
    failed_ = true;
    text_ = QString::fromStdString(DisplayErrorText(message));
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
  TDropRunner* runner_;
  size_t count_;
  std::optional<TSettingsSnapshot> settings_;  // the file in hand's
  bool failed_ = false;
  QString text_;
};

TDropRunner::TDropRunner(std::function<TSettingsSnapshot()> read_settings, QObject* parent)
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
  if (!busy_) StartNext();
}

void TDropRunner::StartNext() {
  if (waiting_.empty()) {
    busy_ = false;
    emit Progress(0, 0);
    return;
  }
  busy_ = true;
  std::vector<std::string> drop = std::move(waiting_.front());
  waiting_.pop_front();
  worker_ = std::thread([this, drop = std::move(drop), job = job_] {
    TFront front(this, drop.size());
    TBatchOptions options;  // one file at a time; an error ends the drop
    options.Job = job;
    RunBatch(drop, options, front);
    QMetaObject::invokeMethod(
        this, [this, failed = front.Failed(), text = front.Text()] { DropDone(failed, text); },
        Qt::QueuedConnection);
  });
}

std::optional<TSettingsSnapshot> TDropRunner::SettingsForFile(int number, int count) {
  {
    std::lock_guard lock(exchange_mutex_);
    if (closing_) return std::nullopt;
    answer_.reset();
  }
  QMetaObject::invokeMethod(
      this,
      [this, number, count] {
        emit Progress(number, count);
        TSettingsSnapshot settings = read_settings_();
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
