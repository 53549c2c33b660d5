// SPDX-License-Identifier: MIT
// The window's form: controls and their layout under the menu bar, anchoring, the radio
// buttons, the folder dialog, the start-up lines, the error box and the About box.
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDirIterator>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>

#include "WindowTestSupport.h"
#include "app/ErrorBox.h"
#include "app/FitBoxDialog.h"
#include "app/FolderDialog.h"
#include "app/MainUnit.h"
#include "app/PreviewPane.h"

namespace kestrune::test {

class TWindowTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<TForm1> form_;
  QString config_;  // this test's XDG_CONFIG_HOME

  // The checked entry of the 画面に合わせて縮小 menu, its object name.
  QString CheckedFit() {
    QStringList checked;
    for (QAction* action : form_->mnuFit->actions())
      if (action->isChecked()) checked << action->objectName();
    return checked.join(QLatin1Char(','));
  }

  // Triggers "その他..." and answers its dialog with W x H and OK, or with Cancel.
  void AnswerFitDialog(int width, int height, bool ok) {
    QString title;
    WhenModalShown([&](QWidget* dialog) {
      title = dialog->windowTitle();
      dialog->findChild<QSpinBox*>(QStringLiteral("spnFitWidth"))->setValue(width);
      dialog->findChild<QSpinBox*>(QStringLiteral("spnFitHeight"))->setValue(height);
      dialog->findChild<QDialogButtonBox*>()
          ->button(ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)
          ->click();
    });
    form_->mnuFitOther->trigger();
    QCOMPARE(title, QString::fromUtf8(kFitBoxDialogTitle));
    QVERIFY(!QApplication::activeModalWidget());
  }

  // Every setting the saved file holds, as one line to compare.
  static QString Saved(TForm1& form) {
    const TOptionValues s = form.ReadSettings().Values();
    return QStringLiteral("%1|%2|%3,%4,%5|%6%7%8%9|%10|%11")
        .arg(QString::fromLatin1(s.OutDir ? "folder" : "beside"), form.txtOutputDir->text())
        .arg(s.Name)
        .arg(s.Direction)
        .arg(s.Quality / 10)
        .arg(int(s.Lossless))
        .arg(int(s.KeepMetadata))
        .arg(int(s.AutoOrient))
        .arg(int(s.Recursive))
        .arg(QString::fromStdString(FitBoxText(s.Fit)))
        .arg(QString::fromLatin1(form.mnuSaveSettings->isChecked() ? "saving" : "not saving"));
  }
  static inline const QString kDefaults = QStringLiteral("beside||1,0,10|0000|0x0|not saving");

  // The files under this test's configuration folder, relative to it.
  QStringList ConfigFiles() {
    QStringList files;
    QDirIterator it(config_, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) files << QDir(config_).relativeFilePath(it.next());
    return files;
  }
  QString WindowConf() { return config_ + QStringLiteral("/kestrune/window.conf"); }

  // The window with the preview hidden and the client area at its designed 398 x 331.
  void ShowDesigned() {
    form_->mnuPreview->setChecked(false);
    form_->resize(398, form_->MainMenu1->height() + 331 + form_->StatusLine->height());
    QTRY_COMPARE(form_->ClientArea->size(), QSize(398, 331));
  }

  QWidget* Control(const QString& name) {
    auto* widget = form_->findChild<QWidget*>(name);
    if (!widget) qWarning("no control named %s", qPrintable(name));
    return widget;
  }

 private slots:
  void init() {
    config_ = FreshConfigHome();
    form_ = std::make_unique<TForm1>();
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
  }
  void cleanup() { form_.reset(); }

  // The client area lies under the menu bar at its designed width, grown in height so that
  // the log shows ten lines; the preview pane beside it, the status line under both. The
  // window opens at its designed place and fits a 1280 x 800 screen from there.
  void WindowCaptionSizeAndFont() {
    QCOMPARE(form_->windowTitle(), QStringLiteral("Kestrune"));
    const int menu = form_->MainMenu1->height();
    QVERIFY(menu > 0);
    QVERIFY(form_->MainMenu1->isVisible());
    QCOMPARE(form_->MainMenu1->geometry(), QRect(0, 0, form_->width(), menu));
    QCOMPARE(form_->ClientArea->pos(), QPoint(0, menu));
    // The start size fits a 1280 x 800 screen from the designed place (a frame of 40 pixels
    // and a panel allowed for); the offscreen screen is smaller and shrinks it.
    const QSize start = form_->StartSize();
    QVERIFY(213 + start.width() <= 1280 && 268 + start.height() + 40 <= 800);
    form_->resize(start);
    QTRY_COMPARE(form_->ClientArea->width(), 398);
    const QRect client = form_->ClientArea->geometry();
    QVERIFY(client.height() >= 331);
    const QRect preview = form_->PreviewPane->geometry();
    QVERIFY(form_->PreviewPane->isVisible());
    QVERIFY(preview.left() >= client.right() && preview.right() < form_->width());
    QVERIFY(preview.width() >= 480 && preview.height() >= 272);
    QCOMPARE(form_->StatusLine->geometry().bottom(), form_->height() - 1);
    QCOMPARE(form_->StatusLine->geometry().top(), client.bottom() + 1);
    form_->Memo1->setPlainText(QStringLiteral("1\n2\n3\n4\n5\n6\n7\n8\n9\n10"));
    QTRY_COMPARE(form_->Memo1->verticalScrollBar()->maximum(), 0);  // ten lines, no scrolling
    QCOMPARE(form_->pos().y(), 268);
    QVERIFY(!form_->windowIcon().isNull());
    QCOMPARE(QFontInfo(form_->Label1->font()).family(), QStringLiteral("IPAPGothic"));
    QCOMPARE(form_->font().pixelSize(), 12);
  }

  void ControlLayout_data() {
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");
    auto row = [](const char* name, const char* parent, QRect geometry, const char* text = "") {
      QTest::newRow(name) << QString::fromLatin1(parent) << geometry << QString::fromUtf8(text);
    };
    row("Panel1", "ClientArea", {4, 179, 391, 148});
    row("Panel2", "Panel1", {1, 1, 389, 17}, "- ログ -");
    row("Memo1", "Panel1", {3, 20, 384, 124});
    row("Panel3", "ClientArea", {4, 4, 391, 174});
    row("Panel4", "Panel3", {1, 1, 389, 17}, "- 全般設定 -");
    row("Label1", "Panel3", {8, 28, 36, 12}, "出力先");
    row("Panel5", "Panel3", {64, 24, 315, 73});
    row("RadioButton1", "Panel5", {4, 4, 181, 13}, "入力元と同じフォルダ");
    row("RadioButton2", "Panel5", {4, 24, 89, 13}, "出力先指定");
    row("txtOutputDir", "Panel5", {24, 40, 259, 20});
    row("Button1", "Panel5", {286, 40, 25, 21}, "...");
    row("Label3", "Panel3", {8, 100, 53, 12}, "ファイル名");
    row("cmbAddPSP", "Panel3", {68, 96, 201, 20}, "ファイル名の後ろに PSP を付与");
    row("Label2", "Panel3", {8, 124, 48, 12}, "回転方向");
    row("cmbDirection", "Panel3", {68, 120, 113, 20}, "90 度 (右回転)");
    row("Label4", "Panel3", {8, 148, 36, 12}, "圧縮Lv");
    row("cmbJpegCompLevel", "Panel3", {68, 144, 113, 20}, "100 (最高画質)");
    row("Label5", "Panel3", {184, 148, 65, 12}, "(JPEG のみ)");
  }

  void ControlLayout() {
    ShowDesigned();
    QFETCH(QString, parent);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    QWidget* control = Control(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(control);
    QCOMPARE(control->parentWidget()->objectName(), parent);
    QCOMPARE(control->geometry(), geometry);
    QString shown;
    if (auto* label = qobject_cast<QLabel*>(control)) shown = label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(control)) shown = button->text();
    if (auto* edit = qobject_cast<QLineEdit*>(control)) shown = edit->text();
    if (auto* list = qobject_cast<QComboBox*>(control)) shown = list->currentText();
    if (auto* memo = qobject_cast<QPlainTextEdit*>(control)) shown = memo->toPlainText();
    if (!qobject_cast<QPlainTextEdit*>(control)) QCOMPARE(shown, text);
  }

  void ListsAndMemo() {
    auto items = [](QComboBox* list) {
      QStringList all;
      for (int i = 0; i < list->count(); ++i) all << list->itemText(i);
      return all;
    };
    QCOMPARE(items(form_->cmbAddPSP),
             (QStringList{QStringLiteral("ファイル名の前に PSP を付与"),
                          QStringLiteral("ファイル名の後ろに PSP を付与")}));
    QCOMPARE(items(form_->cmbDirection),
             (QStringList{QStringLiteral("90 度 (右回転)"), QStringLiteral("270 度 (左回転)")}));
    QCOMPARE(items(form_->cmbJpegCompLevel),
             (QStringList{QStringLiteral("0 (低画質)"), "10", "20", "30", "40", "50", "60", "70",
                          "80", "90", QStringLiteral("100 (最高画質)")}));
    for (QComboBox* list : {form_->cmbAddPSP, form_->cmbDirection, form_->cmbJpegCompLevel})
      QVERIFY(!list->isEditable());
    QCOMPARE(form_->cmbAddPSP->currentIndex(), 1);
    QCOMPARE(form_->cmbDirection->currentIndex(), 0);
    QCOMPARE(form_->cmbJpegCompLevel->currentIndex(), 10);
    QVERIFY(form_->Memo1->isReadOnly());
    QCOMPARE(form_->Memo1->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    QCOMPARE(form_->Memo1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(form_->Memo1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  }

  void TabOrder() {
    form_->RadioButton2->click();  // the edit and the button take part only when enabled
    const QStringList expected{"Memo1",   "RadioButton1", "RadioButton2", "txtOutputDir",
                               "Button1", "cmbAddPSP",    "cmbDirection", "cmbJpegCompLevel"};
    QStringList chain;
    QWidget* widget = form_->Memo1;
    for (int i = 0; i < expected.size(); ++i, widget = widget->nextInFocusChain()) {
      while (widget->focusPolicy() == Qt::NoFocus) widget = widget->nextInFocusChain();
      chain << widget->objectName();
    }
    QCOMPARE(chain, expected);
  }

  void AnchorsFollowResize() {
    ShowDesigned();
    const QSize designed = form_->size();
    form_->resize(designed + QSize(100, 100));
    QTRY_COMPARE(form_->Panel1->geometry(), QRect(4, 179, 491, 248));
    QCOMPARE(form_->MainMenu1->width(), 498);
    QCOMPARE(form_->ClientArea->size(), QSize(498, 431));
    QCOMPARE(form_->Memo1->geometry(), QRect(3, 20, 484, 224));
    QCOMPARE(form_->Panel2->geometry(), QRect(1, 1, 489, 17));
    QCOMPARE(form_->Panel3->geometry(), QRect(4, 4, 491, 174));
    QCOMPARE(form_->Panel4->geometry(), QRect(1, 1, 489, 17));
    QCOMPARE(form_->Panel5->geometry(), QRect(64, 24, 415, 73));
    QCOMPARE(form_->txtOutputDir->geometry(), QRect(24, 40, 359, 20));
    QCOMPARE(form_->Button1->geometry(), QRect(386, 40, 25, 21));
    QCOMPARE(form_->cmbAddPSP->geometry(), QRect(68, 96, 201, 20));  // not anchored right
    form_->resize(designed);
    QTRY_COMPARE(form_->Button1->geometry(), QRect(286, 40, 25, 21));
  }

  void RadioButtonsSwitchTheFolderEdit() {
    const QColor face = form_->palette().color(QPalette::Window);
    auto state = [this] {
      return std::make_tuple(form_->txtOutputDir->isEnabled(), form_->Button1->isEnabled(),
                             form_->txtOutputDir->palette().color(QPalette::Base));
    };
    QVERIFY(form_->RadioButton1->isChecked());
    QCOMPARE(state(), std::make_tuple(false, false, face));
    QTest::mouseClick(form_->RadioButton2, Qt::LeftButton);
    QVERIFY(form_->RadioButton2->isChecked());
    QCOMPARE(state(), std::make_tuple(true, true, QColor(Qt::white)));
    QTest::keyClicks(form_->txtOutputDir, "/tmp/out");
    QTest::mouseClick(form_->RadioButton1, Qt::LeftButton);
    QCOMPARE(state(), std::make_tuple(false, false, face));
    QCOMPARE(form_->txtOutputDir->text(), QStringLiteral("/tmp/out"));
    QTest::mouseClick(form_->RadioButton2, Qt::LeftButton);
    QCOMPARE(form_->txtOutputDir->text(), QStringLiteral("/tmp/out"));
    // Arrow keys move the choice between the two and switch the edit as a click does.
    form_->RadioButton2->setFocus();
    QTest::keyClick(form_->RadioButton2, Qt::Key_Up);
    QVERIFY(form_->RadioButton1->isChecked());
    QCOMPARE(state(), std::make_tuple(false, false, face));
  }

  void FolderDialogCancelKeepsChoiceReplaces() {
    QStringList answers{QString(), QStringLiteral("/srv/出力")};
    QStringList titles, starts;
    form_->SetFolderDialog([&](QWidget*, const QString& title, const QString& start) {
      titles << title;
      starts << start;
      return answers.takeFirst();
    });
    QTest::mouseClick(form_->RadioButton2, Qt::LeftButton);
    QTest::keyClicks(form_->txtOutputDir, "typed");
    QTest::mouseClick(form_->Button1, Qt::LeftButton);  // cancelled
    QCOMPARE(form_->txtOutputDir->text(), QStringLiteral("typed"));
    QTest::mouseClick(form_->Button1, Qt::LeftButton);  // a folder chosen
    QCOMPARE(form_->txtOutputDir->text(), QStringLiteral("/srv/出力"));
    QCOMPARE(form_->ReadSettings().txtOutputDirText(), std::string("/srv/出力"));
    // Always the same title, always the desktop, whatever the edit held.
    QCOMPARE(titles, QStringList(2, QStringLiteral("出力先を指定してください")));
    QCOMPARE(starts, QStringList(2, DesktopFolder()));
  }

  void DesktopFolderFallsBackToHome() {
    QTemporaryDir home;
    const QByteArray saved_home = qgetenv("HOME"), saved_config = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toUtf8());
    QDir(home.path()).mkpath(".config");
    QFile dirs(home.path() + "/.config/user-dirs.dirs");
    QVERIFY(dirs.open(QIODevice::WriteOnly));
    dirs.write("XDG_DESKTOP_DIR=\"$HOME/デスクトップ\"\n");
    dirs.close();
    QDir(home.path()).mkdir(QStringLiteral("デスクトップ"));
    const QString desktop = DesktopFolder();
    QDir(home.path()).rmdir(QStringLiteral("デスクトップ"));
    const QString missing = DesktopFolder();
    qputenv("HOME", saved_home);
    saved_config.isNull() ? qunsetenv("XDG_CONFIG_HOME") : qputenv("XDG_CONFIG_HOME", saved_config);
    QCOMPARE(desktop, home.path() + QStringLiteral("/デスクトップ"));
    QCOMPARE(missing, home.path());
  }

  void TwoStartUpLines() {
    QCOMPARE(LogMessages(form_->Memo1),
             (QStringList{QStringLiteral("Kestrune 起動"),
                          QStringLiteral("画像ファイルをドロップして下さい")}));
    form_->AddLog("");
    QCOMPARE(LogMessages(form_->Memo1).last(), QString());
    QVERIFY(form_->Memo1->toPlainText().endsWith(QStringLiteral("  ")));
  }

  void ErrorBoxIsCriticalTitledKestrune() {
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      title = box->windowTitle();
      text = box->text();
      icon = box->icon();
      box->accept();
    });
    ShowErrorBox(form_.get(), QStringLiteral("ビットマップイメージが不正です."));
    QCOMPARE(title, QStringLiteral("Kestrune"));
    QCOMPARE(text, QStringLiteral("ビットマップイメージが不正です."));
    QCOMPARE(icon, QMessageBox::Critical);
  }

  // The menus in order, with the commands' texts; a later menu goes in before the help menu.
  // The switches of the options menu are checkable and off in every new window; in each menu
  // every entry has an access letter of its own.
  void MenusAndAddedMenu() {
    auto titles = [this] {
      QStringList all;
      for (QAction* menu : form_->MainMenu1->actions()) all << menu->text();
      return all;
    };
    QCOMPARE(titles(), (QStringList{"ファイル(&F)", "オプション(&O)", "表示(&V)", "ヘルプ(&H)"}));
    QCOMPARE(form_->mnuAddFiles->text(), QStringLiteral("ファイルを追加..."));
    QCOMPARE(form_->mnuSaveLog->text(), QStringLiteral("ログを保存(&L)..."));
    QCOMPARE(form_->mnuAddFiles->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
    QCOMPARE(form_->mnuAbout->shortcut(), QKeySequence(Qt::Key_F1));
    QStringList entries;
    for (QAction* action : form_->mnuOptions->actions()) {
      entries << action->text();
      if (action->isSeparator() || action->menu()) continue;
      QVERIFY(action->isCheckable());
      QVERIFY(!action->isChecked());
      action->trigger();
      QVERIFY(action->isChecked());
    }
    QCOMPARE(entries, (QStringList{"機種に合わせる(&D)", "無劣化で回転(&L)", "メタデータを残す(&M)",
                                   "撮影日時を残す(&T)", "HEIC・WebP・TIFF も読む(&E)",
                                   "色を sRGB に変換(&C)", "向きを自動補正(&A)",
                                   "フォルダの中も変換(&F)", "新しいものだけ変換(&U)",
                                   "画面に合わせて縮小: しない(&Z)", "", "設定を保存する(&S)"}));
    QCOMPARE(form_->mnuFit->menuAction()->text(), QStringLiteral("画面に合わせて縮小: しない(&Z)"));
    for (QMenu* menu : {form_->mnuOptions, form_->mnuFit, form_->mnuDevice}) {
      QSet<QChar> letters;
      for (QAction* action : menu->actions()) {
        if (action->isSeparator()) continue;
        const qsizetype amp = action->text().indexOf(QLatin1Char('&'));
        QVERIFY2(amp >= 0, qPrintable(action->text()));
        const QChar letter = action->text().at(amp + 1).toUpper();
        QVERIFY2(!letters.contains(letter), qPrintable(action->text()));
        letters.insert(letter);
      }
    }
    TForm1 second;  // nothing carried over from the first window
    for (QAction* action : second.mnuOptions->actions()) QVERIFY(!action->isChecked());
    QMenu* added = form_->AddMenu(QStringLiteral("ツール(&T)"));
    QVERIFY(added);
    QCOMPARE(titles(), (QStringList{"ファイル(&F)", "オプション(&O)", "表示(&V)", "ツール(&T)",
                                    "ヘルプ(&H)"}));
    QCOMPARE(form_->ClientArea->geometry().topLeft(), QPoint(0, form_->MainMenu1->height()));
  }

  // One entry of 画面に合わせて縮小 is checked at a time, しない at start; each named screen and
  // a size given through "その他..." reach the snapshot of every file started after it. Cancel
  // keeps the choice there was; a size equal to a named screen's checks that screen.
  // 機種に合わせる sets what the device needs where the user sees it (the switches, the box, the
  // quality list), drops a lossless turn, and leaves each part changeable; the device and its
  // folder layout are what a drop reads.
  void DeviceSetsItsPartsVisibly() {
    QStringList texts;
    for (QAction* action : form_->mnuDevice->actions()) texts << action->text();
    QCOMPARE(texts, (QStringList{"なし(&N)", "PSP(&P)", "PS Vita(&V)"}));
    QVERIFY(form_->mnuDeviceChoices[0]->isChecked());
    form_->Switch("lossless")->trigger();
    form_->mnuDeviceChoices[2]->trigger();
    QVERIFY(form_->mnuDeviceChoices[2]->isChecked());
    QVERIFY(form_->Switch("auto-orient")->isChecked());
    QVERIFY(form_->Switch("srgb")->isChecked());
    QVERIFY(!form_->Switch("lossless")->isChecked());
    QCOMPARE(form_->cmbJpegCompLevel->currentIndex(), 9);
    QCOMPARE(CheckedFit(), QStringLiteral("mnuFit_vita"));
    form_->Switch("auto-orient")->trigger();  // changed afterwards: stays as the user set it
    const TOptionValues values = form_->ReadSettings().Values();
    QCOMPARE(values.Device, 2);
    QCOMPARE(values.Layout, 1);  // albums
    QVERIFY(!values.AutoOrient);
    QCOMPARE(values.Fit, (TFitBox{960, 544}));
    form_->mnuDeviceChoices[0]->trigger();  // なし: the parts stay
    QCOMPARE(form_->ReadSettings().Values().Fit, (TFitBox{960, 544}));
  }

  void FitMenuFeedsTheSnapshot() {
    QStringList texts;
    for (QAction* action : form_->mnuFit->actions()) texts << action->text();
    QCOMPARE(texts, (QStringList{"しない(&N)", "&PSP (480x272)", "PS &Vita (960x544)",
                                 "&720p (1280x720)", "&1080p (1920x1080)", "その他(&O)..."}));
    QCOMPARE(CheckedFit(), QStringLiteral("mnuFitNone"));
    TRecordingJob job;
    form_->SetJob([&job](const std::string& path, IJobSettings& settings, IJobLog& log) {
      job(path, settings, log);
    });
    std::vector<TFitBox> expected;
    auto drop = [&](TFitBox box) {
      form_->WMDropFiles({"/in/" + std::to_string(expected.size()) + ".jpg"});
      QTRY_VERIFY(!form_->DropInProgress());
      expected.push_back(box);
    };
    drop({});
    for (size_t i = 0; i < NamedFitBoxes().size(); ++i) {
      form_->mnuFitNamed[i]->trigger();
      QCOMPARE(CheckedFit(), form_->mnuFitNamed[i]->objectName());
      drop(NamedFitBoxes()[i].Box);
    }
    AnswerFitDialog(800, 480, true);
    QCOMPARE(CheckedFit(), QStringLiteral("mnuFitOther"));
    QCOMPARE(form_->mnuFitOther->text(), QStringLiteral("その他 (800x480)(&O)..."));
    drop({800, 480});
    AnswerFitDialog(100, 100, false);  // cancelled: still 800 x 480
    QCOMPARE(CheckedFit(), QStringLiteral("mnuFitOther"));
    drop({800, 480});
    form_->mnuFitNamed[0]->trigger();
    QCOMPARE(form_->mnuFitOther->text(), QStringLiteral("その他(&O)..."));
    AnswerFitDialog(1, 1, false);  // cancelled: PSP checked again, not その他
    QCOMPARE(CheckedFit(), QStringLiteral("mnuFit_psp"));
    AnswerFitDialog(960, 544, true);  // the size of a named screen
    QCOMPARE(CheckedFit(), QStringLiteral("mnuFit_vita"));
    QCOMPARE(form_->mnuFitOther->text(), QStringLiteral("その他(&O)..."));
    form_->mnuFitNone->trigger();
    drop({});
    const auto calls = job.Calls();
    QCOMPARE(calls.size(), expected.size());
    for (size_t i = 0; i < calls.size(); ++i) QCOMPARE(calls[i].Settings.Fit, expected[i]);
  }

  // Choosing a box unchecks lossless turns; checking lossless turns sets fitting back to none.
  void LosslessAndFitExcludeEachOther() {
    form_->Switch("lossless")->trigger();
    form_->mnuFitNamed[1]->trigger();
    QVERIFY(!form_->Switch("lossless")->isChecked());
    QCOMPARE(CheckedFit(), QStringLiteral("mnuFit_vita"));
    form_->Switch("lossless")->trigger();
    QCOMPARE(CheckedFit(), QStringLiteral("mnuFitNone"));
    QCOMPARE(form_->ReadSettings().Values().Fit, TFitBox{});
    AnswerFitDialog(300, 200, false);  // cancelled: lossless stays
    QVERIFY(form_->Switch("lossless")->isChecked());
    AnswerFitDialog(300, 200, true);
    QVERIFY(!form_->Switch("lossless")->isChecked());
    QCOMPARE(form_->ReadSettings().Values().Fit, (TFitBox{300, 200}));
    form_->mnuFitNone->trigger();  // none does not bring lossless back
    QVERIFY(!form_->Switch("lossless")->isChecked());
  }

  // With 設定を保存する on, closing writes every setting and switch, whole, and the next window
  // starts with them; each round sets everything away from the one before.
  void SavedOnCloseRestoredAtStart() {
    struct TRound {
      bool folder;
      QString text;
      int name, direction, quality;
      bool lossless, metadata, orient, recursive;
      TFitBox fit;
      QString saved;
    };
    const TRound rounds[] = {
        {true,
         QStringLiteral("/srv/写真 a\\b\\n=x"),
         0,
         1,
         3,
         true,
         true,
         true,
         true,
         {},
         QStringLiteral("folder|/srv/写真 a\\b\\n=x|0,1,3|1111|0x0|saving")},
        {false,
         QStringLiteral(" "),
         1,
         0,
         0,
         false,
         false,
         false,
         false,
         {800, 480},
         QStringLiteral("beside| |1,0,0|0000|800x480|saving")},
        {true,
         QString(),
         1,
         1,
         10,
         false,
         true,
         false,
         true,
         {480, 272},
         QStringLiteral("folder||1,1,10|0101|480x272|saving")},
    };
    for (const TRound& round : rounds) {
      if (!form_->mnuSaveSettings->isChecked()) form_->mnuSaveSettings->trigger();
      (round.folder ? form_->RadioButton2 : form_->RadioButton1)->click();
      form_->txtOutputDir->setText(round.text);
      form_->cmbAddPSP->setCurrentIndex(round.name);
      form_->cmbDirection->setCurrentIndex(round.direction);
      form_->cmbJpegCompLevel->setCurrentIndex(round.quality);
      form_->Switch("lossless")->setChecked(round.lossless);
      form_->Switch("keep-metadata")->setChecked(round.metadata);
      form_->Switch("auto-orient")->setChecked(round.orient);
      form_->Switch("recursive")->setChecked(round.recursive);
      if (round.fit.On()) form_->SetFitBox(round.fit);
      QCOMPARE(Saved(*form_), round.saved);
      // Written when the window closes, not before.
      if (&round == rounds) QVERIFY(!QFile::exists(WindowConf()));
      QVERIFY(form_->close());
      QCOMPARE(ConfigFiles(), QStringList{"kestrune/window.conf"});  // no temporary left
      form_ = std::make_unique<TForm1>();
      QCOMPARE(Saved(*form_), round.saved);
      QCOMPARE(form_->txtOutputDir->isEnabled(), round.folder);
    }
    QCOMPARE(CheckedFit(), QStringLiteral("mnuFit_psp"));
  }

  // With saving off nothing is written anywhere; turning it off removes the saved file at once,
  // and a file that cannot be written leaves the window to close all the same.
  void NothingSavedWhileOff() {
    form_->RadioButton2->click();
    form_->Switch("keep-metadata")->trigger();
    form_->mnuFitNamed[2]->trigger();
    QVERIFY(form_->close());
    QCOMPARE(ConfigFiles(), QStringList());
    form_ = std::make_unique<TForm1>();
    QCOMPARE(Saved(*form_), kDefaults);

    form_->mnuSaveSettings->trigger();
    form_->Switch("keep-metadata")->trigger();
    QVERIFY(form_->close());
    form_ = std::make_unique<TForm1>();
    QVERIFY(form_->Switch("keep-metadata")->isChecked());
    form_->mnuSaveSettings->trigger();  // off
    QCOMPARE(ConfigFiles(), QStringList());
    QVERIFY(form_->close());
    QCOMPARE(ConfigFiles(), QStringList());
    form_ = std::make_unique<TForm1>();
    QCOMPARE(Saved(*form_), kDefaults);

    // The folder of the file is a file: nothing can be written there.
    QVERIFY(QDir(config_).rmdir(QStringLiteral("kestrune")));
    QFile blocker(config_ + QStringLiteral("/kestrune"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    form_->show();
    form_->mnuSaveSettings->trigger();
    QVERIFY(form_->close());
    QVERIFY(!form_->isVisible());
    QCOMPARE(ConfigFiles(), QStringList{"kestrune"});
  }

  // A damaged or hostile file never misconfigures the window: a value that is out of range or
  // unknown leaves its setting at the default, the valid ones beside it are taken, and a file
  // that does not say saving is on is not taken at all.
  void DamagedSavedFileIgnored_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("saved");
    const QString on = QStringLiteral("beside||1,0,10|0000|0x0|saving");
    QTest::newRow("out of range and unknown values")
        << QByteArray(
               "save-settings=on\noutput=elsewhere\nname=2\ndirection=-1\nquality=11\n"
               "lossless=yes\nkeep-metadata=1\nauto-orient=\nrecursive=ON\nfit=0x10\n")
        << on;
    QTest::newRow("numbers that are not numbers, fits that are not boxes")
        << QByteArray(
               "save-settings=on\nname=1e0\ndirection=1.0\nquality=0x3\nfit=65536x1\n"
               "fit=vita\nfit=huge\n")
        << on;
    QTest::newRow("valid values beside bad ones are taken")
        << QByteArray(
               "garbage line\n\xff\xfe\x01\nsave-settings=on\r\nquality=5\r\n"
               "output=folder\nfit=1080P\nunknown=1\n=x\n")
        << QStringLiteral("folder||1,0,5|0000|1920x1080|saving");
    QTest::newRow("saving not on: the file is not taken")
        << QByteArray("save-settings=off\nquality=5\nlossless=on\n") << kDefaults;
    QTest::newRow("binary") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) << kDefaults;
    QTest::newRow("larger than 64 KiB")
        << QByteArray("save-settings=on\nquality=5\n") + QByteArray(64 * 1024, '#') << kDefaults;
    QTest::newRow("a folder in its place") << QByteArray() << kDefaults;
  }
  void DamagedSavedFileIgnored() {
    QFETCH(QByteArray, file);
    QFETCH(QString, saved);
    QVERIFY(QDir().mkpath(config_ + QStringLiteral("/kestrune")));
    if (file.isEmpty()) {
      QVERIFY(QDir().mkdir(WindowConf()));
    } else {
      QFile conf(WindowConf());
      QVERIFY(conf.open(QIODevice::WriteOnly));
      conf.write(file);
    }
    form_ = std::make_unique<TForm1>();
    QCOMPARE(Saved(*form_), saved);
    QVERIFY(!form_->Switch("lossless")->isChecked() || !form_->FitBox().On());
  }

  // The saved file names its options as kestrune-cli does, with its values: a file of the
  // earlier form (indexes, output and output-folder) is read once, restores every setting, and
  // is written at once in the new form, whose reading gives the same settings.
  void EarlierFormIsReadOnceAndWrittenAnew() {
    QVERIFY(QDir().mkpath(config_ + QStringLiteral("/kestrune")));
    {
      QFile conf(WindowConf());
      QVERIFY(conf.open(QIODevice::WriteOnly));
      conf.write(
          "# Kestrune: the window's settings, written when it closes\nsave-settings=on\n"
          "output=folder\noutput-folder=/srv/写真\nname=0\ndirection=1\nquality=7\n"
          "lossless=off\nkeep-metadata=on\nauto-orient=on\nrecursive=off\nfit=psp\n");
    }
    const QString expected = QStringLiteral("folder|/srv/写真|0,1,7|0110|480x272|saving");
    form_ = std::make_unique<TForm1>();
    QCOMPARE(Saved(*form_), expected);
    QFile conf(WindowConf());
    QVERIFY(conf.open(QIODevice::ReadOnly));
    const QString written = QString::fromUtf8(conf.readAll());
    QVERIFY2(QRegularExpression(
                 QRegularExpression::anchoredPattern(QStringLiteral(
                     "# Kestrune: the window's settings, written when it closes\n"
                     "save-settings=on\ndevice=none\nout-dir=/srv/写真\nname=prefix\n"
                     "direction=ccw\nquality=70\nlossless=off\nkeep-metadata=on\nkeep-date=off\n"
                     "other-formats=off\nsrgb=off\n"
                     "auto-orient=on\nfit=psp\nrecursive=off\nlayout=mirror\nupdate=off\n"
                     "preview=on\ngeometry=-?\\d+,-?\\d+,\\d+,\\d+\n")))
                 .match(written)
                 .hasMatch(),
             qPrintable(written));
    form_ = std::make_unique<TForm1>();
    QCOMPARE(Saved(*form_), expected);
    // Beside the input, the folder box's text is kept under a key of the window's own.
    form_->RadioButton1->click();
    QVERIFY(form_->close());
    form_ = std::make_unique<TForm1>();
    QCOMPARE(Saved(*form_), QStringLiteral("beside|/srv/写真|0,1,7|0110|480x272|saving"));
  }

  // F1, wherever the focus is, shows the About box with the version kestrune --version prints.
  void F1ShowsTheAboutBoxWithTheVersion() {
    QString title, text;
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      title = box->windowTitle();
      text = box->text();
      QTest::keyClick(box, Qt::Key_Return);
    });
    form_->activateWindow();
    form_->cmbDirection->setFocus();
    QTest::keyClick(form_->cmbDirection, Qt::Key_F1);
    QCOMPARE(title, QStringLiteral("Kestrune について"));
    QVERIFY2(text.contains(QStringLiteral("Kestrune " KESTRUNE_VERSION)), qPrintable(text));
    QVERIFY(!QApplication::activeModalWidget());
  }

  // Ctrl+Q closes the window.
  void CtrlQCloses() {
    form_->activateWindow();
    QTest::keyClick(form_->Memo1, Qt::Key_Q, Qt::ControlModifier);
    QVERIFY(!form_->isVisible());
  }
};

}  // namespace kestrune::test

int main(int argc, char** argv) {
  return kestrune::test::RunWindowTests<kestrune::test::TWindowTest>(argc, argv);
}

#include "test_window.moc"
