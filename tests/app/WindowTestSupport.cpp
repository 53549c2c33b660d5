// SPDX-License-Identifier: MIT
#include "WindowTestSupport.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWindow>
#include <memory>
#include <stdexcept>

namespace kestrune::test {

// The static keeps the previous folder alive until the next call. Replacing it destroys the old
// QTemporaryDir, which removes that folder. qFatal ends the whole run when no folder can be made.
QString FreshConfigHome() {
  static std::unique_ptr<QTemporaryDir> home;
  home = std::make_unique<QTemporaryDir>();
  if (!home->isValid()) qFatal("cannot make a temporary configuration folder");
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(home->path()));
  return home->path();
}

bool DropOn(QWidget* window, const std::vector<std::string>& paths, QPoint at) {
  QList<QUrl> urls;
  QStringList lines;
  for (const std::string& path : paths) {
    // Percent-encoding every byte beyond plain ASCII keeps non-UTF-8 names intact.
    QUrl url =
        QUrl::fromEncoded("file://" + QByteArray::fromStdString(path).toPercentEncoding("/"));
    urls << url;
    lines << url.toString(QUrl::FullyEncoded);
  }
  QMimeData mime;
  mime.setUrls(urls);
  mime.setText(lines.join(QStringLiteral("\r\n")));
  // The events go to the widget's QWindow rather than to the widget itself, as the platform
  // delivers them. Each event is sent synchronously, so its acceptance can be read as soon as
  // sendEvent returns.
  QWindow* handle = window->windowHandle();
  const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
  QDragEnterEvent enter(at, actions, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(handle, &enter);
  QDragMoveEvent move(at, actions, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(handle, &move);
  // A window that refuses the move gets no drop event at all.
  if (!move.isAccepted()) return false;
  QDropEvent drop(at, actions, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(handle, &drop);
  return drop.isAccepted();
}

// A stamp is 19 characters followed by two spaces, so mid(21) keeps only the message. The first
// line without a stamp marks the test failed, and the caller gets an empty list.
QStringList LogMessages(const QPlainTextEdit* memo) {
  static const QRegularExpression stamp(
      QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}  "));
  QStringList messages;
  for (const QString& line : memo->toPlainText().split(QLatin1Char('\n'))) {
    if (!stamp.match(line).hasMatch()) {
      QTest::qFail(qPrintable("log line without its time stamp: " + line), __FILE__, __LINE__);
      return {};
    }
    messages << line.mid(21);
  }
  return messages;
}

// The timer is owned by qApp, so it outlives the caller. `tries` is shared so that the count
// survives between ticks of the copied lambda. After 500 ticks of 20 ms it stops without calling
// `act`. `act` runs inside the timer's callback, which fires within the dialog's own event loop.
void WhenModalShown(std::function<void(QWidget* dialog)> act) {
  auto* timer = new QTimer(qApp);
  auto tries = std::make_shared<int>(0);
  QObject::connect(timer, &QTimer::timeout, [timer, tries, act = std::move(act)] {
    QWidget* dialog = QApplication::activeModalWidget();
    if (!dialog && ++*tries < 500) return;
    timer->deleteLater();
    timer->stop();
    if (dialog) act(dialog);
  });
  timer->start(20);
}

// The call is recorded before any wait or throw, so Calls() lists slow and failing files too. The
// quality is the list index times 10 (index 7 gives 70). With no '/' in the path, rfind gives
// npos, and npos + 1 is 0, so the whole path is the name. A "slow" file waits while holding the
// lock inside the condition variable, which releases it during the wait.
void TRecordingJob::operator()(const std::string& path, IJobSettings& settings, IJobLog& log) {
  TOptionValues seen = settings.Options();
  if (!settings.RadioButton1Checked()) seen.OutDir = settings.txtOutputDirText();
  seen.Name = settings.cmbAddPSPIndex();
  seen.Direction = settings.cmbDirectionIndex();
  seen.Quality = settings.cmbJpegCompLevelIndex() * 10;
  const std::string name = path.substr(path.rfind('/') + 1);
  {
    std::unique_lock lock(mutex_);
    calls_.push_back({path, seen});
    if (name.rfind("slow", 0) == 0) {
      slow_started_ = true;
      released_.wait(lock, [this] { return release_; });
    }
  }
  if (name.rfind("bad", 0) == 0) throw std::runtime_error("cannot read " + name);
  log.Logged(TOutcome::Turned, name);
}

// Once set, `release_` stays true: slow files started later do not wait at all.
void TRecordingJob::Release() {
  std::lock_guard lock(mutex_);
  release_ = true;
  released_.notify_all();
}

// Returns a copy taken under the lock, so the test can read it while job threads are still
// appending.
std::vector<TRecordingJob::TCall> TRecordingJob::Calls() {
  std::lock_guard lock(mutex_);
  return calls_;
}

// Polls 500 times at 10 ms, about 5 s in all. The lock is dropped before each qWait so that the
// job thread can set the flag while events are processed.
bool TRecordingJob::WaitUntilSlowStarted() {
  for (int i = 0; i < 500; ++i) {
    {
      std::lock_guard lock(mutex_);
      if (slow_started_) return true;
    }
    QTest::qWait(10);
  }
  return false;
}

}  // namespace kestrune::test
