// SPDX-License-Identifier: MIT
// Program start: the command line, the application object, Qt's Japanese texts, the screen
// depth for the codecs, the one window and the files given to it.
#include <signal.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/MainUnit.h"
#include "app/QtTranslation.h"
#include "app/ScreenDepth.h"
#include "platform/TemporaryNames.h"

namespace {

std::vector<std::string> Arguments(int argc, char** argv) {
  return std::vector<std::string>(argv + 1, argv + argc);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace kestrune;
  // A write past the file-size limit must fail as a write error, not end the program.
  ::signal(SIGXFSZ, SIG_IGN);
  // SIGTERM, SIGINT or SIGHUP (a logout, `kill`) in the middle of a drop removes the hidden
  // temporaries of the outputs being written, then ends the program by that signal, as
  // kestrune-cli does. Installed before Qt starts any thread and before any drop can begin;
  // whichever thread the handler runs on, it waits for a worker that is between creating a
  // temporary and registering it (or renaming it into place), and a worker creates none once
  // it has begun.
  RemoveTemporariesOnFatalSignals();
  // Help, version, a usage error and a missing display need no display: answered before Qt
  // connects to one (Qt would end the program with an abort).
  const TCommandLine early = ParseCommandLine(Arguments(argc, argv));
  switch (early.Action) {
    case TCommandAction::Help:
      std::fputs(UsageText().c_str(), stdout);
      return 0;
    case TCommandAction::Version:
      std::fputs(VersionText().c_str(), stdout);
      return 0;
    case TCommandAction::UsageError:
      std::fputs(UsageErrorText(early.Problem).c_str(), stderr);
      return 2;
    case TCommandAction::Run:
      break;
  }
  const std::string no_display =
      NoDisplayText(early, std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"),
                    std::getenv("QT_QPA_PLATFORM"));
  if (!no_display.empty()) {
    std::fputs(no_display.c_str(), stderr);
    return 1;
  }
  QApplication app(argc, argv);  // takes Qt's own options out of argv
  const TCommandLine command = ParseCommandLine(Arguments(argc, argv));
  if (command.Action == TCommandAction::UsageError) {
    std::fputs(UsageErrorText(command.Problem).c_str(), stderr);
    return 2;
  }
  QApplication::setApplicationName(QString::fromUtf8(kAppTitle));
  QApplication::setApplicationVersion(QStringLiteral(KESTRUNE_VERSION));
  QGuiApplication::setDesktopFileName(QStringLiteral(KESTRUNE_APP_ID));
  InstallQtTranslation();
  NoteScreenDepth();
  TForm1 form;
  form.show();
  if (!command.Files.empty()) form.WMDropFiles(command.Files);
  return app.exec();
}
