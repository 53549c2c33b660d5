// SPDX-License-Identifier: MIT
// Drops on the window: the files go to the job one at a time in drop order, with the
// settings read afresh for each; an error ends its drop with one error box; a drop made
// while another is handled waits its turn. Files chosen with "ファイルを追加..." are one drop.
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <fnmatch.h>
#include <unistd.h>
#include <zlib.h>

#include "WindowTestSupport.h"
#include "app/AddFilesDialog.h"
#include "app/CommandLine.h"
#include "app/MainUnit.h"
#include "app/QtTranslation.h"
#include "app/WarningTexts.h"
#include "convert/FormatBranches.h"
#include "convert/GifLosslessTurn.h"
#include "formats/png/PngWriter.h"
#include "picture/Bitmap.h"
#include "platform/Exceptions.h"
#include "platform/OutputSync.h"

namespace kestrune::test {

class TDropTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<TForm1> form_;
  std::unique_ptr<QTemporaryDir> dir_;
  QStringList boxes_;  // texts of the error boxes shown
  QStringList log_at_box_;

  std::string Make(const QString& name) {
    const QString path = dir_->filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) qFatal("cannot create %s", qPrintable(path));
    file.write("not a picture\n");
    return QFile::encodeName(path).toStdString();
  }

  QPoint Centre(QWidget* control) { return control->mapTo(form_.get(), control->rect().center()); }

  // The log after the two start-up lines.
  QStringList Logged() { return LogMessages(form_->Memo1).mid(2); }

  void UseJob(TRecordingJob& job) {
    form_->SetJob([&job](const std::string& path, IJobSettings& settings, IJobLog& log) {
      job(path, settings, log);
    });
  }

  // A portrait 1 x 2 bitmap, 24 bits per pixel, named tall.bmp; returns its path.
  QString MakeTallBitmap() {
    // File header, info header, two rows padded to 4 bytes.
    const char bitmap[] =
        "BM\x3e\0\0\0\0\0\0\0\x36\0\0\0"              // 'BM', size 62, offset 54
        "\x28\0\0\0\x01\0\0\0\x02\0\0\0\x01\0\x18\0"  // 40, width 1, height 2, 1 plane, 24 bits
        "\0\0\0\0\x08\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0"  // BI_RGB, 8 bytes of pixels
        "\x10\x20\x30\0\x40\x50\x60\0";                       // bottom row, top row
    const QString tall = dir_->filePath(QStringLiteral("tall.bmp"));
    QFile file(tall);
    if (!file.open(QIODevice::WriteOnly)) qFatal("cannot create %s", qPrintable(tall));
    file.write(bitmap, sizeof bitmap - 1);
    return tall;
  }

 private slots:
  void init() {
    dir_ = std::make_unique<QTemporaryDir>();
    FreshConfigHome();
    form_ = std::make_unique<TForm1>();
    boxes_.clear();
    log_at_box_.clear();
    form_->SetErrorBox([this](QWidget*, const QString& text) {
      boxes_ << text;
      log_at_box_ = Logged();
    });
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
  }
  void cleanup() {
    form_.reset();
    dir_.reset();
  }

  void FiveFilesLoggedInDropOrder() {
    std::vector<std::string> paths;
    for (const char* name : {"e.txt", "a.txt", "d.txt", "b.txt", "c.txt"})
      paths.push_back(Make(name));
    QVERIFY(DropOn(form_.get(), paths, Centre(form_->Panel4)));
    QTRY_VERIFY(!form_->DropInProgress());
    QCOMPARE(Logged(), (QStringList{"対象外ファイル (e.txt)", "対象外ファイル (a.txt)",
                                    "対象外ファイル (d.txt)", "対象外ファイル (b.txt)",
                                    "対象外ファイル (c.txt)", "完了: 5 個 (対象外 5)"}));
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files).size(), 5);  // nothing written
    QCOMPARE(boxes_, QStringList());
    QCOMPARE(form_->windowTitle(), QStringLiteral("Kestrune"));
  }

  // Every spot of the window takes the drop, the edit and the log included, and neither
  // takes the file's URL in as text.
  void DropReachesTheHandlerFromEveryControl_data() {
    QTest::addColumn<QString>("control");
    for (const char* name :
         {"Memo1", "txtOutputDir", "Button1", "cmbDirection", "Label5", "RadioButton2", "Panel2"})
      QTest::newRow(name) << QString::fromLatin1(name);
  }
  void DropReachesTheHandlerFromEveryControl() {
    QFETCH(QString, control);
    QTest::mouseClick(form_->RadioButton2, Qt::LeftButton);  // the edit enabled
    auto* target = form_->findChild<QWidget*>(control);
    QVERIFY(target);
    QVERIFY(DropOn(form_.get(), {Make("x.txt")}, Centre(target)));
    QTRY_VERIFY(!form_->DropInProgress());
    QCOMPARE(Logged(), QStringList{"対象外ファイル (x.txt)"});
    QCOMPARE(form_->txtOutputDir->text(), QString());
  }

  // Names reach the job byte for byte: spaces, Japanese, URL escapes, bytes that are not UTF-8.
  void PathsReachTheJobUnchanged() {
    TRecordingJob job;
    UseJob(job);
    const std::string base = QFile::encodeName(dir_->path()).toStdString() + "/";
    const std::vector<std::string> paths{base + "two words.bmp", base + "写真.JPG",
                                         base + "100%#?.png", base + "sjis\x8e\xca\x90\x5e.gif",
                                         base + "folder"};
    QVERIFY(DropOn(form_.get(), paths, Centre(form_->Memo1)));
    QTRY_VERIFY(!form_->DropInProgress());
    std::vector<std::string> seen;
    for (const auto& call : job.Calls()) seen.push_back(call.Path);
    QCOMPARE(seen, paths);
  }

  void ThirdFileFailingEndsTheDrop() {
    std::vector<std::string> paths{Make("a.txt"), Make("b.txt"), Make("bad.bmp"), Make("d.txt"),
                                   Make("e.txt")};
    QVERIFY(DropOn(form_.get(), paths, Centre(form_->Panel4)));
    QTRY_VERIFY(!form_->DropInProgress());
    // The file that stopped the drop is named with its error, and the files left are counted.
    const QString error = QString::fromStdString(DisplayErrorText(kInvalidBitmapText));
    const QStringList two{"対象外ファイル (a.txt)", "対象外ファイル (b.txt)",
                          "中断 (bad.bmp) " + error, "残り 2 個のファイルは処理していません",
                          "完了: 5 個 (対象外 2, 失敗 1, 未処理 2)"};
    QCOMPARE(Logged(), two);
    QCOMPARE(boxes_, QStringList{error});
    QCOMPARE(log_at_box_, two);
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files).size(), 5);  // no output, no copy
    // The program carries on: a later drop is handled afresh.
    QVERIFY(DropOn(form_.get(), {Make("f.txt")}, Centre(form_->Panel4)));
    QTRY_VERIFY(!form_->DropInProgress());
    QCOMPARE(Logged(), two + QStringList{"対象外ファイル (f.txt)"});
    QCOMPARE(boxes_.size(), 1);
  }

  // While the first file of a drop is slow, the window stays live: it shows its progress, a
  // change of a setting or an options switch applies from the next file on, and a second drop
  // waits its turn.
  void DropDuringALongDrop() {
    TRecordingJob job;
    UseJob(job);
    const std::string base = QFile::encodeName(dir_->path()).toStdString() + "/";
    QVERIFY(DropOn(form_.get(), {base + "slow.bmp", base + "2.bmp"}, Centre(form_->Panel4)));
    QVERIFY(job.WaitUntilSlowStarted());
    QCOMPARE(form_->windowTitle(), QStringLiteral("Kestrune (1/2)"));
    // The status line: the bar's "1 / 2" and the file in hand.
    QVERIFY(form_->prgDrop->isVisible());
    QCOMPARE(form_->prgDrop->text(), QStringLiteral("1 / 2"));
    QCOMPARE(form_->lblFile->text(),
             QFile::decodeName(QByteArray::fromStdString(base + "slow.bmp")));
    QVERIFY(!form_->lblWaiting->isVisible());
    QTest::mouseClick(form_->RadioButton2, Qt::LeftButton);
    QTest::keyClicks(form_->txtOutputDir, "/out");
    form_->cmbDirection->setCurrentIndex(1);
    form_->Switch("lossless")->trigger();
    form_->Switch("auto-orient")->trigger();
    QVERIFY(DropOn(form_.get(), {base + "3.bmp"}, Centre(form_->Memo1)));
    QTest::qWait(50);
    QCOMPARE(job.Calls().size(), size_t(1));  // nothing overtakes the slow file
    QCOMPARE(Logged(), QStringList());
    QVERIFY(form_->lblWaiting->isVisible());
    QCOMPARE(form_->lblWaiting->text(), QStringLiteral("待機中: 1 件"));
    job.Release();
    QTRY_VERIFY(!form_->DropInProgress());
    // The bar and the waiting count gone with the last drop.
    QVERIFY(!form_->prgDrop->isVisible());
    QVERIFY(!form_->lblWaiting->isVisible());
    QCOMPARE(form_->lblFile->text(), QString());
    QCOMPARE(Logged(), (QStringList{"変換完了 (slow.bmp)", "変換完了 (2.bmp)",
                                    "完了: 2 個 (変換 2)", "変換完了 (3.bmp)"}));
    const auto calls = job.Calls();
    QCOMPARE(calls.size(), size_t(3));
    QVERIFY(!calls[0].Settings.OutDir);
    QCOMPARE(calls[0].Settings.Direction, 0);
    QCOMPARE(calls[0].Settings.Lossless, false);
    QCOMPARE(calls[0].Settings.AutoOrient, false);
    for (size_t i = 1; i < 3; ++i) {
      QVERIFY(calls[i].Settings.OutDir);
      QCOMPARE(*calls[i].Settings.OutDir, std::string("/out"));
      QCOMPARE(calls[i].Settings.Direction, 1);
      QCOMPARE(calls[i].Settings.Lossless, true);
      QCOMPARE(calls[i].Settings.KeepMetadata, false);
      QCOMPARE(calls[i].Settings.AutoOrient, true);
    }
    QCOMPARE(form_->windowTitle(), QStringLiteral("Kestrune"));
  }

  // A drop queued behind one that fails is handled only after the error box is closed.
  void ErrorBoxComesBeforeTheWaitingDrop() {
    TRecordingJob job;
    UseJob(job);
    const std::string base = QFile::encodeName(dir_->path()).toStdString() + "/";
    QVERIFY(DropOn(form_.get(), {base + "slow.bmp", base + "bad.bmp", base + "skipped.bmp"},
                   Centre(form_->Panel4)));
    QVERIFY(job.WaitUntilSlowStarted());
    QVERIFY(DropOn(form_.get(), {base + "next.bmp"}, Centre(form_->Panel4)));
    job.Release();
    QTRY_VERIFY(!form_->DropInProgress());
    QCOMPARE(boxes_, QStringList{"cannot read bad.bmp."});
    const QStringList stopped{"変換完了 (slow.bmp)", "中断 (bad.bmp) cannot read bad.bmp.",
                              "残り 1 個のファイルは処理していません",
                              "完了: 3 個 (変換 1, 失敗 1, 未処理 1)"};
    QCOMPARE(log_at_box_, stopped);
    QCOMPARE(Logged(), stopped + QStringList{"変換完了 (next.bmp)"});
  }

  // Closing the window in the middle of a drop lets the file in hand finish and drops the rest.
  void ClosingDuringADropWaitsForTheFileInHand() {
    TRecordingJob job;
    UseJob(job);
    const std::string base = QFile::encodeName(dir_->path()).toStdString() + "/";
    QVERIFY(DropOn(form_.get(), {base + "slow.bmp", base + "2.bmp"}, Centre(form_->Panel4)));
    QVERIFY(job.WaitUntilSlowStarted());
    std::thread releaser([&job] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      job.Release();
    });
    form_.reset();
    releaser.join();
    QCOMPARE(job.Calls().size(), size_t(1));
  }

  // The controls as set when the file starts reach the real job: a portrait bitmap goes to the
  // chosen folder (a Japanese name) under the "PSP_" name. When the drop ends, its output has
  // been flushed to disk.
  void SettingsReachTheJob() {
    const QString tall = MakeTallBitmap();
    const QString out = dir_->filePath(QStringLiteral("出力"));
    QVERIFY(QDir().mkdir(out));
    QTest::mouseClick(form_->RadioButton2, Qt::LeftButton);
    form_->txtOutputDir->setText(out);
    form_->cmbAddPSP->setCurrentIndex(0);
    QVERIFY(DropOn(form_.get(), {QFile::encodeName(tall).toStdString()}, Centre(form_->Panel4)));
    QTRY_VERIFY(!form_->DropInProgress());
    QCOMPARE(Logged(), QStringList{"変換完了 (tall.bmp)"});
    QCOMPARE(QDir(out).entryList(QDir::Files), QStringList{"PSP_tall.bmp"});
    QVERIFY(!OutputsAwaitingSync());
  }

  // A drop whose outputs go into a folder with a user's own files named close to the hidden
  // temporaries' form leaves every one of them, on the default road and the named one.
  void UsersOwnFilesSurviveADrop() {
    const QStringList own = {".kestrune-", ".kestrune-abcdef", ".kestrune-backup",
                             ".kestrune-notes.txt", ".kestrune-Ab12Cd"};
    const QString tall = MakeTallBitmap();
    QTest::mouseClick(form_->RadioButton2, Qt::LeftButton);
    for (const char* road : {"default", "named"}) {
      // A folder of its own for each road: a folder is swept once a process.
      const QString out = dir_->filePath(QString::fromUtf8(road));
      QVERIFY(QDir().mkdir(out));
      form_->txtOutputDir->setText(out);
      for (const QString& name : own) {
        QFile file(out + "/" + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("mine");
      }
      if (std::string(road) == "named") qputenv("KESTRUNE_NO_O_TMPFILE", "1");
      QVERIFY(DropOn(form_.get(), {QFile::encodeName(tall).toStdString()}, Centre(form_->Panel4)));
      QTRY_VERIFY(!form_->DropInProgress());
      qunsetenv("KESTRUNE_NO_O_TMPFILE");
      QStringList expected = own;
      expected << QStringLiteral("tall_PSP.bmp");
      expected.sort();
      QCOMPARE(QDir(out).entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
      for (const QString& name : own) {
        QFile file(out + "/" + name);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(name));
        QCOMPARE(file.readAll(), QByteArray("mine"));
      }
    }
  }

  // What kestrune-cli says on standard error the window says in Japanese, on lines of their
  // own under the file's line: an animated GIF that loses its frames, and the reason a copy
  // failed (here its folder does not exist).
  void WarningsAndCopyReasonsAreLogged() {
    // A 1 x 2 GIF of two frames: each frame two pixels of colour 0 (LZW: clear, 0, 0, end).
    const QByteArray frame("\x2c\0\0\0\0\x01\0\x02\0\0\x02\x02\x04\x0a\0", 15);
    QFile gif(dir_->filePath(QStringLiteral("anim.gif")));
    QVERIFY(gif.open(QIODevice::WriteOnly));
    gif.write(QByteArray("GIF89a\x01\0\x02\0\x80\0\0\0\0\0\xff\xff\xff", 19) + frame + frame +
              QByteArray(";"));
    gif.close();
    // A 2 x 1 bitmap (landscape: copied), made from the 1 x 2 one.
    const QString tall = MakeTallBitmap();
    QFile wide_file(tall);
    QVERIFY(wide_file.open(QIODevice::ReadOnly));
    QByteArray wide = wide_file.readAll();
    wide_file.close();
    wide[18] = 2;
    wide[22] = 1;
    QFile out(dir_->filePath(QStringLiteral("wide.bmp")));
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(wide);
    out.close();

    QVERIFY(DropOn(form_.get(), {QFile::encodeName(gif.fileName()).toStdString()},
                   Centre(form_->Panel4)));
    QTRY_VERIFY(!form_->DropInProgress());
    const QString missing = dir_->filePath(QStringLiteral("none"));
    QTest::mouseClick(form_->RadioButton2, Qt::LeftButton);
    form_->txtOutputDir->setText(missing);
    QVERIFY(DropOn(form_.get(), {QFile::encodeName(out.fileName()).toStdString()},
                   Centre(form_->Panel4)));
    QTRY_VERIFY(!form_->DropInProgress());
    QCOMPARE(Logged(),
             (QStringList{"変換完了 (anim.gif)",
                          "注意 (anim.gif) 全 2 フレームのうち最初のフレームだけを残しました "
                          "(アニメーションは失われます)",
                          "コピーが失敗しました (wide.bmp)",
                          "コピー失敗の理由 (wide.bmp) " + missing +
                              "/wide_PSP.bmp: " + QString::fromStdString(JapaneseReason(ENOENT))}));
    QCOMPARE(boxes_, QStringList());
  }

  // A dropped folder: with フォルダの中も変換 off it stays one file of the drop, not handled;
  // with it on it stands for the pictures under it, depth first in name order, mirrored under
  // the chosen output folder, and a file already named as an output is skipped and counted,
  // and the other files are counted by extension, naming the switch that would read them.
  void DroppedFolderWithTheRecursiveSwitch() {
    const QString tall = MakeTallBitmap();
    QDir root(dir_->path());
    QVERIFY(root.mkpath(QStringLiteral("photos/sub")));
    QVERIFY(QFile::copy(tall, dir_->filePath(QStringLiteral("photos/b.bmp"))));
    QVERIFY(QFile::copy(tall, dir_->filePath(QStringLiteral("photos/sub/a.bmp"))));
    QVERIFY(QFile::copy(tall, dir_->filePath(QStringLiteral("photos/c_PSP.bmp"))));
    for (const char* other : {"photos/IMG.HEIC", "photos/sub/clip.MOV"}) {
      QFile file(dir_->filePath(QString::fromLatin1(other)));
      QVERIFY(file.open(QIODevice::WriteOnly));
    }
    const std::string photos =
        QFile::encodeName(dir_->filePath(QStringLiteral("photos"))).toStdString();

    QVERIFY(DropOn(form_.get(), {photos}, Centre(form_->Panel4)));
    QTRY_VERIFY(!form_->DropInProgress());
    QCOMPARE(Logged(), (QStringList{"対象外ファイル (photos)"}));

    form_->Switch("recursive")->trigger();
    const QString out = dir_->filePath(QStringLiteral("out"));
    QTest::mouseClick(form_->RadioButton2, Qt::LeftButton);
    form_->txtOutputDir->setText(out);
    QVERIFY(DropOn(form_.get(), {photos}, Centre(form_->Panel4)));
    QTRY_VERIFY(!form_->DropInProgress());
    QCOMPARE(
        Logged(),
        (QStringList{"対象外ファイル (photos)", "変換完了 (b.bmp)", "変換完了 (a.bmp)",
                     "出力名のファイル 1 個は変換しませんでした",
                     "読まなかったファイル: .HEIC 1 個、.MOV 1 個 (.HEIC はオプションの「HEIC・"
                     "WebP・TIFF も読む」をオンにすると読みます)",
                     "完了: 3 個 (変換 2, 未処理 1)"}));
    QVERIFY(QFile::exists(out + "/photos/b_PSP.bmp"));
    QVERIFY(QFile::exists(out + "/photos/sub/a_PSP.bmp"));
    QVERIFY(!QFile::exists(out + "/photos/c_PSP_PSP.bmp"));
    QCOMPARE(boxes_, QStringList());
  }

  // A landscape PNG that its EXIF orientation shows as portrait is copied with 向きを自動補正
  // off, and the line under it names the switch; with the switch on it is turned.
  void PortraitByExifNamesTheSwitch() {
    const QString path = dir_->filePath(QStringLiteral("side.png"));
    TBitmap picture;
    picture.Allocate32(3, 2);
    WritePng(picture, QFile::encodeName(path).toStdString());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    file.close();
    // An eXIf chunk after IHDR: big-endian TIFF data, IFD0 with Orientation 6 alone.
    const QByteArray exif("MM\0*\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01\0\x06\0\0\0\0\0\0", 26);
    QByteArray chunk = QByteArray("\0\0\0", 3) + char(exif.size()) + "eXIf" + exif;
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(chunk.constData() + 4),
                            static_cast<uInt>(chunk.size() - 4));
    for (int shift : {24, 16, 8, 0}) chunk += char((crc >> shift) & 0xFF);
    bytes.insert(33, chunk);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    const std::vector<std::string> paths{QFile::encodeName(path).toStdString()};
    QVERIFY(DropOn(form_.get(), paths, Centre(form_->Panel4)));
    QTRY_VERIFY(!form_->DropInProgress());
    QVERIFY(QFile::remove(dir_->filePath(QStringLiteral("side_PSP.png"))));
    form_->Switch("auto-orient")->trigger();
    QVERIFY(DropOn(form_.get(), paths, Centre(form_->Panel4)));
    QTRY_VERIFY(!form_->DropInProgress());
    QCOMPARE(Logged(), (QStringList{"コピーのみ (side.png)",
                                    "注意 (side.png) EXIF の向きでは縦長に表示される画像です。"
                                    "オプションの「向きを自動補正」をオンにすると回転します",
                                    "変換完了 (side.png)"}));
  }

  // "出力先指定" with an empty folder box names no folder: the file's cannot-create error,
  // and nothing written (at the root least of all).
  void EmptyOutputFolderRaisesTheCreateError() {
    const QString tall = MakeTallBitmap();
    QTest::mouseClick(form_->RadioButton2, Qt::LeftButton);
    QCOMPARE(form_->txtOutputDir->text(), QString());
    QVERIFY(DropOn(form_.get(), {QFile::encodeName(tall).toStdString()}, Centre(form_->Panel4)));
    QTRY_VERIFY(!form_->DropInProgress());
    const QString error = "ファイル \"tall_PSP.bmp\". No such file or directory を作成できません.";
    QCOMPARE(boxes_, QStringList{error});
    QCOMPARE(Logged(),
             (QStringList{"中断 (tall.bmp) " + error, "残り 0 個のファイルは処理していません"}));
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files | QDir::Hidden), QStringList{"tall.bmp"});
    QVERIFY(!QFile::exists(QStringLiteral("/tall_PSP.bmp")));
  }

  // A relative name on the command line while the current folder is gone cannot be made
  // absolute: its drop fails on it with the reason, as kestrune-cli's file does, and nothing
  // is read or written elsewhere.
  void RelativeNameWithoutCurrentFolderIsRefused() {
    const int saved = ::open(".", O_RDONLY | O_DIRECTORY);
    QVERIFY(saved >= 0);
    const QByteArray gone = QFile::encodeName(dir_->filePath(QStringLiteral("gone")));
    QVERIFY(QDir().mkdir(QFile::decodeName(gone)));
    QVERIFY(::chdir(gone.constData()) == 0 && ::rmdir(gone.constData()) == 0);
    const TCommandLine command = ParseCommandLine({"tall.bmp"});
    form_->WMDropFiles(command.Files);
    QTRY_VERIFY(!form_->DropInProgress());
    const bool back = ::fchdir(saved) == 0;
    ::close(saved);
    QVERIFY(back);
    QCOMPARE(command.Files, std::vector<std::string>{"tall.bmp"});
    const QString error = "the current folder cannot be found: No such file or directory.";
    QCOMPARE(boxes_, QStringList{error});
    QCOMPARE(Logged(),
             (QStringList{"中断 (tall.bmp) " + error, "残り 0 個のファイルは処理していません"}));
    QVERIFY(!QFile::exists(QStringLiteral("/tall_PSP.bmp")));
  }

  // A name cannot split a log line or the error box's text: control characters are escaped.
  void ControlCharactersInNamesAreEscaped() {
    const std::string base = QFile::encodeName(dir_->path()).toStdString() + "/";
    QVERIFY(DropOn(form_.get(), {Make("a\nb.txt"), base + "gone\t.png"}, Centre(form_->Panel4)));
    QTRY_VERIFY(!form_->DropInProgress());
    const QString error =
        "ファイル \"" + dir_->path() + "/gone\\t.png\". No such file or directory は開けません.";
    QCOMPARE(Logged(), (QStringList{"対象外ファイル (a\\nb.txt)", "中断 (gone\\t.png) " + error,
                                    "残り 0 個のファイルは処理していません",
                                    "完了: 2 個 (対象外 1, 失敗 1)"}));
    QCOMPARE(boxes_, QStringList{error});
  }

  // Ctrl+O: the chosen files are one drop, in the order chosen; the dialog opens in the home
  // folder, then where the last files were chosen; cancelling does nothing.
  void AddFilesAreOneDrop() {
    TRecordingJob job;
    UseJob(job);
    const QString base = dir_->path();
    QList<QStringList> answers{{base + "/b.bmp", base + "/a.jpg"}, {}};
    QStringList titles, starts;
    form_->SetAddFilesDialog([&](QWidget*, const QString& title, const QString& start) {
      titles << title;
      starts << start;
      return answers.takeFirst();
    });
    form_->activateWindow();
    QTest::keyClick(form_->cmbAddPSP, Qt::Key_O, Qt::ControlModifier);
    QTRY_VERIFY(!form_->DropInProgress());
    QTest::keyClick(form_->Memo1, Qt::Key_O, Qt::ControlModifier);  // cancelled
    QTRY_VERIFY(!form_->DropInProgress());
    QCOMPARE(Logged(),
             (QStringList{"変換完了 (b.bmp)", "変換完了 (a.jpg)", "完了: 2 個 (変換 2)"}));
    QCOMPARE(titles, QStringList(2, QStringLiteral("ファイルを追加")));
    QCOMPARE(starts, (QStringList{QDir::homePath(), base}));
  }

  // Keyboard only, with Qt's own dialog in Japanese: Ctrl+O, type two names, Enter.
  void AddFilesWithTheKeyboardOnly() {
    QVERIFY(InstallQtTranslation());
    TRecordingJob job;
    UseJob(job);
    Make(QStringLiteral("one.bmp"));
    Make(QStringLiteral("two.PNG"));
    const QByteArray saved_home = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(dir_->path()));
    QString title, cancel;
    QStringList filters;
    QFileDialog::FileMode mode = QFileDialog::AnyFile;
    bool name_has_focus = false;
    WhenModalShown([&](QWidget* modal) {
      auto* dialog = qobject_cast<QFileDialog*>(modal);
      if (!dialog) return modal->close(), void();
      title = dialog->windowTitle();
      filters = dialog->nameFilters();
      mode = dialog->fileMode();
      cancel = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->text();
      // Activated as a window manager would; the keys then go wherever the focus is.
      dialog->windowHandle()->requestActivate();
      for (int i = 0; i < 100 && QGuiApplication::focusWindow() != dialog->windowHandle(); ++i)
        QTest::qWait(10);
      QWidget* focus = QApplication::focusWidget();
      name_has_focus = focus && focus->objectName() == "fileNameEdit";
      QTest::keyClicks(focus, QStringLiteral("\"one.bmp\" \"two.PNG\""));
      QTest::keyClick(focus, Qt::Key_Return);
      // Never left open: a failure above shows in the checks below, not as a hang.
      if (QApplication::activeModalWidget() == dialog) dialog->reject();
    });
    form_->activateWindow();
    QTest::keyClick(form_->Memo1, Qt::Key_O, Qt::ControlModifier);
    qputenv("HOME", saved_home);
    QTRY_VERIFY(!form_->DropInProgress());
    QCOMPARE(title, QStringLiteral("ファイルを追加"));
    QCOMPARE(filters, QStringList{AddFilesFilter()});
    QCOMPARE(mode, QFileDialog::ExistingFiles);
    QVERIFY(name_has_focus);
    QCOMPARE(cancel, QStringLiteral("キャンセル"));
    QCOMPARE(Logged(),
             (QStringList{"変換完了 (one.bmp)", "変換完了 (two.PNG)", "完了: 2 個 (変換 2)"}));
  }

  // The dialog's filter lists the names the job takes, in any letter case, and no others:
  // its patterns match so even where they are matched with the letter case (fnmatch, as a
  // desktop's own file chooser does), and Qt's dialog lists them.
  void AddFilesFilterTakesEveryLetterCase() {
    const QStringList names{"a.Jpg",  "b.pNg", "c.BMP",  "d.gif", "e.txt",
                            "f.jpeg", "g.GiF", "h.bmpx", "jpg"};
    const QStringList taken{"a.Jpg", "b.pNg", "c.BMP", "d.gif", "g.GiF"};
    const QString filter = AddFilesFilter();
    const QStringList patterns =
        filter.mid(filter.indexOf('(') + 1).chopped(1).split(' ', Qt::SkipEmptyParts);
    QStringList matched;
    for (const QString& name : names)
      for (const QString& pattern : patterns)
        if (::fnmatch(pattern.toUtf8().constData(), name.toUtf8().constData(), 0) == 0) {
          matched << name;
          break;
        }
    QCOMPARE(matched, taken);
    for (const QString& name : names) Make(name);
    QFileDialog dialog(form_.get(), QString(), dir_->path(), AddFilesFilter());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.show();
    auto* list = dialog.findChild<QListView*>(QStringLiteral("listView"));
    QVERIFY(list);
    auto shown = [&] {
      QStringList names;
      const QModelIndex root = list->rootIndex();
      for (int row = 0; row < list->model()->rowCount(root); ++row)
        names << list->model()->index(row, 0, root).data().toString();
      names.sort();
      return names;
    };
    QTRY_COMPARE(shown(), taken);
  }

  void DragsWithoutLocalFilesAreRefused() {
    QMimeData mime;
    mime.setUrls({QUrl(QStringLiteral("https://example.org/a.bmp"))});
    mime.setText(QStringLiteral("https://example.org/a.bmp"));
    QDragEnterEvent enter(Centre(form_->Panel4), Qt::CopyAction, &mime, Qt::LeftButton,
                          Qt::NoModifier);
    QCoreApplication::sendEvent(form_->windowHandle(), &enter);
    QVERIFY(!enter.isAccepted());
  }
};

}  // namespace kestrune::test

int main(int argc, char** argv) {
  return kestrune::test::RunWindowTests<kestrune::test::TDropTest>(argc, argv);
}

#include "test_window_drops.moc"
