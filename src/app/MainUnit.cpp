// SPDX-License-Identifier: MIT
#include "app/MainUnit.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTextBlock>
#include <QToolTip>
#include <cstdio>

#include "app/AboutBox.h"
#include "app/AddFilesDialog.h"
#include "app/Anchors.h"
#include "app/DropPaths.h"
#include "app/ErrorBox.h"
#include "app/FitBoxDialog.h"
#include "app/FolderDialog.h"
#include "app/PreviewPane.h"
#include "app/ScreenPlacement.h"
#include "app/WindowPreferences.h"
#include "app/WindowSettings.h"
#include "convert/ActivityLog.h"

// The window icon lives in the library's resources, which a static library must register.
static void InitKestruneResources() {
  // Q_INIT_RESOURCE must be used outside any namespace, hence this wrapper at global scope.
  // BuildControls calls it before loading the icon files from :/kestrune.
  Q_INIT_RESOURCE(kestrune);
}

namespace kestrune {

namespace {

// Sets the object name and an absolute geometry in the parent's pixels. It returns the control
// with its own type, so callers can keep configuring it.
template <typename T>
T* Place(T* control, const char* name, int left, int top, int width, int height) {
  control->setObjectName(QString::fromLatin1(name));
  control->setGeometry(left, top, width, height);
  return control;
}

// A panel with the raised one-pixel bevel of the designer's panels.
QFrame* MakePanel(QWidget* parent, const char* name, int left, int top, int width, int height) {
  auto* panel = Place(new QFrame(parent), name, left, top, width, height);
  panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
  panel->setLineWidth(1);
  return panel;
}

// A raised panel whose caption is centred in it (the title bars of the two groups).
QLabel* MakeTitlePanel(QWidget* parent, const char* name, const QString& caption, int left, int top,
                       int width, int height) {
  auto* panel = Place(new QLabel(caption, parent), name, left, top, width, height);
  panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
  panel->setLineWidth(1);
  panel->setAlignment(Qt::AlignCenter);
  return panel;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, int left, int top,
                  int width, int height) {
  return Place(new QLabel(text, parent), name, left, top, width, height);
}

// A pick-only drop-down list.
QComboBox* MakeList(QWidget* parent, const char* name, const QStringList& items, int selected,
                    int left, int top, int width, int height) {
  auto* list = Place(new QComboBox(parent), name, left, top, width, height);
  list->setEditable(false);
  list->addItems(items);
  list->setCurrentIndex(selected);
  return list;
}

// A menu command with its shortcut, which works wherever the focus is in the window.
QAction* AddCommand(QMenu* menu, const char* name, const QString& text, const QKeySequence& keys) {
  QAction* action = menu->addAction(text);
  action->setObjectName(QString::fromLatin1(name));
  action->setShortcut(keys);
  return action;
}

// A checkable menu entry, off.
QAction* AddSwitch(QMenu* menu, const char* name, const QString& text) {
  QAction* action = menu->addAction(text);
  action->setObjectName(QString::fromLatin1(name));
  action->setCheckable(true);
  action->setChecked(false);
  return action;
}

// An option's name in words, each capitalised: "keep-metadata" -> "KeepMetadata".
QByteArray WordsOf(const char* name) {
  QByteArray words;
  bool capital = true;
  for (const char* c = name; *c; ++c) {
    if (*c == '-') {
      capital = true;
      continue;
    }
    words += capital && *c >= 'a' && *c <= 'z' ? static_cast<char>(*c - 'a' + 'A') : *c;
    capital = false;
  }
  return words;
}

// What a log line is about: the input's full path and the output shown in the preview.
class TLineFiles : public QTextBlockUserData {
 public:
  // Owned by the text block it is attached to, because QTextBlock::setUserData hands ownership to
  // the document. AppendLogLine creates it with new and keeps no pointer to it.
  TLineFiles(QString input, QString output) : Input(std::move(input)), Output(std::move(output)) {}
  QString Input, Output;
};

// Gives null for an invalid block, such as one past the text, and for a line added without files.
// The cast holds because AppendLogLine attaches nothing but TLineFiles.
const TLineFiles* FilesOf(const QTextBlock& block) {
  return block.isValid() ? static_cast<const TLineFiles*>(block.userData()) : nullptr;
}

// The number of text lines the log shows when the window opens. StartSize grows the designed
// 124-pixel log until it fits them.
constexpr int kLogLinesAtStart = 10;
// The narrowest preview pane worth showing.
constexpr int kSmallestPreview = 160;

}  // namespace

// Off shows しない. A box equal to a named one shows that entry's menu text with its last
// space-separated part and its ampersand removed, so "PS &Vita (SIZE)" gives "PS Vita". Any other
// box shows its size text.
QString FitMenuText(TFitBox box) {
  QString chosen = QStringLiteral("しない");
  if (box.On()) chosen = QString::fromStdString(FitBoxText(box));
  for (const TNamedFitBox& named : NamedFitBoxes())
    if (box.On() && named.Box == box)
      chosen = FitBoxMenuText(named).section(QLatin1Char(' '), 0, -2).remove(QLatin1Char('&'));
  return QStringLiteral("画面に合わせて縮小: %1(&Z)").arg(chosen);
}

// A name not in kShown is shown as it stands, with no access letter.
QString FitBoxMenuText(const TNamedFitBox& named) {
  // The screens' own names, each with its access letter.
  static const std::pair<const char*, const char*> kShown[] = {
      {"psp", "&PSP"}, {"vita", "PS &Vita"}, {"720p", "&720p"}, {"1080p", "&1080p"}};
  QString shown = QString::fromLatin1(named.Name);
  for (const auto& [name, text] : kShown)
    if (shown == QLatin1String(name)) shown = QString::fromLatin1(text);
  return QStringLiteral("%1 (%2)").arg(shown, QString::fromStdString(FitBoxText(named.Box)));
}

// Carries the custom size in the entry's own text. SetFitBox puts kFitOtherText back when another
// entry is chosen.
QString FitOtherMenuText(TFitBox box) {
  return QStringLiteral("その他 (%1)(&O)...").arg(QString::fromStdString(FitBoxText(box)));
}

// The dialogs and the error box are held as members, so every call below goes through whatever
// function is stored there. The runner is a child of the window and reads settings through
// ReadSettings. LoadPreferences comes last, so saved values override the defaults that FormCreate
// sets.
TForm1::TForm1(QWidget* parent)
    : QWidget(parent),
      folder_dialog_(ShowFolderDialog),
      error_box_(ShowErrorBox),
      add_files_dialog_(ShowAddFilesDialog),
      save_log_dialog_([](QWidget* parent, const QString& title, const QString& start) {
        return QFileDialog::getSaveFileName(parent, title, start,
                                            QStringLiteral("テキスト (*.txt);;すべて (*)"));
      }),
      runner_(new TDropRunner([this] { return ReadSettings(); }, this)),
      preferences_path_(PreferencesFilePath()) {
  BuildControls();
  PlaceOnScreen();
  connect(runner_, &TDropRunner::LogLine, this, &TForm1::AppendLogLine);
  connect(runner_, &TDropRunner::Progress, this, &TForm1::ShowProgress);
  connect(runner_, &TDropRunner::Waiting, this, &TForm1::ShowWaiting);
  // The handler blocks in the modal box, and the runner starts the next drop only after it
  // returns.
  connect(runner_, &TDropRunner::Failed, this,
          [this](const QString& text) { error_box_(this, text); });
  FormCreate();
  LoadPreferences();
}

// Without this line the child runner would be deleted only by QObject's destructor. By then this
// class's members, such as mnuSwitches that ReadSettings reads, are already gone.
TForm1::~TForm1() {
  // The file in hand finishes before the controls it was started from go away.
  delete runner_;
}

// Every control is placed at absolute pixels in the designed 398 x 331 client area before the
// window is resized. The anchors set below are recorded at that designed size.
void TForm1::BuildControls() {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QString::fromUtf8(kAppTitle));
  InitKestruneResources();
  QIcon icon;
  // Each file is registered for its own pixel size, so QIcon can choose the nearest one.
  for (int size : {32, 64, 128, 256})
    icon.addFile(QStringLiteral(":/kestrune/kestrune-%1.png").arg(size), QSize(size, size));
  setWindowIcon(icon);
  QFont japanese;
  // A pixel size, not a point size, keeps the text at the height that the fixed pixel geometry
  // below assumes.
  japanese.setFamilies({QStringLiteral("IPAPGothic"), QStringLiteral("Noto Sans CJK JP")});
  japanese.setPixelSize(12);
  setFont(japanese);
  setAttribute(Qt::WA_WindowPropagation);  // the menus and dialogs get the same font

  // The menu bar on top; the designed 398 x 331 client area below it, at which size the
  // controls are anchored; the window then opens at its start size (StartSize).
  BuildMenus();
  const int menu_height = MainMenu1->sizeHint().height();
  // This is only the start position; PlaceOnScreen may pull the window back onto the screen.
  move(213, 268);
  MainMenu1->setGeometry(0, 0, 398, menu_height);
  ClientArea = Place(new QWidget(this), "ClientArea", 0, menu_height, 398, 331);

  // The log group.
  Panel1 = MakePanel(ClientArea, "Panel1", 4, 179, 391, 148);
  Panel2 = MakeTitlePanel(Panel1, "Panel2", QStringLiteral("- ログ -"), 1, 1, 389, 17);
  Memo1 = Place(new QPlainTextEdit(Panel1), "Memo1", 3, 20, 384, 124);
  Memo1->setReadOnly(true);
  Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

  // The settings group.
  Panel3 = MakePanel(ClientArea, "Panel3", 4, 4, 391, 174);
  Panel4 = MakeTitlePanel(Panel3, "Panel4", QStringLiteral("- 全般設定 -"), 1, 1, 389, 17);
  Label1 = MakeLabel(Panel3, "Label1", QStringLiteral("出力先"), 8, 28, 36, 12);
  Panel5 = Place(new QFrame(Panel3), "Panel5", 64, 24, 315, 73);
  Panel5->setFrameStyle(QFrame::NoFrame);
  RadioButton1 = Place(new QRadioButton(QStringLiteral("入力元と同じフォルダ"), Panel5),
                       "RadioButton1", 4, 4, 181, 13);
  RadioButton2 =
      Place(new QRadioButton(QStringLiteral("出力先指定"), Panel5), "RadioButton2", 4, 24, 89, 13);
  // This is checked before the toggled connections below exist, so no handler runs here.
  // FormCreate calls RadioButton1Click directly to grey out the folder edit.
  RadioButton1->setChecked(true);
  txtOutputDir = Place(new QLineEdit(Panel5), "txtOutputDir", 24, 40, 259, 20);
  Button1 = Place(new QPushButton(QStringLiteral("..."), Panel5), "Button1", 286, 40, 25, 21);
  Label3 = MakeLabel(Panel3, "Label3", QStringLiteral("ファイル名"), 8, 100, 53, 12);
  // The index itself becomes TOptionValues::Name in ReadSettings; index 1 (after the name) is the
  // start choice.
  cmbAddPSP = MakeList(Panel3, "cmbAddPSP",
                       {QStringLiteral("ファイル名の前に PSP を付与"),
                        QStringLiteral("ファイル名の後ろに PSP を付与")},
                       1, 68, 96, 201, 20);
  Label2 = MakeLabel(Panel3, "Label2", QStringLiteral("回転方向"), 8, 124, 48, 12);
  cmbDirection = MakeList(Panel3, "cmbDirection",
                          {QStringLiteral("90 度 (右回転)"), QStringLiteral("270 度 (左回転)")}, 0,
                          68, 120, 113, 20);
  Label4 = MakeLabel(Panel3, "Label4", QStringLiteral("圧縮Lv"), 8, 148, 36, 12);
  QStringList levels{QStringLiteral("0 (低画質)")};
  // The list has eleven items, 0 (低画質), 10 to 90 and 100 (最高画質), so index i means quality i*10.
  // The start index of 10 is 100.
  for (int level = 10; level <= 90; level += 10) levels << QString::number(level);
  levels << QStringLiteral("100 (最高画質)");
  cmbJpegCompLevel = MakeList(Panel3, "cmbJpegCompLevel", levels, 10, 68, 144, 113, 20);
  Label5 = MakeLabel(Panel3, "Label5", QStringLiteral("(JPEG のみ)"), 184, 148, 65, 12);

  // A file dropped on the edit or the log would otherwise be taken in as text there; with
  // drops off, it reaches the window's drop handler like a drop anywhere else.
  txtOutputDir->setAcceptDrops(false);
  Memo1->setAcceptDrops(false);
  Memo1->viewport()->setAcceptDrops(false);

  SetAnchors(Panel1, akLeft | akTop | akRight | akBottom);
  SetAnchors(Panel2, akLeft | akTop | akRight);
  SetAnchors(Memo1, akLeft | akTop | akRight | akBottom);
  SetAnchors(Panel3, akLeft | akTop | akRight);
  SetAnchors(Panel4, akLeft | akTop | akRight);
  SetAnchors(Panel5, akLeft | akTop | akRight);
  SetAnchors(txtOutputDir, akLeft | akTop | akRight);
  SetAnchors(Button1, akTop | akRight);

  // Tab order: the log group first, then the settings group.
  QWidget* chain[] = {Memo1,   RadioButton1, RadioButton2, txtOutputDir,
                      Button1, cmbAddPSP,    cmbDirection, cmbJpegCompLevel};
  // setTabOrder links each control to the next in the array, from Memo1 through to
  // cmbJpegCompLevel.
  for (size_t i = 1; i < std::size(chain); ++i) setTabOrder(chain[i - 1], chain[i]);

  // Only the button being turned on acts. The other button's toggled(false) is ignored, so each
  // change runs one handler.
  connect(RadioButton1, &QRadioButton::toggled, this, [this](bool on) {
    if (on) RadioButton1Click();
  });
  connect(RadioButton2, &QRadioButton::toggled, this, [this](bool on) {
    if (on) RadioButton2Click();
  });
  connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);

  // The log: selectable and copyable, each line's file shown on hover, a click on a line
  // previews its output.
  Memo1->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  // The viewport, not Memo1, receives the text area's mouse and tooltip events, so eventFilter
  // watches the viewport.
  Memo1->viewport()->installEventFilter(this);
  Memo1->viewport()->setMouseTracking(true);

  // This must come before StartSize, which reads the preview's minimum size and the status line's
  // height.
  BuildStatusAndPreview();
  resize(StartSize());
  LayoutParts();
}

// The preview and the status line are children of the window, not of ClientArea, and LayoutParts
// places them by hand.
void TForm1::BuildStatusAndPreview() {
  PreviewPane = new TPreviewPane(this);
  StatusLine = new QWidget(this);
  StatusLine->setObjectName(QStringLiteral("StatusLine"));
  auto* line = new QHBoxLayout(StatusLine);
  line->setContentsMargins(4, 2, 4, 2);
  prgDrop = new QProgressBar(StatusLine);
  prgDrop->setObjectName(QStringLiteral("prgDrop"));
  prgDrop->setFormat(QStringLiteral("%v / %m"));
  prgDrop->setFixedWidth(160);
  prgDrop->setFixedHeight(16);
  prgDrop->hide();
  lblFile = new QLabel(StatusLine);
  lblFile->setObjectName(QStringLiteral("lblFile"));
  // A zero minimum width and the Ignored policy let a long path be cut off instead of widening the
  // window.
  lblFile->setMinimumWidth(0);
  lblFile->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  lblWaiting = new QLabel(StatusLine);
  lblWaiting->setObjectName(QStringLiteral("lblWaiting"));
  lblWaiting->hide();
  line->addWidget(prgDrop);
  line->addWidget(lblFile, 1);
  line->addWidget(lblWaiting);
  StatusLine->setFixedHeight(20);
}

// Worked example with a line spacing of 15 and 26 pixels of frame, margins and scroll bar: 150 + 7
// + 26 - 124 = 59, so the client area is 390 high. The width adds the preview's minimum width and
// a 4-pixel gap to the designed 398.
QSize TForm1::StartSize() const {
  // Ten lines in the log: its text's lines, the document's margins, its frame and the
  // horizontal scroll bar it always has.
  const int spacing = QFontMetrics(Memo1->font()).lineSpacing();
  const int lines = spacing * kLogLinesAtStart + spacing / 2;  // and a little room
  const int chrome = 2 * Memo1->frameWidth() +
                     static_cast<int>(2 * Memo1->document()->documentMargin()) +
                     Memo1->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, Memo1);
  const int grow = std::max(0, lines + chrome - 124);
  // The client area is never shorter than the preview needs, plus the 4 pixels that LayoutParts
  // leaves above and below it.
  const int client_height = std::max(331 + grow, PreviewPane->minimumHeight() + 8);
  return {398 + PreviewPane->minimumWidth() + 4,
          MainMenu1->sizeHint().height() + client_height + StatusLine->height()};
}

// Worked example with a 300-pixel preview minimum. At width 700, the preview gets min(304, 302) =
// 302, which leaves the client area 398 wide. At width 500, min(304, 102) = 102 is under
// kSmallestPreview, so there is no preview and the client area takes all 500. Below 398 the value
// goes negative and likewise means no preview.
void TForm1::LayoutParts() {
  const int menu = MainMenu1->sizeHint().height();
  const int status = StatusLine->height();
  // The client area keeps at least its designed width; the preview takes what is left, up
  // to its full width, and is left out where too little is left.
  int preview = std::min(PreviewPane->minimumWidth() + 4, width() - 398);
  if (!mnuPreview->isChecked() || preview < kSmallestPreview) preview = 0;
  PreviewPane->setVisible(preview != 0);
  const int client_height = std::max(0, height() - menu - status);
  MainMenu1->setGeometry(0, 0, width(), menu);
  // With no preview the client area spans the whole width. The status line's height is taken off
  // the bottom.
  ClientArea->setGeometry(0, menu, std::max(0, width() - preview), client_height);
  if (preview != 0)
    PreviewPane->setGeometry(width() - preview, menu + 4, preview - 4,
                             std::max(0, client_height - 8));
  StatusLine->setGeometry(0, height() - status, width(), status);
}

void TForm1::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  LayoutParts();
}

// The menus are ファイル and ヘルプ first, then the options and view menus, which AddMenu inserts before
// ヘルプ, so ヘルプ must already exist.
void TForm1::BuildMenus() {
  MainMenu1 = new QMenuBar(this);
  MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
  // Always inside the window, never moved to a desktop-wide menu: the client area's place
  // below it must not depend on the desktop.
  MainMenu1->setNativeMenuBar(false);

  mnuFile = MainMenu1->addMenu(QStringLiteral("ファイル(&F)"));
  mnuFile->setObjectName(QStringLiteral("mnuFile"));
  mnuAddFiles =
      AddCommand(mnuFile, "mnuAddFiles", QString::fromUtf8(kAddFilesText), QKeySequence::Open);
  connect(mnuAddFiles, &QAction::triggered, this, &TForm1::mnuAddFilesClick);
  mnuSaveLog = AddCommand(mnuFile, "mnuSaveLog", QString::fromUtf8(kSaveLogText),
                          QKeySequence(Qt::CTRL | Qt::Key_S));
  connect(mnuSaveLog, &QAction::triggered, this, &TForm1::mnuSaveLogClick);
  mnuFile->addSeparator();
  mnuExit = AddCommand(mnuFile, "mnuExit", QStringLiteral("終了(&X)"),
                       QKeySequence(Qt::CTRL | Qt::Key_Q));
  // close() goes through closeEvent, so quitting from the menu saves the settings just as closing
  // the window does.
  connect(mnuExit, &QAction::triggered, this, &QWidget::close);

  mnuHelp = MainMenu1->addMenu(QStringLiteral("ヘルプ(&H)"));
  mnuHelp->setObjectName(QStringLiteral("mnuHelp"));
  mnuAbout = AddCommand(mnuHelp, "mnuAbout", QStringLiteral("Kestrune について(&A)"),
                        QKeySequence(Qt::Key_F1));
  connect(mnuAbout, &QAction::triggered, this, &TForm1::mnuAboutClick);

  mnuOptions = AddMenu(QString::fromUtf8(kOptionsMenuText));
  mnuOptions->setObjectName(QStringLiteral("mnuOptions"));
  // 機種に合わせる: a device sets its parts as kestrune-cli's --device does, and the window
  // shows them.
  const TOptionRow& device = *FindOption("device");
  mnuDevice = mnuOptions->addMenu(QString::fromUtf8(device.WindowText));
  mnuDevice->setObjectName(QStringLiteral("mnuDevice"));
  auto* device_group = new QActionGroup(mnuDevice);
  device_group->setExclusive(true);
  // An entry is made only for indices present in both lists, so mnuDeviceChoices[i] is choice i.
  // ShowOptionValues indexes it by device_.
  for (size_t i = 0; i < device.WindowChoices.size() && i < device.Choices.size(); ++i) {
    const QByteArray name = "mnuDevice_" + QByteArray(device.Choices[i]);
    QAction* action =
        AddSwitch(mnuDevice, name.constData(), QString::fromUtf8(device.WindowChoices[i]));
    device_group->addAction(action);
    mnuDeviceChoices.push_back(action);
    // The device choice is parsed into the current settings as its command-line value would be.
    // Every control is then set again from the result.
    connect(action, &QAction::triggered, this, [this, choice = device.Choices[i]] {
      TOptionValues values = ReadSettings().Values();
      std::string problem;
      ParseOptionValue(*FindOption("device"), choice, values, problem);
      ShowOptionValues(values);
    });
  }
  // The first choice starts checked; front() needs at least one entry.
  mnuDeviceChoices.front()->setChecked(true);
  // Only flag rows with window text become switches, for example "keep-metadata" becomes
  // mnuKeepMetadata. ReadSettings and ShowOptionValues reach them through mnuSwitches, which is
  // keyed by option name.
  for (const TOptionRow& row : Options()) {
    if (row.Kind != TOptionKind::Flag || !row.WindowText) continue;
    const QByteArray name = "mnu" + WordsOf(row.Name);
    QAction* action = AddSwitch(mnuOptions, name.constData(), QString::fromUtf8(row.WindowText));
    mnuSwitches[row.Name] = action;
    // This listens to toggled rather than triggered, so a switch turned on by ShowOptionValues
    // also clears the options it excludes. Turning a switch off clears nothing.
    connect(action, &QAction::toggled, this, [this, option = row.Name](bool on) {
      if (on) ClearExcludedWith(option);
    });
  }

  // 画面に合わせて縮小: none, the named screens, any other size; one checked at a time.
  mnuFit = mnuOptions->addMenu(FitMenuText({}));
  mnuFit->setObjectName(QStringLiteral("mnuFit"));
  auto* fit_group = new QActionGroup(mnuFit);
  fit_group->setExclusive(true);
  auto add_fit = [&](const char* name, const QString& text) {
    QAction* action = AddSwitch(mnuFit, name, text);
    fit_group->addAction(action);
    return action;
  };
  mnuFitNone = add_fit("mnuFitNone", QString::fromUtf8(kFitNoneText));
  mnuFitNone->setChecked(true);
  connect(mnuFitNone, &QAction::triggered, this, [this] { SetFitBox({}); });
  for (const TNamedFitBox& named : NamedFitBoxes()) {
    const QByteArray name = "mnuFit_" + QByteArray(named.Name);
    QAction* action = add_fit(name.constData(), FitBoxMenuText(named));
    // The box is captured by value, and SetFitBox finds this entry again by comparing boxes.
    connect(action, &QAction::triggered, this, [this, box = named.Box] { SetFitBox(box); });
    mnuFitNamed.push_back(action);
  }
  mnuFitOther = add_fit("mnuFitOther", QString::fromUtf8(kFitOtherText));
  connect(mnuFitOther, &QAction::triggered, this, &TForm1::mnuFitOtherClick);

  mnuOptions->addSeparator();
  mnuSaveSettings = AddSwitch(mnuOptions, "mnuSaveSettings", QString::fromUtf8(kSaveSettingsText));
  // Turning saving off deletes the file at once, so the next start finds no saved settings.
  // closeEvent writes the file only while this is checked.
  connect(mnuSaveSettings, &QAction::toggled, this, [this](bool on) {
    if (!on && !preferences_path_.isEmpty()) QFile::remove(preferences_path_);
  });

  mnuView = AddMenu(QString::fromUtf8(kViewMenuText));
  mnuView->setObjectName(QStringLiteral("mnuView"));
  mnuPreview = AddSwitch(mnuView, "mnuPreview", QString::fromUtf8(kPreviewText));
  mnuPreview->setChecked(true);
  // When the preview is shown again, the last output is loaded only if the pane holds a different
  // file.
  connect(mnuPreview, &QAction::toggled, this, [this](bool on) {
    LayoutParts();
    if (on && !last_output_.isEmpty() && PreviewPane->File() != last_output_) {
      PreviewPane->SetBox(fit_box_);
      PreviewPane->ShowFile(last_output_);
    }
  });
}

// A box that is not on is reduced to the empty box. The entry to check is mnuFitNone for none, the
// named entry equal to the box, or otherwise mnuFitOther with the size in its text. The exclusive
// group unchecks the others. A box that is on then unchecks the options that exclude fit.
void TForm1::SetFitBox(TFitBox box) {
  if (!box.On()) box = {};
  fit_box_ = box;
  QAction* chosen = box.On() ? mnuFitOther : mnuFitNone;
  const std::vector<TNamedFitBox>& named = NamedFitBoxes();
  for (size_t i = 0; i < named.size() && i < mnuFitNamed.size(); ++i)
    if (named[i].Box == box) chosen = mnuFitNamed[i];
  mnuFitOther->setText(chosen == mnuFitOther ? FitOtherMenuText(box)
                                             : QString::fromUtf8(kFitOtherText));
  chosen->setChecked(true);
  mnuFit->setTitle(FitMenuText(box));
  if (box.On()) ClearExcludedWith("fit");
}

// Each row that cannot be on together with `name` is turned off: a FitBox row sets no box, and a
// switch row is unchecked. Neither path calls back into this with an option turned on, so it does
// not recurse.
void TForm1::ClearExcludedWith(const char* name) {
  const TOptionRow* row = FindOption(name);
  if (!row) return;
  for (const TOptionRow* other : ExcludedWith(*row)) {
    if (other->Kind == TOptionKind::FitBox) SetFitBox({});
    if (auto it = mnuSwitches.find(other->Name); it != mnuSwitches.end())
      it->second->setChecked(false);
  }
}

// The dialog starts at the current box, or at the first named box when fitting is off. Triggering
// this entry has already checked it through the group, so on cancel SetFitBox(fit_box_) checks the
// entry for the current box again.
void TForm1::mnuFitOtherClick() {
  const TFitBox start = fit_box_.On() ? fit_box_ : NamedFitBoxes().front().Box;
  const std::optional<TFitBox> chosen = AskFitBox(this, start);
  // Cancelled: the entry checked before is checked again.
  SetFitBox(chosen ? *chosen : fit_box_);
}

// Each added menu goes before ヘルプ's action, so ヘルプ stays last on the bar.
QMenu* TForm1::AddMenu(const QString& title) {
  auto* menu = new QMenu(title, MainMenu1);
  MainMenu1->insertMenu(mnuHelp->menuAction(), menu);
  return menu;
}

// The screen is the one under the frame's top-left corner, or else the primary screen; with no
// screen nothing changes. resize works without the frame, so the amount the frame shrank is taken
// off the client size. move places the frame's corner.
void TForm1::PlaceOnScreen() {
  const QRect frame = frameGeometry();
  QScreen* screen = QGuiApplication::screenAt(frame.topLeft());
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect fitted = FitOnScreen(frame, screen->availableGeometry());
  if (fitted == frame) return;
  resize(size() - (frame.size() - fitted.size()));
  move(fitted.topLeft());
}

// placed_with_frame_ makes this second placement happen only on the first activation.
bool TForm1::event(QEvent* event) {
  // The window manager's frame is known once the window is first activated: a window that
  // fitted without it may not fit with it.
  if (event->type() == QEvent::WindowActivate && !placed_with_frame_) {
    placed_with_frame_ = true;
    PlaceOnScreen();
  }
  return QWidget::event(event);
}

// The folder edit starts greyed to match the first radio button. The two start lines go into the
// log without files.
void TForm1::FormCreate() {
  setAcceptDrops(true);
  RadioButton1Click();
  AddLog(kStartedText);
  AddLog(kDropHintText);
}

void TForm1::RadioButton1Click() {
  txtOutputDir->setEnabled(false);
  Button1->setEnabled(false);
  SetOutputDirColor(palette().color(QPalette::Window));  // the window's own face colour
}

void TForm1::RadioButton2Click() {
  txtOutputDir->setEnabled(true);
  Button1->setEnabled(true);
  SetOutputDirColor(Qt::white);
}

// Only the Base colour changes, so the edit's background shows whether a folder is in use.
void TForm1::SetOutputDirColor(const QColor& color) {
  QPalette colors = txtOutputDir->palette();
  colors.setColor(QPalette::Base, color);
  txtOutputDir->setPalette(colors);
}

void TForm1::Button1Click() {
  std::string path;
  if (SelectOutputFolder(path))
    txtOutputDir->setText(QFile::decodeName(QByteArray::fromStdString(path)));
}

// On cancel `path` is left untouched. The folder is converted with QFile::encodeName, the same
// encoding that ReadSettings uses for OutDir.
bool TForm1::SelectOutputFolder(std::string& path) {
  // The dialog always opens at the desktop folder, whatever the edit holds.
  const QString chosen =
      folder_dialog_(this, QString::fromUtf8(kFolderDialogTitle), DesktopFolder());
  if (chosen.isEmpty()) return false;
  path = QFile::encodeName(chosen).toStdString();
  return true;
}

void TForm1::AddLog(const std::string& message) {
  AppendLogLine(QString::fromStdString(MakeLogLine(message)));
}

// Files are attached to the block just appended, and only when the runner gave an input or an
// output. A line with an output becomes last_output_; while the preview is on, that output is
// shown at once at the current fit box.
void TForm1::AppendLogLine(const QString& line, const QString& input, const QString& output) {
  Memo1->appendPlainText(line);
  if (input.isEmpty() && output.isEmpty()) return;
  Memo1->document()->lastBlock().setUserData(new TLineFiles(input, output));
  if (output.isEmpty()) return;
  last_output_ = output;
  // A hidden preview reads nothing; it shows the last output when shown again.
  if (!mnuPreview->isChecked()) return;
  PreviewPane->SetBox(fit_box_);
  PreviewPane->ShowFile(output);
}

// Gives an empty path for a line without files, which hides the tooltip.
QString TForm1::LogLinePath(int line) const {
  const TLineFiles* files = FilesOf(Memo1->document()->findBlockByNumber(line));
  return files ? files->Input : QString();
}

bool TForm1::PreviewLogLine(int line) {
  const TLineFiles* files = FilesOf(Memo1->document()->findBlockByNumber(line));
  if (!files || files->Output.isEmpty()) return false;
  PreviewPane->SetBox(fit_box_);
  PreviewPane->ShowFile(files->Output);
  return true;
}

// Returning true for ToolTip stops Qt's own tooltip handling. Mouse releases still pass on, so
// selecting text keeps working.
bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Memo1->viewport()) {
    if (event->type() == QEvent::ToolTip) {
      auto* help = static_cast<QHelpEvent*>(event);
      const QString path = LogLinePath(Memo1->cursorForPosition(help->pos()).block().blockNumber());
      if (path.isEmpty())
        QToolTip::hideText();
      else
        QToolTip::showText(help->globalPos(), path, Memo1->viewport());
      return true;
    }
    // A click, not the end of a selection, previews the line's output.
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
        !Memo1->textCursor().hasSelection()) {
      // The position is in viewport coordinates, which is what cursorForPosition expects.
      const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
      PreviewLogLine(Memo1->cursorForPosition(at).block().blockNumber());
    }
  }
  return QWidget::eventFilter(watched, event);
}

// The dialog starts at kestrune-log.txt in the home folder, and an empty path means cancelled. A
// failed save shows the path and Qt's reason in the error box.
void TForm1::mnuSaveLogClick() {
  const QString path = save_log_dialog_(this, QString::fromUtf8(kSaveLogDialogTitle),
                                        QDir::home().filePath(QStringLiteral("kestrune-log.txt")));
  if (path.isEmpty()) return;
  QString error;
  if (!SaveLog(path, &error)) error_box_(this, error);
}

// QSaveFile writes to a temporary file and replaces the target only at commit, so a failed save
// leaves an existing file as it was. The text is UTF-8 with a final newline. `error` may be null.
bool TForm1::SaveLog(const QString& path, QString* error) {
  QSaveFile file(path);
  const QByteArray text = Memo1->toPlainText().toUtf8() + '\n';
  if (file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit())
    return true;
  if (error) *error = QStringLiteral("%1: %2").arg(path, file.errorString());
  return false;
}

// Both window drops and added files end up here. The runner queues a drop while another one is in
// hand.
void TForm1::WMDropFiles(std::vector<std::string> paths) {
  runner_->AddDrop(std::move(paths));
}

// The dialog reopens in the folder of the first file chosen last time, or in the home folder.
// Cancelling changes nothing.
void TForm1::mnuAddFilesClick() {
  const QString start = add_files_folder_.isEmpty() ? QDir::homePath() : add_files_folder_;
  const QStringList chosen =
      add_files_dialog_(this, QString::fromUtf8(kAddFilesDialogTitle), start);
  if (chosen.isEmpty()) return;
  add_files_folder_ = QFileInfo(chosen.first()).absolutePath();
  std::vector<std::string> paths;
  for (const QString& file : chosen) paths.push_back(QFile::encodeName(file).toStdString());
  WMDropFiles(std::move(paths));
}

void TForm1::mnuAboutClick() {
  ShowAboutBox(this);
}

// OutDir stays unset while 入力元と同じフォルダ is checked, whatever the edit holds. Quality is the index
// times ten, so index 5 gives 50. std::get requires each switch's option row to hold a bool member
// pointer. device_ and layout_ are passed through unchanged.
TOptionSettings TForm1::ReadSettings() const {
  TOptionValues values;
  if (!RadioButton1->isChecked())
    values.OutDir = QFile::encodeName(txtOutputDir->text()).toStdString();
  values.Name = cmbAddPSP->currentIndex();
  values.Direction = cmbDirection->currentIndex();
  values.Quality = cmbJpegCompLevel->currentIndex() * 10;
  for (const auto& [name, action] : mnuSwitches)
    values.*std::get<bool TOptionValues::*>(FindOption(name)->Field) = action->isChecked();
  values.Fit = fit_box_;
  values.Device = device_;
  values.Layout = layout_;
  return TOptionSettings(values);
}

// Checking a radio button runs its toggled handler, which enables or greys the edit. With OutDir
// unset the edit keeps its text. Quality 75 selects index 7, the 70 item. A device index out of
// range leaves the checked device entry as it was.
void TForm1::ShowOptionValues(const TOptionValues& values) {
  (values.OutDir ? RadioButton2 : RadioButton1)->setChecked(true);
  if (values.OutDir)
    txtOutputDir->setText(QFile::decodeName(QByteArray::fromStdString(*values.OutDir)));
  cmbAddPSP->setCurrentIndex(values.Name);
  cmbDirection->setCurrentIndex(values.Direction);
  cmbJpegCompLevel->setCurrentIndex(values.Quality / 10);
  for (const auto& [name, action] : mnuSwitches)
    action->setChecked(values.*std::get<bool TOptionValues::*>(FindOption(name)->Field));
  // After the switches: a box that is on unchecks what it excludes.
  SetFitBox(values.Fit);
  device_ = values.Device;
  layout_ = values.Layout;
  if (device_ >= 0 && static_cast<size_t>(device_) < mnuDeviceChoices.size())
    mnuDeviceChoices[device_]->setChecked(true);
}

// Settings are saved only while mnuSaveSettings is checked; the close goes ahead either way.
void TForm1::closeEvent(QCloseEvent* event) {
  if (mnuSaveSettings->isChecked()) SavePreferences();
  QWidget::closeEvent(event);
}

// Geometry is the position plus the client size, as LoadPreferences restores them with move and
// resize. FolderBox keeps the edit's text even when OutDir is unset.
void TForm1::SavePreferences() {
  TWindowSettings settings;
  settings.SaveSettings = true;
  settings.Values = ReadSettings().Values();
  settings.FolderBox = txtOutputDir->text();
  settings.Preview = mnuPreview->isChecked();
  settings.Geometry = QRect(pos(), size());
  // The window closes all the same: a settings file is not worth keeping it open.
  if (!WritePreferences(preferences_path_, ToFile(settings)))
    std::fprintf(stderr, "kestrune: cannot save the settings to %s\n",
                 QFile::encodeName(preferences_path_).constData());
}

// FromFile sets old_form when the file is of the earlier form. The edit is restored from FolderBox
// only when OutDir is unset, because otherwise ShowOptionValues puts OutDir there. Setting
// mnuPreview runs its toggled handler and so lays out the parts again.
void TForm1::LoadPreferences() {
  bool old_form = false;
  const TWindowSettings saved = FromFile(ReadPreferences(preferences_path_), &old_form);
  // Only a file written with saving on is taken; any other is as good as none.
  if (!saved.SaveSettings) return;
  mnuSaveSettings->setChecked(true);
  if (!saved.Values.OutDir) txtOutputDir->setText(saved.FolderBox);
  ShowOptionValues(saved.Values);
  mnuPreview->setChecked(saved.Preview);
  if (!saved.Geometry.isNull()) {
    move(saved.Geometry.topLeft());
    resize(saved.Geometry.size());
    PlaceOnScreen();
  }
  // A file of the earlier form is written anew in this one at once.
  if (old_form) SavePreferences();
}

// A count of 0 means idle, which gives the plain title and a hidden bar. For file 3 of 12 the
// title reads "TITLE (3/12)". The maximum is at least 1, because a 0-to-0 range makes QProgressBar
// show a busy indicator.
void TForm1::ShowProgress(int number, int count, const QString& file) {
  const QString title = QString::fromUtf8(kAppTitle);
  setWindowTitle(count == 0 ? title
                            : QStringLiteral("%1 (%2/%3)").arg(title).arg(number).arg(count));
  prgDrop->setVisible(count != 0);
  prgDrop->setRange(0, std::max(count, 1));
  prgDrop->setValue(number);
  lblFile->setText(file);
  lblFile->setToolTip(file);
}

void TForm1::ShowWaiting(int drops) {
  // kWaitingText takes the number of waiting drops as its %1 argument.
  lblWaiting->setText(QString::fromUtf8(kWaitingText).arg(drops));
  lblWaiting->setVisible(drops != 0);
}

// Takes a drag or drop that carries local files and refuses any other; the files are read,
// never moved, so a copy is asked for whenever the source offers one.
static bool AcceptFiles(QDropEvent* event, bool has_files) {
  // A copy is chosen whenever the source offers one; otherwise the proposed action is taken. The
  // verdict is returned so each caller can decide whether to act.
  if (!has_files) {
    event->ignore();
  } else if (event->possibleActions() & Qt::CopyAction) {
    event->setDropAction(Qt::CopyAction);
    event->accept();
  } else {
    event->acceptProposedAction();
  }
  return has_files;
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
  // The data of a drag from another program is fetched from it on each request: look once.
  drag_has_files_ = AcceptFiles(event, !DroppedPaths(event->mimeData()).empty());
}

// Repeats the enter event's verdict on each move without reading the MIME data again.
void TForm1::dragMoveEvent(QDragMoveEvent* event) {
  AcceptFiles(event, drag_has_files_);
}

void TForm1::dropEvent(QDropEvent* event) {
  std::vector<std::string> paths = DroppedPaths(event->mimeData());
  // The paths are read again at drop time. A drop with no local files is refused and nothing is
  // queued.
  if (AcceptFiles(event, !paths.empty())) WMDropFiles(std::move(paths));
}

}  // namespace kestrune
