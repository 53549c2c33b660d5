// Program start: the application object, the screen depth for the codecs, the one window.
#include <signal.h>

#include <QApplication>

#include "app/MainUnit.h"
#include "app/ScreenDepth.h"

int main(int argc, char** argv) {
  // A write past the file-size limit must fail as a write error, not end the program.
  ::signal(SIGXFSZ, SIG_IGN);
  QApplication app(argc, argv);
  QApplication::setApplicationName(QString::fromUtf8(kestrune::kAppTitle));
  QGuiApplication::setDesktopFileName(QStringLiteral("kestrune"));
  kestrune::NoteScreenDepth();
  kestrune::TForm1 form;
  form.show();
  return app.exec();
}
