// SPDX-License-Identifier: MIT
// Runs the dropped files through the job, one file at a time, off the user-interface thread:
//
//   TDropRunner runner([&] { return form.ReadSettings(); });
//   connect(&runner, &TDropRunner::LogLine, ...);    // a finished line for the log pane
//   connect(&runner, &TDropRunner::Failed, ...);     // show the error box (may block)
//   runner.AddDrop({"/pics/a.bmp", "/pics/b.jpg"});
//
// Drops are handled in the order they arrive, the files of a drop in the order given. For
// every file the settings are read afresh on the user-interface thread just before the file
// starts; the job then runs on a worker thread with that snapshot and its log lines come back
// to the user-interface thread in order. An error ends its drop: the remaining files of that
// drop are skipped, Failed is emitted with the error's display text, and only when its
// handler returns (the error box closed) does the next drop start. When a drop ends, its
// outputs are flushed to disk (on the worker thread) before the next one starts.
//
// All signals are emitted on the thread the runner lives on; the worker thread touches
// nothing but its own copy of the path, the settings and the job.
#pragma once

#include <QObject>
#include <deque>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/SettingsSnapshot.h"

namespace kestrune {

using TJobFunction = std::function<void(const std::string& path, IJobSettings&, IJobLog&)>;

class TDropRunner : public QObject {
  Q_OBJECT

 public:
  explicit TDropRunner(std::function<TSettingsSnapshot()> read_settings, QObject* parent = nullptr);
  // Waits for the file in hand to finish (its output is never left half-written); the files
  // still waiting are dropped.
  ~TDropRunner() override;

  // The job run for each file; ConvertFile unless replaced (tests stand in a slow one).
  void SetJob(TJobFunction job) { job_ = std::move(job); }
  void AddDrop(std::vector<std::string> paths);
  // True from the start of a file until every waiting drop is done.
  bool Busy() const { return busy_; }

 signals:
  void LogLine(const QString& line);
  // File number (1-based) of count of the current drop starts; Progress(0, 0) when idle.
  void Progress(int number, int count);
  void Failed(const QString& text);

 private:
  void StartNext();
  void FileDone(bool failed, const QString& text);

  std::function<TSettingsSnapshot()> read_settings_;
  TJobFunction job_;
  std::deque<std::vector<std::string>> waiting_;  // front: the drop in hand
  size_t next_file_ = 0;                          // index in the front drop
  bool busy_ = false;
  std::thread worker_;
};

}  // namespace kestrune
