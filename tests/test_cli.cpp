// kestrune-cli as a user runs it: options, log lines on standard output, errors on
// standard error, exit status.
#include <filesystem>

#include "TestSupport.h"
#include "formats/Bitmap.h"

namespace kestrune {
namespace {

using test::FileExists;
using test::ShellQuote;
using test::TempDir;

// Result of one kestrune-cli run: its exit status and everything it wrote to standard output and
// standard error.
struct CliRun {
  int status;
  std::string out, err;
};

// Runs from inside the temporary folder so that relative file names resolve there. The folder and
// the binary are quoted, but `arguments` goes to the shell as written, so a test can quote names
// itself, as in 'out dir'.
CliRun Cli(const TempDir& dir, const std::string& arguments) {
  CliRun run;
  run.status = test::RunCommand(
      "cd " + ShellQuote(dir.Path()) + " && " + ShellQuote(test::CliPath()) + " " + arguments,
      &run.out, &run.err);
  return run;
}

// Log lines without their time stamps; every line must carry one.
std::vector<std::string> Messages(const std::string& out) {
  // Each 'd' must be a digit and every other character must match exactly. For example,
  // "2007-02-03 09:05:07  変換完了 (a.jpg)" becomes "変換完了 (a.jpg)".
  const std::string shape = "dddd-dd-dd dd:dd:dd  ";  // d: a digit
  std::vector<std::string> messages;
  size_t start = 0;
  // A trailing newline moves `start` to out.size() and ends the loop, so it adds no empty message.
  // Text without a final newline gets npos, so its last line is still taken whole.
  while (start < out.size()) {
    size_t end = out.find('\n', start);
    std::string text = out.substr(start, end - start);
    bool stamped = text.size() >= shape.size();
    for (size_t i = 0; stamped && i < shape.size(); ++i)
      stamped = shape[i] == 'd' ? std::isdigit(static_cast<unsigned char>(text[i])) != 0
                                : text[i] == shape[i];
    EXPECT_TRUE(stamped) << text;
    // A line without a stamp is kept whole, so that the failed comparison shows it.
    messages.push_back(stamped ? text.substr(shape.size()) : text);
    start = end == std::string::npos ? out.size() : end + 1;
  }
  return messages;
}

TEST(Cli, UsageErrorsExitTwo) {
  TempDir dir;
  // Each case must exit with status 2, print the usage text on standard error and print nothing on
  // standard output.
  for (const char* arguments : {"", "--bogus a.bmp", "--quality 101 a.bmp", "--quality x a.bmp",
                                "--name middle a.bmp", "--direction up a.bmp", "--out-dir"}) {
    CliRun run = Cli(dir, arguments);
    EXPECT_EQ(run.status, 2) << arguments;
    EXPECT_NE(run.err.find("Usage: kestrune-cli"), std::string::npos) << arguments;
    EXPECT_EQ(run.out, "") << arguments;
  }
  CliRun help = Cli(dir, "--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--keep-going"), std::string::npos);
  CliRun version = Cli(dir, "--version");
  EXPECT_EQ(version.status, 0);
  // rfind at position 0 returns 0 only when the output starts with "kestrune-cli ".
  EXPECT_EQ(version.out.rfind("kestrune-cli ", 0), 0u);
}

TEST(Cli, ConvertsRelativePathsBesideTheInputWithOptions) {
  TempDir dir;
  test::WriteTestBmp(dir / "tall.bmp", 2, 3);
  test::WriteTestBmp(dir / "-dash.bmp", 3, 2);
  std::filesystem::create_directory(dir / "out dir");
  // The options come after tall.bmp and still apply to it. "--" makes "-dash.bmp" a file name, and
  // notes.txt is reported as a file that is not handled.
  CliRun run =
      Cli(dir, "tall.bmp --name prefix --direction ccw --out-dir 'out dir' -- -dash.bmp notes.txt");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(Messages(run.out),
            (std::vector<std::string>{"変換完了 (tall.bmp)", "コピーのみ (-dash.bmp)",
                                      "対象外ファイル (notes.txt)"}));
  TBitmap out;
  out.LoadFromFile(dir / "out dir/PSP_tall.bmp");
  EXPECT_EQ(out.Width(), 3);
  // Turned counter-clockwise, output (0, 0) comes from the source's top-right pixel (x 1, y 0),
  // whose value is 0 << 12 | 1 = 1.
  EXPECT_EQ(reinterpret_cast<const uint32_t*>(out.ScanLine(0))[0], 1u);  // counter-clockwise
  EXPECT_TRUE(FileExists(dir / "out dir/PSP_-dash.bmp"));

  CliRun beside = Cli(dir, "tall.bmp");
  EXPECT_EQ(Messages(beside.out), std::vector<std::string>{"変換完了 (tall.bmp)"});
  EXPECT_TRUE(FileExists(dir / "tall_PSP.bmp"));
}

TEST(Cli, ErrorStopsTheBatchUnlessKeepGoing) {
  TempDir dir;
  test::WriteFileBytes(dir / "bad.bmp", std::vector<uint8_t>(40, 'x'));
  test::WriteTestBmp(dir / "good.bmp", 2, 3);
  // Without --keep-going, the first failure ends the run with status 1 before good.bmp is touched.
  // The error text gets a period on standard error.
  CliRun stop = Cli(dir, "bad.bmp good.bmp");
  EXPECT_EQ(stop.status, 1);
  EXPECT_EQ(stop.err, "ビットマップイメージが不正です.\n");
  EXPECT_EQ(stop.out, "");
  EXPECT_FALSE(FileExists(dir / "good_PSP.bmp"));

  // --keep-going still exits with 1, but goes on to convert good.bmp.
  CliRun go_on = Cli(dir, "--keep-going bad.bmp good.bmp");
  EXPECT_EQ(go_on.status, 1);
  EXPECT_EQ(go_on.err, "ビットマップイメージが不正です.\n");
  EXPECT_EQ(Messages(go_on.out), std::vector<std::string>{"変換完了 (good.bmp)"});
}

}  // namespace
}  // namespace kestrune
