// SPDX-License-Identifier: MIT
// The window's form: controls and their layout under the menu bar, anchoring, the radio
// buttons, the folder dialog, the start-up lines, the error box and the About box.
#include <QComboBox>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>

#include "WindowTestSupport.h"
#include "app/ErrorBox.h"
#include "app/FolderDialog.h"
#include "app/MainUnit.h"

namespace kestrune::test {

class TWindowTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<TForm1> form_;

  QWidget* Control(const QString& name) {
    auto* widget = form_->findChild<QWidget*>(name);
    if (!widget) qWarning("no control named %s", qPrintable(name));
    return widget;
  }

 private slots:
  void init() {
    form_ = std::make_unique<TForm1>();
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
  }
  void cleanup() { form_.reset(); }

  // The designed client area lies under the menu bar, which the window grows by.
  void WindowCaptionSizeAndFont() {
    QCOMPARE(form_->windowTitle(), QStringLiteral("Kestrune"));
    const int menu = form_->MainMenu1->height();
    QVERIFY(menu > 0);
    QVERIFY(form_->MainMenu1->isVisible());
    QCOMPARE(form_->MainMenu1->geometry(), QRect(0, 0, 398, menu));
    QCOMPARE(form_->ClientArea->geometry(), QRect(0, menu, 398, 331));
    QCOMPARE(form_->size(), QSize(398, 331 + menu));
    QCOMPARE(form_->pos(), QPoint(213, 268));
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
    QCOMPARE(form_->ReadSettings().OutputDir, std::string("/srv/出力"));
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
  // The three switches of the options menu are checkable and off in every new window.
  void MenusAndAddedMenu() {
    auto titles = [this] {
      QStringList all;
      for (QAction* menu : form_->MainMenu1->actions()) all << menu->text();
      return all;
    };
    QCOMPARE(titles(), (QStringList{"ファイル(&F)", "オプション(&O)", "ヘルプ(&H)"}));
    QCOMPARE(form_->mnuAddFiles->text(), QStringLiteral("ファイルを追加..."));
    QCOMPARE(form_->mnuAddFiles->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
    QCOMPARE(form_->mnuAbout->shortcut(), QKeySequence(Qt::Key_F1));
    QStringList switches;
    for (QAction* action : form_->mnuOptions->actions()) {
      QVERIFY(action->isCheckable());
      QVERIFY(!action->isChecked());
      switches << action->text();
      action->trigger();
      QVERIFY(action->isChecked());
    }
    QCOMPARE(switches, (QStringList{"無劣化で回転(&L)", "メタデータを残す(&M)",
                                    "向きを自動補正(&A)", "フォルダの中も変換(&F)"}));
    TForm1 second;  // nothing carried over from the first window
    for (QAction* action : second.mnuOptions->actions()) QVERIFY(!action->isChecked());
    QMenu* added = form_->AddMenu(QStringLiteral("表示(&V)"));
    QVERIFY(added);
    QCOMPARE(titles(), (QStringList{"ファイル(&F)", "オプション(&O)", "表示(&V)", "ヘルプ(&H)"}));
    QCOMPARE(form_->ClientArea->geometry().topLeft(), QPoint(0, form_->MainMenu1->height()));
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
