// SPDX-License-Identifier: MIT
// Program start: the window program's command line, and the window's place on the screen.
#include <QDir>
#include <QRect>
#include <QRegularExpression>
#include <QTest>

#include "WindowTestSupport.h"
#include "app/CommandLine.h"
#include "app/ScreenPlacement.h"

// Registering TCommandAction as a metatype lets it be a QTest data column and be read back with
// QFETCH; without it addColumn<TCommandAction> does not compile.
Q_DECLARE_METATYPE(kestrune::TCommandAction)

namespace kestrune::test {

// Every slot here is a test; each _data slot supplies the rows for the slot of the same name
// without the suffix.
class TStartTest : public QObject {
  Q_OBJECT

 private slots:
  // Each row gives the arguments, the expected action, the expected files and the expected problem
  // text, which is empty when there is no problem.
  void CommandLine_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<TCommandAction>("action");
    QTest::addColumn<QStringList>("files");  // "~" stands for the working folder
    QTest::addColumn<QString>("problem");
    using A = TCommandAction;
    QTest::newRow("nothing") << QStringList{} << A::Run << QStringList{} << "";
    QTest::newRow("files in order, relative ones made absolute")
        << QStringList{"/p/b.jpg", "a.bmp", "sub/写真.PNG"} << A::Run
        << QStringList{"/p/b.jpg", "~/a.bmp", "~/sub/写真.PNG"} << "";
    QTest::newRow("after --, names that start with - are files")
        << QStringList{"--", "-x.gif", "--help"} << A::Run << QStringList{"~/-x.gif", "~/--help"}
        << "";
    QTest::newRow("a lone - is a file") << QStringList{"-"} << A::Run << QStringList{"~/-"} << "";
    // Help is chosen even though it comes after a file, and the expected file list is then empty.
    QTest::newRow("-h") << QStringList{"a.bmp", "-h"} << A::Help << QStringList{} << "";
    QTest::newRow("--help") << QStringList{"--help"} << A::Help << QStringList{} << "";
    QTest::newRow("-V") << QStringList{"-V"} << A::Version << QStringList{} << "";
    QTest::newRow("--version beside an option Qt takes later")
        << QStringList{"-platform", "xcb", "--version"} << A::Version << QStringList{} << "";
    // Only the first unknown option, --bogus, is named in the problem, and a.bmp is still
    // collected alongside the error.
    QTest::newRow("unknown option") << QStringList{"a.bmp", "--bogus", "-z"} << A::UsageError
                                    << QStringList{"~/a.bmp"} << "unknown option --bogus";
    // Each Qt option takes the next argument as its value, so offscreen is not a file and
    // -qwindowtitle takes -x.bmp; --style=fusion carries its value after the equals sign.
    QTest::newRow("Qt's own options and their values are passed over")
        << QStringList{"-platform", "offscreen",     "a.bmp", "--style=fusion",
                       "-reverse",  "-qwindowtitle", "-x.bmp"}
        << A::Run << QStringList{"~/a.bmp"} << "";
    // As the last argument, -style has no value left to take, so it is reported as an unknown
    // option.
    QTest::newRow("a Qt option without its value")
        << QStringList{"a.bmp", "-style"} << A::UsageError << QStringList{"~/a.bmp"}
        << "unknown option -style";
  }
  void CommandLine() {
    QFETCH(QStringList, args);
    QFETCH(TCommandAction, action);
    QFETCH(QStringList, files);
    QFETCH(QString, problem);
    std::vector<std::string> argv;
    // Only the arguments go into argv, since no program name is added in front of them.
    for (const QString& arg : args) argv.push_back(arg.toStdString());
    const TCommandLine command = ParseCommandLine(argv);
    QCOMPARE(command.Action, action);
    QStringList got;
    for (const std::string& file : command.Files) got << QString::fromStdString(file);
    // Only a leading ~ is replaced, so ~/a.bmp becomes the current folder followed by /a.bmp,
    // while /p/b.jpg stays as it is.
    files.replaceInStrings(QRegularExpression("^~"), QDir::currentPath());
    QCOMPARE(got, files);
    QCOMPARE(QString::fromStdString(command.Problem), problem);
  }

  // Only -platform and the environment's display variables name a display.
  void NoDisplay() {
    const TCommandLine plain = ParseCommandLine({"a.bmp"});
    const std::string none =
        "kestrune: cannot open the window: no display (DISPLAY and WAYLAND_DISPLAY are not "
        "set)\n";
    // Null pointers and empty strings both count as unset, so they give the same message.
    QCOMPARE(NoDisplayText(plain, nullptr, nullptr, nullptr), none);
    QCOMPARE(NoDisplayText(plain, "", "", ""), none);
    // Any one non-empty value is enough, and the empty result means there is nothing to report.
    QCOMPARE(NoDisplayText(plain, ":0", nullptr, nullptr), std::string());
    QCOMPARE(NoDisplayText(plain, nullptr, "wayland-0", nullptr), std::string());
    QCOMPARE(NoDisplayText(plain, nullptr, nullptr, "offscreen"), std::string());
    // A -platform on the command line is enough even when all three values are unset.
    QCOMPARE(NoDisplayText(ParseCommandLine({"-platform", "offscreen"}), nullptr, nullptr, nullptr),
             std::string());
    QCOMPARE(UsageErrorText("unknown option -z"),
             std::string("kestrune: unknown option -z\nTry 'kestrune --help' for more "
                         "information.\n"));
  }

  void HelpAndVersionTexts() {
    // KESTRUNE_VERSION joins the neighbouring literals by string-literal concatenation, so it must
    // be a string literal.
    QCOMPARE(QString::fromStdString(VersionText()),
             QStringLiteral("kestrune " KESTRUNE_VERSION "\n"));
    const QString usage = QString::fromStdString(UsageText());
    // Only the two option lines are checked, so other wording in the usage text may change freely.
    for (const char* option : {"-h, --help", "-V, --version"}) QVERIFY(usage.contains(option));
  }

  void FitOnScreen_data() {
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QRect>("fitted");
    QTest::newRow("fits: left alone")
        << QRect(213, 268, 398, 353) << QRect(0, 0, 1920, 1040) << QRect(213, 268, 398, 353);
    // The frame's bottom, 268 + 353 = 621, is past 540, so y becomes 540 - 353 = 187.
    QTest::newRow("scale 2 on 1920 x 1080: moved up")
        << QRect(213, 268, 398, 353) << QRect(0, 0, 960, 540) << QRect(213, 187, 398, 353);
    // The frame's right edge, 213 + 398 = 611, is past 500, so x becomes 500 - 398 = 102.
    QTest::newRow("narrow screen: moved left")
        << QRect(213, 268, 398, 353) << QRect(0, 0, 500, 800) << QRect(102, 268, 398, 353);
    // The frame starts left of and above the available area, so it is moved to that area's
    // top-left corner, 1920, 32.
    QTest::newRow("panel on top, second screen on the right")
        << QRect(1900, 10, 398, 353) << QRect(1920, 32, 1280, 992) << QRect(1920, 32, 398, 353);
    // Both sides exceed 341 x 256, so the result is exactly the available rectangle.
    QTest::newRow("larger than the screen: shrunk to it")
        << QRect(213, 268, 398, 353) << QRect(0, 0, 341, 256) << QRect(0, 0, 341, 256);
  }
  void FitOnScreen() {
    QFETCH(QRect, frame);
    QFETCH(QRect, available);
    QFETCH(QRect, fitted);
    QCOMPARE(kestrune::FitOnScreen(frame, available), fitted);
  }
};

}  // namespace kestrune::test

int main(int argc, char** argv) {
  // The test class is run through RunWindowTests with the program's arguments, and its result
  // becomes the exit code.
  return kestrune::test::RunWindowTests<kestrune::test::TStartTest>(argc, argv);
}

#include "test_window_start.moc"
