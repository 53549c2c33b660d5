// SPDX-License-Identifier: MIT
// Helpers of the window tests: the offscreen start, drops sent as a real X11 drop arrives,
// the log pane's messages, and a job stand-in that records what it was given.
#pragma once

#include <QApplication>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPoint>
#include <QStringList>
#include <QTest>
#include <QWidget>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "convert/JobInterfaces.h"
#include "convert/Options.h"

namespace kestrune::test {

// Points XDG_CONFIG_HOME at a new empty folder (the one before removed) and returns it, so
// that a window never reads or writes the user's own saved settings. Each suite's init()
// calls it: every test has its own.
QString FreshConfigHome();

// Runs a QTest object on the offscreen platform with Qt's own dialogs.
template <typename TTest>
int RunWindowTests(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QT_QPA_PLATFORMTHEME", "");
  FreshConfigHome();
  QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
  QApplication app(argc, argv);
  TTest tests;
  return QTest::qExec(&tests, argc, argv);
}

// Drops the paths (raw file-system bytes) on the window at `at` (window coordinates): enter,
// move and drop sent to its QWindow, with the URLs and their text as an X11 drop carries them.
// Returns whether the drop was accepted.
bool DropOn(QWidget* window, const std::vector<std::string>& paths, QPoint at);

// The messages of the log pane, time stamps removed; fails the test on a line whose stamp is
// not "yyyy-mm-dd hh:nn:ss" followed by two spaces.
QStringList LogMessages(const QPlainTextEdit* memo);

// Calls `act` with the modal dialog once one is shown (checking every 20 ms, up to 10 s), so
// that a test can drive a dialog that a call it makes next will open and wait on.
void WhenModalShown(std::function<void(QWidget* dialog)> act);

// A job stand-in: records each path with the settings the job reads (as option values, the
// quality as the list's index x 10) and logs it as turned. A file whose
// name starts with "slow" waits until Release(); one whose name starts with "bad" throws.
class TRecordingJob {
 public:
  struct TCall {
    std::string Path;
    TOptionValues Settings;
  };
  void operator()(const std::string& path, IJobSettings& settings, IJobLog& log);
  void Release();
  std::vector<TCall> Calls();
  // Waits (processing events) until a "slow" file has started.
  bool WaitUntilSlowStarted();

 private:
  std::mutex mutex_;
  std::condition_variable released_;
  bool release_ = false;
  bool slow_started_ = false;
  std::vector<TCall> calls_;
};

}  // namespace kestrune::test
