// SPDX-License-Identifier: MIT
// Runs each drop through the batch runner (BatchRunner.h), one file at a time, off the
// user-interface thread:
//
//   TDropRunner runner([&] { return form.ReadSettings(); });
//   connect(&runner, &TDropRunner::LogLine, ...);    // a finished line for the log pane
//   connect(&runner, &TDropRunner::Failed, ...);     // show the error box (may block)
//   runner.AddDrop({"/pics/a.bmp", "/pics/b.jpg"});
//
// Drops are handled in the order they arrive, each as one batch on a worker thread of its
// own, the files of a drop in the order given. For every file the settings are read afresh
// on the user-interface thread just before the file starts (the worker asks for them and
// waits); the job then runs on the worker thread with that snapshot and its log lines come
// back to the user-interface thread in order, each file's warnings and a failed copy's reason
// on lines of their own under its line. An error ends its drop: the failing file gets a line
// with the error and one more says how many files of the drop are left, the remaining files
// of that drop are skipped, Failed is emitted with the error's display text, and only when its
// handler returns (the error box closed) does the next drop start. When a drop ends, its
// outputs are flushed to disk (on the worker thread) before the next one starts; a flush
// that fails is the drop's error. A drop of more than one file ends with a line of counts
// (kLogSummary): what became of its files and how many warnings they had.
//
// All signals are emitted on the thread the runner lives on; the worker thread touches
// nothing but its own copy of the paths, the settings snapshots and the job.
#pragma once

#include <QObject>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "convert/BatchRunner.h"
#include "convert/Options.h"

namespace kestrune {

// The window's lines beyond the job's own (the job's are in ConvertFile.h), each followed by
// the file's name and ")" as the job's are: a warning of the file ("注意 (NAME) TEXT"), the
// reason of its failed copy ("コピー失敗の理由 (NAME) OUTPUT: REASON"), the error that stopped
// the drop ("中断 (NAME) ERROR"), then "残り N 個のファイルは処理していません".
inline constexpr const char* kLogWarning = "注意 (";
inline constexpr const char* kLogCopyReason = "コピー失敗の理由 (";
inline constexpr const char* kLogStopped = "中断 (";
inline constexpr const char* kLogLeftStart = "残り ";
inline constexpr const char* kLogLeftTail = " 個のファイルは処理していません";
// With フォルダの中も変換: a folder under a dropped one that could not be read ("注意 (PATH)
// フォルダを読めません: REASON"), and at the drop's end how many files found were skipped as
// earlier outputs ("出力名のファイル N 個は変換しませんでした").
inline constexpr const char* kLogUnreadableFolder = " フォルダを読めません: ";
inline constexpr const char* kLogSkippedStart = "出力名のファイル ";
inline constexpr const char* kLogSkippedTail = " 個は変換しませんでした";
// With 新しいものだけ変換, a drop of one file whose output is up to date (a drop of more
// counts such files in its closing line): "出力が最新のファイル 1 個は変換しませんでした".
inline constexpr const char* kLogUpToDateStart = "出力が最新のファイル ";
// And the other files found, by extension: "読まなかったファイル: .MOV 3 個、.HEIC 1 個 (.HEIC は
// オプションの「HEIC・WebP・TIFF も読む」をオンにすると読みます)".
inline constexpr const char* kLogNotReadStart = "読まなかったファイル: ";

// The counts at the end of a drop: "完了: 204 個 (変換 180, コピー 20, 対象外 4, 警告 2)"
// (JapaneseSummary, WarningTexts.h).
inline constexpr const char* kLogSummary = "完了: ";

class TDropRunner : public QObject {
  Q_OBJECT

 public:
  explicit TDropRunner(std::function<TOptionSettings()> read_settings, QObject* parent = nullptr);
  // Waits for the file in hand to finish (its output is never left half-written, and the
  // outputs of its drop reach the disk); the files still waiting are dropped.
  ~TDropRunner() override;

  // The job run for each file; ConvertFile unless replaced (tests stand in a slow one).
  void SetJob(TJobFunction job) { job_ = std::move(job); }
  void AddDrop(std::vector<std::string> paths);
  // True from the start of a file until every waiting drop is done.
  bool Busy() const { return busy_; }

 signals:
  // A finished line for the log pane. A file's lines carry its input's full path (the
  // outcome's line, its warnings, its error), and the outcome's line of a turned or copied
  // file the path of its output; other lines carry "".
  void LogLine(const QString& line, const QString& input, const QString& output);
  // File number (1-based) of count of the current drop starts, `file` its path as dropped;
  // Progress(0, 0, "") when idle.
  void Progress(int number, int count, const QString& file);
  // How many drops wait for the one in hand to end (0 when none), whenever it changes.
  void Waiting(int drops);
  void Failed(const QString& text);

 private:
  class TFront;  // the batch's front end, on the worker thread

  void StartNext();
  void DropDone(bool failed, const QString& text);
  // On the worker thread: shows file `number` of `count` as started and reads the settings on
  // the runner's thread; none once the runner is being destroyed.
  std::optional<TOptionSettings> SettingsForFile(int number, int count, const std::string& file);

  std::function<TOptionSettings()> read_settings_;
  TJobFunction job_;
  // Drops not started yet, each with the settings of the moment it starts for the folders in
  // it (read on the runner's thread, expanded on the worker).
  std::deque<std::vector<std::string>> waiting_;
  bool busy_ = false;
  std::thread worker_;  // the drop in hand
  // The worker's request for settings, answered on the runner's thread.
  std::mutex exchange_mutex_;
  std::condition_variable exchange_changed_;
  std::optional<TOptionSettings> answer_;
  bool closing_ = false;
};

}  // namespace kestrune
