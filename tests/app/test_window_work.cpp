// SPDX-License-Identifier: MIT
// What the window shows of the work: the counts that close a drop, the preview of the last
// output (or of a log line clicked) in the handheld's screen frame, the log's paths, copy and
// save, the fit box named in the menu, and the preview's state and the window's place saved.
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QToolTip>
#include <memory>

#include "WindowTestSupport.h"
#include "app/MainUnit.h"
#include "app/PreviewPane.h"

namespace kestrune::test {

class TWorkTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<TForm1> form_;
  std::unique_ptr<QTemporaryDir> dir_;
  QStringList boxes_;

  QString Path(const QString& name) { return dir_->filePath(name); }
  std::string Raw(const QString& name) { return QFile::encodeName(Path(name)).toStdString(); }

  // A picture of `size` in the format its name says: the left half red, the right blue.
  void Picture(const QString& name, QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QPainter(&image).fillRect(0, 0, size.width() / 2, size.height(), Qt::red);
    QVERIFY(image.save(Path(name)));
  }
  void Bytes(const QString& name, const QByteArray& bytes) {
    QFile file(Path(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }
  // A 1 x 2 GIF of two frames: the job keeps the first and warns.
  void AnimatedGif(const QString& name) {
    const QByteArray frame("\x2c\0\0\0\0\x01\0\x02\0\0\x02\x02\x04\x0a\0", 15);
    Bytes(name, QByteArray("GIF89a\x01\0\x02\0\x80\0\0\0\0\0\xff\xff\xff", 19) + frame + frame +
                    QByteArray(";"));
  }

  // The log after the two start-up lines.
  QStringList Logged() { return LogMessages(form_->Memo1).mid(2); }

  // The number of the log line whose message is `message`.
  int LineOf(const QString& message) {
    const int at = LogMessages(form_->Memo1).indexOf(message);
    if (at < 0) qWarning("no log line %s", qPrintable(message));
    return at;
  }

  // Waits (processing events) until the preview has read `file`.
  bool WaitForPreview(const QString& file) {
    return QTest::qWaitFor(
        [&] { return form_->PreviewPane->File() == file && !form_->PreviewPane->Reading(); },
        10000);
  }

 private slots:
  void init() {
    dir_ = std::make_unique<QTemporaryDir>();
    FreshConfigHome();
    form_ = std::make_unique<TForm1>();
    boxes_.clear();
    form_->SetErrorBox([this](QWidget*, const QString& text) { boxes_ << text; });
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
  }
  void cleanup() {
    form_.reset();
    dir_.reset();
  }

  // A drop of real files closes with its counts; the preview then shows the drop's last
  // output, and a click on an earlier file's line shows that file's output. Hovering a line
  // shows the input's full path.
  void DropOfKnownFilesIsCountedAndPreviewed() {
    Picture(QStringLiteral("tall.jpg"), {300, 400});
    AnimatedGif(QStringLiteral("anim.gif"));
    Picture(QStringLiteral("wide.png"), {400, 300});
    Bytes(QStringLiteral("notes.txt"), "text\n");
    form_->WMDropFiles({Raw("tall.jpg"), Raw("anim.gif"), Raw("wide.png"), Raw("notes.txt")});
    QTRY_VERIFY_WITH_TIMEOUT(!form_->DropInProgress(), 20000);
    QCOMPARE(Logged(),
             (QStringList{"変換完了 (tall.jpg)", "変換完了 (anim.gif)",
                          "注意 (anim.gif) 全 2 フレームのうち最初のフレームだけを残しました "
                          "(アニメーションは失われます)",
                          "コピーのみ (wide.png)", "対象外ファイル (notes.txt)",
                          "完了: 4 個 (変換 2, コピー 1, 対象外 1, 警告 1)"}));
    QVERIFY(WaitForPreview(Path(QStringLiteral("wide_PSP.png"))));
    // No box chosen: a 16:9 frame around the 400 x 300 output, bars left and right.
    QCOMPARE(form_->PreviewPane->Screen(), QSize(534, 300));
    QCOMPARE(form_->PreviewPane->Picture(), QRect(67, 0, 400, 300));
    QCOMPARE(form_->PreviewPane->TitleText(), QStringLiteral("- プレビュー: 16:9 の画面 -"));
    QCOMPARE(form_->PreviewPane->InfoText(),
             QStringLiteral("400 x 300 ピクセル, %1 バイト")
                 .arg(QLocale(QLocale::English)
                          .toString(QFile(Path(QStringLiteral("wide_PSP.png"))).size())));

    // A click on the first line: its output, the turned photo.
    const int tall = LineOf(QStringLiteral("変換完了 (tall.jpg)"));
    const QTextBlock block = form_->Memo1->document()->findBlockByNumber(tall);
    QTextCursor cursor(block);
    const QPoint at = form_->Memo1->cursorRect(cursor).center() + QPoint(20, 0);
    QTest::mouseClick(form_->Memo1->viewport(), Qt::LeftButton, {}, at);
    QVERIFY(WaitForPreview(Path(QStringLiteral("tall_PSP.jpg"))));
    QCOMPARE(form_->PreviewPane->Screen(), QSize(534, 300));
    // Lines without an output (not handled, the counts) leave the preview as it is.
    QVERIFY(!form_->PreviewLogLine(LineOf(QStringLiteral("対象外ファイル (notes.txt)"))));
    QVERIFY(!form_->PreviewLogLine(0));

    QCOMPARE(form_->LogLinePath(tall), Path(QStringLiteral("tall.jpg")));
    QCOMPARE(form_->LogLinePath(tall + 2), Path(QStringLiteral("anim.gif")));  // its warning
    QCOMPARE(form_->LogLinePath(0), QString());
    QHelpEvent hover(QEvent::ToolTip, at, form_->Memo1->viewport()->mapToGlobal(at));
    QApplication::sendEvent(form_->Memo1->viewport(), &hover);
    QTRY_COMPARE(QToolTip::text(), Path(QStringLiteral("tall.jpg")));
    QCOMPARE(boxes_, QStringList());
  }

  // The screen a picture is shown on, where it lies there, and how large the screen is drawn:
  // the PSP's and the Vita's screens by their boxes, any other a 16:9 frame around the
  // picture; a picture is shrunk to fit, never enlarged.
  void PreviewFrames_data() {
    QTest::addColumn<QSize>("box");
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<QRect>("placed");
    QTest::addColumn<QSize>("drawn");
    QTest::newRow("PSP, exact") << QSize(480, 272) << QSize(480, 272) << QSize(480, 272)
                                << QRect(0, 0, 480, 272) << QSize(480, 272);
    QTest::newRow("PSP, 4:3 shrunk, bars left and right")
        << QSize(480, 272) << QSize(800, 600) << QSize(480, 272) << QRect(59, 0, 362, 272)
        << QSize(480, 272);
    QTest::newRow("PSP, small: not enlarged")
        << QSize(480, 272) << QSize(100, 50) << QSize(480, 272) << QRect(190, 111, 100, 50)
        << QSize(480, 272);
    QTest::newRow("Vita, drawn at half") << QSize(960, 544) << QSize(960, 400) << QSize(960, 544)
                                         << QRect(0, 72, 960, 400) << QSize(480, 272);
    QTest::newRow("none, 4:3: 16:9 around it") << QSize() << QSize(1600, 1200) << QSize(2134, 1200)
                                               << QRect(267, 0, 1600, 1200) << QSize(480, 269);
    QTest::newRow("none, panorama: bars above and below")
        << QSize() << QSize(3200, 900) << QSize(3200, 1800) << QRect(0, 450, 3200, 900)
        << QSize(480, 270);
    QTest::newRow("none, small: its frame drawn full size")
        << QSize() << QSize(40, 30) << QSize(54, 30) << QRect(7, 0, 40, 30) << QSize(480, 266);
    QTest::newRow("720p box: 16:9 of the output")
        << QSize(1280, 720) << QSize(1280, 720) << QSize(1280, 720) << QRect(0, 0, 1280, 720)
        << QSize(480, 270);
  }
  void PreviewFrames() {
    QFETCH(QSize, box);
    QFETCH(QSize, picture);
    QFETCH(QSize, screen);
    QFETCH(QRect, placed);
    QFETCH(QSize, drawn);
    const TFitBox fit{box.isValid() ? box.width() : 0, box.isValid() ? box.height() : 0};
    QCOMPARE(PreviewScreen(fit, picture), screen);
    QCOMPARE(PreviewPicture(picture, screen), placed);
    QCOMPARE(PreviewDrawn(screen), drawn);
  }

  // The written file is read back at the size it is drawn at; the PSP box gives the PSP's
  // frame; a file that cannot be read leaves the screen empty with a reason.
  void PreviewReadsTheFileScaled() {
    form_->resize(form_->StartSize());  // room for the whole 480 x 272
    form_->SetFitBox({480, 272});
    Picture(QStringLiteral("big.png"), {4000, 3000});
    TPreviewPane* pane = form_->PreviewPane;
    pane->SetBox(form_->FitBox());
    pane->ShowFile(Path(QStringLiteral("big.png")));
    QVERIFY(WaitForPreview(Path(QStringLiteral("big.png"))));
    QCOMPARE(pane->Screen(), QSize(480, 272));
    QCOMPARE(pane->Picture(), QRect(59, 0, 362, 272));
    QCOMPARE(pane->TitleText(), QStringLiteral("- プレビュー: PSP の画面 (480x272) -"));
    const qreal ratio = pane->devicePixelRatioF();
    QCOMPARE(pane->ImageSize(), QSize(qRound(362 * ratio), qRound(272 * ratio)));
    QVERIFY(pane->InfoText().startsWith(QStringLiteral("4000 x 3000 ピクセル, ")));

    Bytes(QStringLiteral("broken_PSP.jpg"), "not a picture");
    pane->ShowFile(Path(QStringLiteral("broken_PSP.jpg")));
    QVERIFY(WaitForPreview(Path(QStringLiteral("broken_PSP.jpg"))));
    QCOMPARE(pane->Screen(), QSize());
    QCOMPARE(pane->TitleText(), QStringLiteral("- プレビュー -"));
    QVERIFY(pane->ImageSize().isEmpty());
    QVERIFY2(pane->InfoText().startsWith(QStringLiteral("表示できません: ")),
             qPrintable(pane->InfoText()));
  }

  // The preview can be hidden from 表示: the client area then takes the whole width, and
  // nothing is read until it is shown again, with the last output.
  void PreviewHiddenFromTheViewMenu() {
    form_->resize(form_->StartSize());
    QVERIFY(form_->mnuPreview->isChecked());
    QTRY_VERIFY(form_->PreviewPane->isVisible());
    form_->mnuPreview->trigger();
    QVERIFY(!form_->PreviewPane->isVisible());
    QCOMPARE(form_->ClientArea->width(), form_->width());
    Picture(QStringLiteral("wide.bmp"), {40, 30});
    form_->WMDropFiles({Raw("wide.bmp")});
    QTRY_VERIFY(!form_->DropInProgress());
    QCOMPARE(form_->PreviewPane->File(), QString());
    form_->mnuPreview->trigger();
    QVERIFY(form_->PreviewPane->isVisible());
    QCOMPARE(form_->ClientArea->width(), 398);
    QVERIFY(WaitForPreview(Path(QStringLiteral("wide_PSP.bmp"))));
    QCOMPARE(form_->PreviewPane->Screen(), QSize(54, 30));
  }

  // The log can be selected and copied, and saved whole as UTF-8 text; a file that cannot be
  // written is told in the error box.
  void LogCopiedAndSaved() {
    form_->AddLog("変換完了 (写真.jpg)");
    form_->Memo1->setFocus();
    form_->Memo1->selectAll();
    QTest::keyClick(form_->Memo1, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), form_->Memo1->toPlainText());

    QString asked;
    form_->SetSaveLogDialog([&](QWidget*, const QString& title, const QString&) {
      asked = title;
      return Path(QStringLiteral("log.txt"));
    });
    form_->mnuSaveLog->trigger();
    QCOMPARE(asked, QStringLiteral("ログを保存"));
    QFile saved(Path(QStringLiteral("log.txt")));
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(saved.readAll()), form_->Memo1->toPlainText() + "\n");
    QCOMPARE(boxes_, QStringList());

    form_->SetSaveLogDialog([&](QWidget*, const QString&, const QString&) {
      return Path(QStringLiteral("no/log.txt"));
    });
    form_->mnuSaveLog->trigger();
    QCOMPARE(boxes_.size(), 1);
    QVERIFY2(boxes_[0].startsWith(Path(QStringLiteral("no/log.txt")) + ": "),
             qPrintable(boxes_[0]));
    form_->SetSaveLogDialog([](QWidget*, const QString&, const QString&) { return QString(); });
    form_->mnuSaveLog->trigger();  // cancelled: nothing
    QCOMPARE(boxes_.size(), 1);
  }

  // The オプション menu's entry names the box chosen.
  void FitMenuNamesTheBox_data() {
    QTest::addColumn<QSize>("box");
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << QSize(0, 0) << QStringLiteral("画面に合わせて縮小: しない(&Z)");
    QTest::newRow("psp") << QSize(480, 272) << QStringLiteral("画面に合わせて縮小: PSP(&Z)");
    QTest::newRow("vita") << QSize(960, 544) << QStringLiteral("画面に合わせて縮小: PS Vita(&Z)");
    QTest::newRow("other") << QSize(800, 480) << QStringLiteral("画面に合わせて縮小: 800x480(&Z)");
  }
  void FitMenuNamesTheBox() {
    QFETCH(QSize, box);
    QFETCH(QString, text);
    form_->SetFitBox({480, 272});
    form_->SetFitBox({box.width(), box.height()});
    QCOMPARE(form_->mnuFit->menuAction()->text(), text);
  }

  // With saving on, the preview's state and the window's place and size come back.
  void PreviewStateAndPlaceSaved() {
    form_->mnuSaveSettings->setChecked(true);
    form_->mnuPreview->setChecked(false);
    form_->move(40, 50);
    form_->resize(700, 480);
    QVERIFY(form_->close());
    form_ = std::make_unique<TForm1>();
    QVERIFY(!form_->mnuPreview->isChecked());
    QVERIFY(!form_->PreviewPane->isVisibleTo(form_.get()));
    QCOMPARE(form_->pos(), QPoint(40, 50));
    QCOMPARE(form_->size(), QSize(700, 480));
    // Without saving, a new window starts at its designed place with the preview.
    form_->mnuSaveSettings->setChecked(false);
    QVERIFY(form_->close());
    form_ = std::make_unique<TForm1>();
    QVERIFY(form_->mnuPreview->isChecked());
    QCOMPARE(form_->pos().y(), 268);
  }
};

}  // namespace kestrune::test

int main(int argc, char** argv) {
  return kestrune::test::RunWindowTests<kestrune::test::TWorkTest>(argc, argv);
}

#include "test_window_work.moc"
