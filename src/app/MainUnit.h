// SPDX-License-Identifier: MIT
// The Kestrune window, TForm1: the settings the job reads, the log pane and the drop target.
//
//   QApplication app(argc, argv);
//   kestrune::TForm1 form;      // builds the controls and runs FormCreate
//   form.show();
//   return app.exec();
//
// Every control keeps its designer name as member and object name. Dropped files go to
// ConvertFile one at a time, in drop order, on a worker thread (TDropRunner); the window
// keeps painting and shows "file n of m" in its title meanwhile. An error ends its drop and
// is shown in an error box titled "Kestrune".
//
// A menu bar sits above the form's client area (ClientArea, 398 x 331 at the designed size),
// which holds the two groups at their designed places, as a menu does on a designer's form:
// the window grows by the menu's height and no control moves. "ファイルを追加..." (Ctrl+O)
// hands the chosen files over as one drop; F1 shows the About box. The オプション menu holds
// three switches beyond the default conversion (lossless turns, metadata kept, orientation
// applied), off at start; the job reads them with the other settings for each file. A fourth,
// フォルダの中も変換, is read by the drop when it starts: a dropped folder then stands for the
// pictures under it. The 画面に合わせて縮小 submenu picks the box pictures are shrunk to fit
// (none at start; a named screen, or any size through a small dialog); it and lossless turns
// exclude each other, choosing one clears the other. The last switch, 設定を保存する (off at
// start), saves the settings and the switches when the window closes (WindowPreferences) and
// has them restored at the next start; turning it off removes the saved file. A further menu
// goes in with AddMenu, before the help menu.
//
// Beside the form's client area, a preview pane (PreviewPane.h) shows the last output, or the
// output of a log line clicked, as the handheld's screen shows it; 表示 → プレビュー hides it.
// Under both, a status line shows a drop's progress ("17 / 204" and the file in hand) and how
// many drops wait ("待機中: 1 件"). The window opens large enough for the preview and ten log
// lines: the client area keeps its designed width and grows in height, so the settings keep
// their places and the log grows. Hovering a log line shows the file's full path; the log can
// be selected, copied, and saved as a text file (ファイル → ログを保存...). The window's size
// and place and the preview's state are saved with the settings.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/DropRunner.h"
#include "convert/FitBox.h"
#include "convert/Options.h"

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace kestrune {

// The application title: window caption and error box title.
inline constexpr const char* kAppTitle = "Kestrune";
inline constexpr const char* kFolderDialogTitle = "出力先を指定してください";
inline constexpr const char* kStartedText = "Kestrune 起動";
inline constexpr const char* kDropHintText = "画像ファイルをドロップして下さい";
inline constexpr const char* kAddFilesText = "ファイルを追加...";
inline constexpr const char* kAddFilesDialogTitle = "ファイルを追加";
inline constexpr const char* kOptionsMenuText = "オプション(&O)";
inline constexpr const char* kFitMenuText = "画面に合わせて縮小(&Z)";
inline constexpr const char* kFitNoneText = "しない(&N)";
inline constexpr const char* kFitOtherText = "その他(&O)...";
inline constexpr const char* kSaveSettingsText = "設定を保存する(&S)";
inline constexpr const char* kSaveLogText = "ログを保存(&L)...";
inline constexpr const char* kSaveLogDialogTitle = "ログを保存";
inline constexpr const char* kViewMenuText = "表示(&V)";
inline constexpr const char* kPreviewText = "プレビュー(&P)";
// The status line's count of drops waiting: "待機中: 1 件".
inline constexpr const char* kWaitingText = "待機中: %1 件";

class TPreviewPane;

// The text of the 画面に合わせて縮小 entry of a named box: "PS &Vita (960x544)".
QString FitBoxMenuText(const TNamedFitBox& named);
// The text of the "その他" entry while `box` (not a named one) is chosen: "その他
// (800x480)(&O)...".
QString FitOtherMenuText(TFitBox box);
// The 画面に合わせて縮小 submenu's own entry, naming the box chosen: "画面に合わせて縮小: PSP(&Z)",
// "画面に合わせて縮小: 800x480(&Z)", "画面に合わせて縮小: しない(&Z)".
QString FitMenuText(TFitBox box);

class TForm1 : public QWidget {
  Q_OBJECT

 public:
  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;

  // Controls, in the designer's order.
  QFrame* Panel1;
  QLabel* Panel2;
  QFrame* Panel3;
  QLabel* Panel4;
  QLabel* Label1;
  QFrame* Panel5;
  QRadioButton* RadioButton1;
  QRadioButton* RadioButton2;
  QLineEdit* txtOutputDir;
  QPushButton* Button1;
  QLabel* Label2;
  QComboBox* cmbDirection;
  QLabel* Label3;
  QComboBox* cmbAddPSP;
  QPlainTextEdit* Memo1;
  QLabel* Label4;
  QComboBox* cmbJpegCompLevel;
  QLabel* Label5;

  // The menu bar, its menus and commands, and the client area under it.
  QMenuBar* MainMenu1;
  QMenu* mnuFile;
  QAction* mnuAddFiles;  // "ファイルを追加...", Ctrl+O
  QAction* mnuSaveLog;   // "ログを保存...", Ctrl+S
  QAction* mnuExit;      // "終了", Ctrl+Q
  QMenu* mnuOptions;
  // The switches: one checkable entry for each flag of the table of options that has window
  // words (convert/Options.h), in the table's order, named "mnu" and the option's name in
  // words ("mnuLossless", "mnuKeepMetadata"), by option name.
  std::map<std::string, QAction*> mnuSwitches;
  QAction* Switch(const std::string& option) const { return mnuSwitches.at(option); }
  // 機種に合わせる: なし, PSP, PS Vita, one checked at a time; choosing one sets the switches,
  // the box and the quality the device needs, visibly, each still changeable.
  QMenu* mnuDevice;
  std::vector<QAction*> mnuDeviceChoices;  // by the choice's index in the table
  QMenu* mnuFit;                      // 画面に合わせて縮小: one entry checked at a time
  QAction* mnuFitNone;                // "しない", checked at start
  std::vector<QAction*> mnuFitNamed;  // one per NamedFitBoxes(), in their order
  QAction* mnuFitOther;               // "その他...": asks for a width and a height
  QAction* mnuSaveSettings;           // checkable: save the settings when the window closes
  QMenu* mnuView;
  QAction* mnuPreview;  // checkable, on at start: the preview pane shown
  QMenu* mnuHelp;
  QAction* mnuAbout;  // "Kestrune について", F1
  QWidget* ClientArea;
  TPreviewPane* PreviewPane;
  // The status line: a drop's progress bar ("17 / 204"), the file in hand, the drops waiting.
  QWidget* StatusLine;
  QProgressBar* prgDrop;
  QLabel* lblFile;
  QLabel* lblWaiting;

  // Adds a menu to the menu bar, before the help menu, and returns it.
  QMenu* AddMenu(const QString& title);

  // Handlers.
  void FormCreate();
  void RadioButton1Click();  // output beside the input: folder edit and button off
  void RadioButton2Click();  // output to the folder text: folder edit and button on
  void Button1Click();
  // Shows the folder dialog at the desktop folder; true with `path` set to the chosen folder,
  // false (path untouched) when cancelled.
  bool SelectOutputFolder(std::string& path);
  // Appends "yyyy-mm-dd hh:nn:ss  message" as the last line of Memo1.
  void AddLog(const std::string& message);
  // The drop handler: queues the paths, in order, for the job.
  void WMDropFiles(std::vector<std::string> paths);
  // "ファイルを追加...": the chosen files, as one drop.
  void mnuAddFilesClick();
  void mnuAboutClick();
  // "その他...": asks for a box; Cancel keeps the choice there was.
  void mnuFitOtherClick();
  // "ログを保存...": asks where, then SaveLog; the error box when it cannot be written.
  void mnuSaveLogClick();
  // Writes the log pane's lines, as UTF-8 text ending in a newline, as the file `path`
  // (through a temporary file renamed over it). False with `error` set when it cannot.
  bool SaveLog(const QString& path, QString* error = nullptr);
  // Shows the output of log line `line` (0-based) in the preview; false when it has none.
  bool PreviewLogLine(int line);
  // The full path of the file log line `line` is about, "" when none.
  QString LogLinePath(int line) const;

  // The box pictures are shrunk to fit, 0 x 0 for none.
  TFitBox FitBox() const { return fit_box_; }
  // Chooses the box (any box that is not on means none) and shows it in the menu; a box that
  // is on turns lossless turns off.
  void SetFitBox(TFitBox box);
  // Where the settings are saved, "" where there is nowhere (no XDG_CONFIG_HOME, no HOME).
  QString PreferencesPath() const { return preferences_path_; }

  // The settings as the job reads them, taken from the controls and the switches now.
  TOptionSettings ReadSettings() const;
  // Shows `values` in the controls and the switches.
  void ShowOptionValues(const TOptionValues& values);
  // The window's size at start: the client area's designed width and height grown so the
  // log shows ten lines, the preview pane beside it, the status line under them.
  QSize StartSize() const;
  // True while dropped files are waiting or being handled.
  bool DropInProgress() const { return runner_->Busy(); }

  // Stand-ins for tests. The folder dialog returns the chosen folder or "" on cancel; the
  // error box shows the display text of an error and returns when dismissed.
  using TFolderDialog =
      std::function<QString(QWidget* parent, const QString& title, const QString& start)>;
  using TErrorBox = std::function<void(QWidget* parent, const QString& text)>;
  // The add-files dialog returns the chosen files, none on cancel.
  using TAddFilesDialog =
      std::function<QStringList(QWidget* parent, const QString& title, const QString& start)>;
  void SetFolderDialog(TFolderDialog dialog) { folder_dialog_ = std::move(dialog); }
  void SetAddFilesDialog(TAddFilesDialog dialog) { add_files_dialog_ = std::move(dialog); }
  // The save dialog returns the file chosen, "" on cancel.
  using TSaveLogDialog =
      std::function<QString(QWidget* parent, const QString& title, const QString& start)>;
  void SetSaveLogDialog(TSaveLogDialog dialog) { save_log_dialog_ = std::move(dialog); }
  void SetErrorBox(TErrorBox box) { error_box_ = std::move(box); }
  void SetJob(TJobFunction job) { runner_->SetJob(std::move(job)); }

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void BuildControls();
  void BuildMenus();
  void BuildStatusAndPreview();
  // Places the menu bar, the client area, the preview pane and the status line in the window.
  void LayoutParts();

  // Moves the window onto its screen's available area when its frame does not fit there.
  void PlaceOnScreen();
  void SetOutputDirColor(const QColor& color);
  // Unchecks, or sets back to none, what the option `name` cannot be used with, once it is on.
  void ClearExcludedWith(const char* name);
  void AppendLogLine(const QString& line, const QString& input = {}, const QString& output = {});
  void ShowProgress(int number, int count, const QString& file);
  void ShowWaiting(int drops);
  // Restores what the saved file holds, when it says saving is on: each setting it holds a
  // valid value for; a missing or unusable value leaves that setting as it is.
  void LoadPreferences();
  // Writes the settings and the switches as the saved file; a line on stderr when it cannot.
  void SavePreferences();

  TFolderDialog folder_dialog_;
  TErrorBox error_box_;
  TAddFilesDialog add_files_dialog_;
  TSaveLogDialog save_log_dialog_;
  QString add_files_folder_;        // where the add-files dialog opens: the last folder chosen
  bool placed_with_frame_ = false;  // placed again once the window manager's frame was known
  TDropRunner* runner_;
  bool drag_has_files_ = false;  // the drag over the window carries local files
  TFitBox fit_box_;              // 0 x 0: none
  int device_ = 0;               // the device chosen (TOptionValues::Device)
  int layout_ = 0;               // where a dropped folder's outputs go (TOptionValues::Layout)
  QString preferences_path_;
  QString last_output_;  // the last output logged, for the preview
};

}  // namespace kestrune
