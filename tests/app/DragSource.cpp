// SPDX-License-Identifier: MIT
// kestrune-dragsource FILE...: a small window at the top left of the screen that starts a
// drag of the files (as file URLs and their text, as a file manager offers them) when the
// mouse is pressed in it. Prints "drop result: copy" when the drop was taken as a copy
// ("drop result: none" otherwise), then stays a few seconds more: the target fetches the
// dropped data from the source after the drop. Used by the real-drop test under Xvfb, with the
// mouse driven by xdotool.
#include <QApplication>
#include <QDir>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <cstdio>

namespace {

class TDragSource : public QWidget {
 public:
  explicit TDragSource(QStringList files) : files_(std::move(files)) {
    setWindowTitle(QStringLiteral("kestrune-dragsource"));
    setGeometry(0, 0, 120, 120);
  }

 protected:
  void mousePressEvent(QMouseEvent*) override {
    auto* mime = new QMimeData;
    QList<QUrl> urls;
    QStringList lines;
    for (const QString& file : files_) {
      urls << QUrl::fromLocalFile(QDir(file).absolutePath());
      lines << urls.last().toString();
    }
    mime->setUrls(urls);
    mime->setText(lines.join(QStringLiteral("\r\n")));
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    const Qt::DropAction result = drag->exec(Qt::CopyAction);
    std::printf("drop result: %s\n", result == Qt::CopyAction ? "copy" : "none");
    std::fflush(stdout);
    QTimer::singleShot(10000, qApp, &QApplication::quit);
  }

 private:
  QStringList files_;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  TDragSource source(QApplication::arguments().mid(1));
  source.show();
  return app.exec();
}
