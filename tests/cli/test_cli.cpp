// SPDX-License-Identifier: MIT
// kestrune-cli as a user runs it: options, log lines on standard output, errors on
// standard error, exit status.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

#include "GifTestSupport.h"
#include "TestSupport.h"
#include "formats/bmp/BmpReader.h"
#include "formats/png/PngWriter.h"
#include "picture/Bitmap.h"

namespace kestrune {
namespace {

using test::FileExists;
using test::ShellQuote;
using test::TempDir;

struct CliRun {
  int status;
  std::string out, err;
};

// Runs kestrune-cli in `dir`; `prefix` goes before the command (variables, a tracer).
CliRun Cli(const TempDir& dir, const std::string& arguments, const std::string& prefix = "") {
  CliRun run;
  run.status = test::RunCommand("cd " + ShellQuote(dir.Path()) + " && " + prefix +
                                    ShellQuote(test::CliPath()) + " " + arguments,
                                &run.out, &run.err);
  return run;
}

// Log lines without their time stamps; every line must carry one.
std::vector<std::string> Messages(const std::string& out) {
  const std::string shape = "dddd-dd-dd dd:dd:dd  ";  // d: a digit
  std::vector<std::string> messages;
  size_t start = 0;
  while (start < out.size()) {
    size_t end = out.find('\n', start);
    std::string text = out.substr(start, end - start);
    bool stamped = text.size() >= shape.size();
    for (size_t i = 0; stamped && i < shape.size(); ++i)
      stamped = shape[i] == 'd' ? std::isdigit(static_cast<unsigned char>(text[i])) != 0
                                : text[i] == shape[i];
    EXPECT_TRUE(stamped) << text;
    messages.push_back(stamped ? text.substr(shape.size()) : text);
    start = end == std::string::npos ? out.size() : end + 1;
  }
  return messages;
}

// A configuration home in `dir`: the file kestrune-cli reads there, and the variable to put
// before a command that points it there.
std::pair<std::string, std::string> ConfigHome(const TempDir& dir) {
  std::filesystem::create_directories(dir / "config/kestrune");
  return {dir / "config/kestrune/kestrune-cli.conf",
          "XDG_CONFIG_HOME=" + ShellQuote(dir / "config") + " "};
}

// A usage error is one line saying what is wrong and one pointing to --help, as GNU tools
// print them; nothing on standard output, no file handled.
TEST(Cli, UsageErrorsExitTwo) {
  TempDir dir;
  test::WriteTestBmp(dir / "a.bmp", 2, 3);
  const struct {
    const char* Arguments;
    const char* Problem;
  } cases[] = {
      {"", "no FILE given"},
      {"--bogus a.bmp", "unknown option --bogus"},
      {"--quality 101 a.bmp", "--quality takes 0 to 100, not '101'"},
      {"--quality x a.bmp", "--quality takes 0 to 100, not 'x'"},
      {"--name middle a.bmp", "--name takes prefix or suffix, not 'middle'"},
      {"--direction up a.bmp", "--direction takes cw or ccw, not 'up'"},
      {"--out-dir", "option --out-dir needs a value"},
      {"--out-dir '' a.bmp", "--out-dir needs a folder, not an empty name"},
      {"--out-dir= a.bmp", "--out-dir needs a folder, not an empty name"},
      {"-x a.bmp", "unknown option -x"},
      {"'--b\nd' a.bmp", "unknown option --b\\nd"},
      {"-j 0 a.bmp", "-j takes 1 to 64, not '0'"},
      {"--jobs 65 a.bmp", "-j takes 1 to 64, not '65'"},
      {"-jx a.bmp", "-j takes 1 to 64, not 'x'"},
      {"--jobs= a.bmp", "-j takes 1 to 64, not ''"},
      {"-j 1000 a.bmp", "-j takes 1 to 64, not '1000'"},
      {"a.bmp --jobs", "option --jobs needs a value"},
      {"--fit a.bmp",
       "--fit takes WxH (1 to 65535 each), psp, vita, 720p, 1080p or none, not "
       "'a.bmp'"},
      {"--fit 0x272 a.bmp",
       "--fit takes WxH (1 to 65535 each), psp, vita, 720p, 1080p or none, not '0x272'"},
      {"--fit=480 a.bmp",
       "--fit takes WxH (1 to 65535 each), psp, vita, 720p, 1080p or none, not '480'"},
      {"--fit psp --lossless a.bmp", "--fit cannot be used with --lossless"},
      {"--lossless --fit=800x480 a.bmp", "--fit cannot be used with --lossless"},
      {"--lossless --srgb a.bmp", "--srgb cannot be used with --lossless"},
  };
  for (const auto& c : cases) {
    CliRun run = Cli(dir, c.Arguments);
    EXPECT_EQ(run.status, 2) << c.Arguments;
    EXPECT_EQ(run.err, std::string("kestrune-cli: ") + c.Problem +
                           "\nTry 'kestrune-cli --help' for more information.\n");
    EXPECT_EQ(run.out, "") << c.Arguments;
  }
  EXPECT_FALSE(FileExists(dir / "a_PSP.bmp"));
  for (const char* option : {"--help", "-h"}) {
    CliRun help = Cli(dir, option);
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--keep-going"), std::string::npos);
    EXPECT_NE(help.out.find("-q, --quiet"), std::string::npos);
    EXPECT_NE(help.out.find("-j, --jobs N"), std::string::npos);
  }
  for (const char* option : {"--version", "-V"}) {
    CliRun version = Cli(dir, option);
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("kestrune-cli ", 0), 0u);
  }
}

// The configuration file: its options come before the command line's, which override them;
// --no-config leaves it unread; a bad line is a usage error naming the file and the line;
// --help says which file was read.
TEST(Cli, ConfigurationFile) {
  TempDir dir;
  test::WriteTestBmp(dir / "tall.bmp", 2, 3);
  const auto [file, env] = ConfigHome(dir);
  const struct {
    const char* Lines;
    const char* Arguments;
    const char* Output;  // the output made, or "" for a usage error
    const char* Problem;
    int Width = 3;  // of a made output: tall.bmp turned, or shrunk by a fit
  } cases[] = {
      {"# mine\n\nname prefix\n  direction   ccw  \n", "tall.bmp", "PSP_tall.bmp", ""},
      {"--name prefix\n", "tall.bmp", "PSP_tall.bmp", ""},
      {"name prefix\n", "--name suffix tall.bmp", "tall_PSP.bmp", ""},
      {"name prefix\nbogus 3\n", "--no-config tall.bmp", "tall_PSP.bmp", ""},
      {"name prefix\nbogus 3\n", "tall.bmp", "", ":2: unknown option --bogus"},
      {"lossless yes\n", "tall.bmp", "", ":1: lossless takes no value"},
      {"quality\n", "tall.bmp", "", ":1: option --quality needs a value"},
      {"quality 101\n", "tall.bmp", "", ":1: --quality takes 0 to 100, not '101'"},
      {"help\n", "tall.bmp", "", ":1: help cannot stand here"},
      {"fit 1x1\n", "tall.bmp", "tall_PSP.bmp", "", 1},
      {"fit psp\nfit\n", "tall.bmp", "", ":2: option --fit needs a value"},
      {"fit wide\n", "tall.bmp", "",
       ":1: --fit takes WxH (1 to 65535 each), psp, vita, 720p, "
       "1080p or none, not 'wide'"},
      {"lossless\nfit psp\n", "tall.bmp", "", ":2: --fit cannot be used with --lossless"},
      // The command line overrides the file, the clash between the two included.
      {"fit 1x1\n", "--lossless tall.bmp", "tall_PSP.bmp", ""},
      {"lossless\n", "--fit 2x2 tall.bmp", "tall_PSP.bmp", "", 2},
      {"fit 1x1\n", "--fit none tall.bmp", "tall_PSP.bmp", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Lines);
    std::filesystem::remove(dir / "PSP_tall.bmp");
    std::filesystem::remove(dir / "tall_PSP.bmp");
    const std::string lines = c.Lines;
    test::WriteFileBytes(file, std::vector<uint8_t>(lines.begin(), lines.end()));
    CliRun run = Cli(dir, c.Arguments, env);
    if (*c.Output) {
      EXPECT_EQ(run.status, 0) << run.err;
      TFileStream made(dir / c.Output);
      EXPECT_EQ(TBmpReader(made).Width(), c.Width);
    } else {
      EXPECT_EQ(run.status, 2);
      EXPECT_EQ(run.err, "kestrune-cli: " + file + c.Problem +
                             "\nTry 'kestrune-cli --help' for more information.\n");
      EXPECT_FALSE(FileExists(dir / "PSP_tall.bmp") || FileExists(dir / "tall_PSP.bmp"));
    }
  }
  // --help works whatever the file holds, and names it.
  EXPECT_NE(Cli(dir, "--help", env).out.find("Configuration file: " + file + " (read)."),
            std::string::npos);
  EXPECT_NE(Cli(dir, "--help --no-config", env).out.find("(not read: --no-config)."),
            std::string::npos);
  std::filesystem::remove(file);
  EXPECT_NE(Cli(dir, "--help", env).out.find("(none there)."), std::string::npos);
}

// The configuration file is read only when it is a regular file of at most 64 KiB (a
// symbolic link judged by what it leads to); anything else is a usage error at once, before a
// byte of it is read. Every run is under a time limit, so that one that blocks (on a FIFO) or
// never ends (on /dev/zero) fails instead of hanging the suite.
TEST(Cli, ConfigurationFileOnlyASmallRegularFile) {
  TempDir dir;
  test::WriteTestBmp(dir / "tall.bmp", 2, 3);
  const std::string config = dir / "config/kestrune";
  const std::string file = config + "/kestrune-cli.conf";
  const std::string env = "XDG_CONFIG_HOME=" + ShellQuote(dir / "config") + " timeout -k 5 30 ";
  constexpr size_t kLimit = 64 * 1024;
  auto Write = [](const std::string& path, const std::string& text) {
    test::WriteFileBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
  };
  // "name prefix" and a comment line, `size` bytes in all.
  auto Padded = [](size_t size) {
    const std::string head = "name prefix\n#";
    return head + std::string(size - head.size() - 1, 'x') + "\n";
  };
  // A file that says it holds nothing and holds far more, when the system has one.
  std::string unsized = "/proc/kallsyms";
  std::string kallsyms;
  test::RunCommand("head -c 70000 " + unsized, &kallsyms);
  if (kallsyms.size() <= kLimit) unsized.clear();
  const struct {
    const char* Shape;
    std::function<void()> Make;
    const char* Problem;  // "" : read, the option in it taken
  } cases[] = {
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }, "not a regular file"},
      {"a link to /dev/null", [&] { std::filesystem::create_symlink("/dev/null", file); },
       "not a regular file"},
      {"a link to /dev/zero", [&] { std::filesystem::create_symlink("/dev/zero", file); },
       "not a regular file"},
      {"a folder", [&] { std::filesystem::create_directory(file); }, "not a regular file"},
      {"64 KiB and one byte", [&] { Write(file, Padded(kLimit + 1)); }, "larger than 64 KiB"},
      {"a line of 8 MiB", [&] { Write(file, "#" + std::string(8 << 20, 'x') + "\n"); },
       "larger than 64 KiB"},
      {"a link to a file claiming no size",
       [&] { std::filesystem::create_symlink(unsized.empty() ? "/dev/null" : unsized, file); },
       unsized.empty() ? "not a regular file" : "larger than 64 KiB"},
      {"64 KiB", [&] { Write(file, Padded(kLimit)); }, ""},
      {"a link to a regular file",
       [&] {
         Write(dir / "mine.conf", "name prefix\n");
         std::filesystem::create_symlink(dir / "mine.conf", file);
       },
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Shape);
    std::filesystem::remove_all(config);
    std::filesystem::create_directories(config);
    std::filesystem::remove(dir / "PSP_tall.bmp");
    std::filesystem::remove(dir / "tall_PSP.bmp");
    c.Make();
    CliRun run = Cli(dir, "tall.bmp", env);
    if (!*c.Problem) {
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_TRUE(FileExists(dir / "PSP_tall.bmp"));
      continue;
    }
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "kestrune-cli: " + file + ": " + c.Problem +
                           "\nTry 'kestrune-cli --help' for more information.\n");
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(FileExists(dir / "PSP_tall.bmp") || FileExists(dir / "tall_PSP.bmp"));
    // --help still answers, and says why the file was not read.
    EXPECT_NE(Cli(dir, "--help", env).out.find(std::string("(refused: ") + c.Problem + ")."),
              std::string::npos);
  }
}

TEST(Cli, ConvertsRelativePathsBesideTheInputWithOptions) {
  TempDir dir;
  test::WriteTestBmp(dir / "tall.bmp", 2, 3);
  test::WriteTestBmp(dir / "-dash.bmp", 3, 2);
  std::filesystem::create_directory(dir / "out dir");
  CliRun run =
      Cli(dir, "tall.bmp --name prefix --direction ccw --out-dir 'out dir' -- -dash.bmp notes.txt");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "kestrune-cli: 3 files: 1 turned, 1 copied, 1 not handled\n");
  EXPECT_EQ(Messages(run.out),
            (std::vector<std::string>{"変換完了 (tall.bmp)", "コピーのみ (-dash.bmp)",
                                      "対象外ファイル (notes.txt)"}));
  TBitmap out;
  LoadBmpFile(dir / "out dir/PSP_tall.bmp", out);
  EXPECT_EQ(out.Width(), 3);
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
  CliRun stop = Cli(dir, "bad.bmp good.bmp");
  EXPECT_EQ(stop.status, 1);
  EXPECT_EQ(stop.err,
            "kestrune-cli: bad.bmp: ビットマップイメージが不正です.\n"
            "kestrune-cli: 2 files: 1 failed, 1 skipped\n");
  EXPECT_EQ(stop.out, "");
  EXPECT_FALSE(FileExists(dir / "good_PSP.bmp"));

  CliRun go_on = Cli(dir, "--keep-going bad.bmp good.bmp");
  EXPECT_EQ(go_on.status, 1);
  EXPECT_EQ(go_on.err,
            "kestrune-cli: bad.bmp: ビットマップイメージが不正です.\n"
            "kestrune-cli: 2 files: 1 turned, 1 failed\n");
  EXPECT_EQ(Messages(go_on.out), std::vector<std::string>{"変換完了 (good.bmp)"});
}

// Two inputs with one output name: the second fails, its error line names both inputs, and
// the first output is left as it was, one file after another and several at once alike.
TEST(Cli, OneRunNeverReplacesItsOwnOutput) {
  for (const char* jobs : {"", "-j 3 "}) {
    TempDir dir;
    std::filesystem::create_directories(dir / "a");
    std::filesystem::create_directories(dir / "b");
    std::filesystem::create_directories(dir / "out");
    std::filesystem::create_directories(dir / "first");
    test::WriteTestBmp(dir / "a/IMG.bmp", 2, 3);
    test::WriteTestBmp(dir / "b/IMG.bmp", 4, 6);
    CliRun first = Cli(dir, "--out-dir first a/IMG.bmp");
    ASSERT_EQ(first.status, 0) << first.err;
    CliRun run = Cli(dir, std::string(jobs) + "--out-dir out a/IMG.bmp b/IMG.bmp");
    EXPECT_EQ(run.status, 1) << jobs;
    EXPECT_EQ(run.err,
              "kestrune-cli: b/IMG.bmp: output out/IMG_PSP.bmp was already written from a/IMG.bmp "
              "in this run.\n"
              "kestrune-cli: 2 files: 1 turned, 1 failed\n");
    EXPECT_EQ(Messages(run.out), std::vector<std::string>{"変換完了 (IMG.bmp)"});
    EXPECT_TRUE(test::ReadFileBytes(dir / "out/IMG_PSP.bmp") ==
                test::ReadFileBytes(dir / "first/IMG_PSP.bmp"));
  }
}

// Every name under a folder, "-" for what is not there, folders with a trailing "/".
std::vector<std::string> Tree(const std::string& root) {
  std::vector<std::string> names;
  if (!FileExists(root)) return {"-"};
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    std::string name = entry.path().lexically_relative(root).string();
    names.push_back(entry.is_directory() && !entry.is_symlink() ? name + "/" : name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Folder arguments: without -r a folder is logged as not handled and fails the run, as cp
// has it; with -r it stands for the pictures under it, in byte order, depth first, without
// following a link back up the tree, and with --out-dir the tree is made again under the
// folder's own name. Names already marked as outputs are skipped and counted, so a second
// run over the tree does not turn its own outputs again.
TEST(Cli, FoldersAndRecursive) {
  const struct {
    const char* Name;
    const char* Arguments;
    int Status;
    std::vector<std::string> Log;
    std::string Err;
    std::vector<std::string> Out;  // what the run left in out/
  } cases[] = {
      {"a folder without -r",
       "--out-dir out photos",
       1,
       {"対象外ファイル (photos)"},
       "kestrune-cli: photos: is a folder (use -r)\n",
       {}},
      {"mirrored under --out-dir, links to folders not followed",
       "-r --out-dir out photos/",
       0,
       {"変換完了 (B.bmp)", "変換完了 (a.bmp)", "変換完了 (c.GIF.bmp)", "変換完了 (d.BMP)",
        "変換完了 (link.bmp)"},
       "kestrune-cli: skipped 1 file already named as an output\n"
       "kestrune-cli: not pictures it reads: 1 .txt\n"
       "kestrune-cli: 6 files: 5 turned, 1 skipped\n",
       {"photos/", "photos/B_PSP.bmp", "photos/a_PSP.bmp", "photos/b/", "photos/b/c.GIF_PSP.bmp",
        "photos/sub/", "photos/sub/d_PSP.BMP", "photos/sub/link_PSP.bmp"}},
      {"prefix marks, -j 3, a file argument after its own folder",
       "-r -j 3 --name prefix --out-dir out . e.bmp",
       1,
       {"変換完了 (e.bmp)", "変換完了 (B.bmp)", "変換完了 (a.bmp)", "変換完了 (c.GIF.bmp)",
        "変換完了 (d.BMP)", "変換完了 (link.bmp)", "変換完了 (x_PSP.bmp)"},
       "kestrune-cli: e.bmp: output out/PSP_e.bmp was already written from ./e.bmp in this "
       "run.\n"
       "kestrune-cli: not pictures it reads: 1 .txt\n"
       "kestrune-cli: 8 files: 7 turned, 1 failed\n",
       {"PSP_e.bmp", "photos/", "photos/PSP_B.bmp", "photos/PSP_a.bmp", "photos/PSP_x_PSP.bmp",
        "photos/b/", "photos/b/PSP_c.GIF.bmp", "photos/sub/", "photos/sub/PSP_d.BMP",
        "photos/sub/PSP_link.bmp"}},
      {"albums: one folder a folder of pictures, named by its path",
       "-r --layout albums --out-dir out photos/",
       0,
       {"変換完了 (B.bmp)", "変換完了 (a.bmp)", "変換完了 (c.GIF.bmp)", "変換完了 (d.BMP)",
        "変換完了 (link.bmp)"},
       "kestrune-cli: skipped 1 file already named as an output\n"
       "kestrune-cli: not pictures it reads: 1 .txt\n"
       "kestrune-cli: 6 files: 5 turned, 1 skipped\n",
       {"photos b/", "photos b/c.GIF_PSP.bmp", "photos sub/", "photos sub/d_PSP.BMP",
        "photos sub/link_PSP.bmp", "photos/", "photos/B_PSP.bmp", "photos/a_PSP.bmp"}},
      {"flat: every output in the out-dir; a missing out-dir is made",
       "-r --layout flat --out-dir out/new photos",
       0,
       {"変換完了 (B.bmp)", "変換完了 (a.bmp)", "変換完了 (c.GIF.bmp)", "変換完了 (d.BMP)",
        "変換完了 (link.bmp)"},
       "kestrune-cli: skipped 1 file already named as an output\n"
       "kestrune-cli: not pictures it reads: 1 .txt\n"
       "kestrune-cli: 6 files: 5 turned, 1 skipped\n",
       {"new/", "new/B_PSP.bmp", "new/a_PSP.bmp", "new/c.GIF_PSP.bmp", "new/d_PSP.BMP",
        "new/link_PSP.bmp"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TempDir dir;
    std::filesystem::create_directories(dir / "photos/sub");
    std::filesystem::create_directories(dir / "photos/b");
    std::filesystem::create_directories(dir / "out");
    test::WriteTestBmp(dir / "photos/a.bmp", 2, 3);
    test::WriteTestBmp(dir / "photos/B.bmp", 2, 3);
    test::WriteTestBmp(dir / "photos/b/c.GIF.bmp", 2, 3);
    test::WriteTestBmp(dir / "photos/sub/d.BMP", 2, 3);
    test::WriteTestBmp(dir / "photos/x_PSP.bmp", 2, 3);  // an earlier run's output
    test::WriteTestBmp(dir / "e.bmp", 2, 3);
    test::WriteFileBytes(dir / "photos/notes.txt", {'x'});
    std::filesystem::create_directory_symlink("..", dir / "photos/sub/up");
    std::filesystem::create_symlink("../a.bmp", dir / "photos/sub/link.bmp");
    CliRun run = Cli(dir, c.Arguments);
    EXPECT_EQ(run.status, c.Status);
    EXPECT_EQ(Messages(run.out), c.Log);
    EXPECT_EQ(run.err, c.Err);
    EXPECT_EQ(Tree(dir / "out"), c.Out);
  }
}

// Albums never mix two folders whose names joined with spaces meet, and a deep tree's album
// name is cut to one a memory card takes; the names are the same in every run. Flat outputs
// of one name from two folders are the same-run error.
TEST(Cli, AlbumsStayApartAndFlatNamesMeet) {
  TempDir dir;
  const std::string deep =
      std::string(90, 'd') + "/" + std::string(90, 'e') + "/" + std::string(90, 'f');
  for (const std::string& folder : std::vector<std::string>{"t/a b/c", "t/a/b c", "t/" + deep}) {
    std::filesystem::create_directories(dir / folder);
    test::WriteTestBmp(dir / (folder + "/x.bmp"), 2, 3);
  }
  for (int run = 0; run < 2; ++run) {
    CliRun albums = Cli(dir, "-r --layout albums --out-dir out t");
    EXPECT_EQ(albums.status, 0) << albums.err;
    const std::vector<std::string> tree = Tree(dir / "out");
    ASSERT_EQ(tree.size(), 6u);
    EXPECT_EQ(tree[0].substr(0, 9), "t a b c ~");
    EXPECT_EQ(tree[2].substr(0, 9), "t a b c ~");
    EXPECT_NE(tree[0], tree[2]);
    EXPECT_EQ(tree[4].substr(0, 3), "t d");
    EXPECT_LE(tree[4].size(), 201u);  // the name and its "/"
    if (run == 0) std::filesystem::remove_all(dir / "out");
  }
  CliRun flat = Cli(dir, "--keep-going -r --layout flat --out-dir flat t");
  EXPECT_EQ(flat.status, 1);
  EXPECT_NE(flat.err.find("t/a b/c/x.bmp: output flat/x_PSP.bmp was already written from "
                          "t/a/b c/x.bmp in this run"),
            std::string::npos)
      << flat.err;
}

// --update leaves files whose outputs were made from them as they are now, with the same
// options; a changed input or option redoes them, an output without a record is judged by
// its time; the dry run tells "(up to date)". One file after another and several at once.
TEST(Cli, UpdateDoesOnlyWhatIsNew) {
  for (const char* jobs : {"", "-j 2 "}) {
    SCOPED_TRACE(jobs);
    TempDir dir;
    std::filesystem::create_directories(dir / "in");
    test::WriteTestBmp(dir / "in/a.bmp", 2, 3);
    test::WriteTestBmp(dir / "in/b.bmp", 3, 2);
    TBitmap tall;
    tall.Allocate32(2, 3);
    WritePng(tall, dir / "in/c.png");
    const std::string update = std::string(jobs) + "-u --out-dir out ";
    const auto outputs_time = [&] {
      std::vector<int64_t> times;
      for (const char* name : {"out/a_PSP.bmp", "out/b_PSP.bmp", "out/c_PSP.png"}) {
        struct stat info;
        times.push_back(::stat((dir / name).c_str(), &info) == 0
                            ? info.st_mtim.tv_sec * 1000000000ll + info.st_mtim.tv_nsec
                            : -1);
      }
      return times;
    };
    CliRun first = Cli(dir, update + "in/a.bmp in/b.bmp in/c.png");
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(Messages(first.out).size(), 3u);
    EXPECT_TRUE(FileExists(dir / "out/.kestrune-made"));
    const std::vector<int64_t> made = outputs_time();

    CliRun again = Cli(dir, update + "in/a.bmp in/b.bmp in/c.png");
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.out, "");
    EXPECT_EQ(again.err, "kestrune-cli: 3 files: 3 up to date\n");
    EXPECT_EQ(outputs_time(), made);

    CliRun dry = Cli(dir, "-n " + update + "in/a.bmp in/b.bmp");
    EXPECT_EQ(Messages(dry.out),
              (std::vector<std::string>{"変換完了 (a.bmp) -> out/a_PSP.bmp (up to date)",
                                        "コピーのみ (b.bmp) -> out/b_PSP.bmp (up to date)"}));

    // A newer input, and an option the PNG reads (the BMP does not read --auto-orient).
    test::WriteTestBmp(dir / "in/a.bmp", 2, 5);
    CliRun changed = Cli(dir, update + "--auto-orient in/a.bmp in/b.bmp in/c.png");
    EXPECT_EQ(Messages(changed.out),
              (std::vector<std::string>{"変換完了 (a.bmp)", "変換完了 (c.png)"}));
    EXPECT_EQ(changed.err, "kestrune-cli: 3 files: 2 turned, 1 up to date\n");

    // Without a record, the time alone: an output older than its input is done again, only
    // the turned one (a copy never replaces a file).
    std::filesystem::remove(dir / "out/.kestrune-made");
    const auto older = std::filesystem::last_write_time(dir / "in/a.bmp") - std::chrono::hours(1);
    std::filesystem::last_write_time(dir / "out/a_PSP.bmp", older);
    CliRun timed = Cli(dir, update + "--auto-orient in/a.bmp in/b.bmp in/c.png");
    EXPECT_EQ(Messages(timed.out), std::vector<std::string>{"変換完了 (a.bmp)"});
    EXPECT_EQ(timed.err, "kestrune-cli: 3 files: 1 turned, 2 up to date\n");
    EXPECT_EQ(Cli(dir, "-q " + update + "in/a.bmp in/b.bmp").err,
              "kestrune-cli: 2 files up to date\n");
  }
}

// A missing --out-dir is made with its parents; one that cannot be made is one error, and no
// file is read.
TEST(Cli, OutDirIsMadeOnceOrOneError) {
  TempDir dir;
  test::WriteTestBmp(dir / "a.bmp", 2, 3);
  test::WriteTestBmp(dir / "b.bmp", 2, 3);
  CliRun made = Cli(dir, "--out-dir new/deeper a.bmp b.bmp");
  EXPECT_EQ(made.status, 0) << made.err;
  EXPECT_TRUE(FileExists(dir / "new/deeper/b_PSP.bmp"));
  test::WriteFileBytes(dir / "file", {'x'});
  CliRun refused = Cli(dir, "--keep-going --out-dir file/out a.bmp b.bmp");
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err, "kestrune-cli: file/out: cannot make the folder: Not a directory\n");
  CliRun dry = Cli(dir, "-n --out-dir none/yet a.bmp");
  EXPECT_EQ(dry.status, 0);
  EXPECT_FALSE(FileExists(dir / "none"));
}

// --device sets its parts as if they stood in its place: a later option changes one, and a
// part drops what it cannot be used with, from the file as on the command line.
TEST(Cli, DeviceSetsItsPartsAndLaterOptionsWin) {
  TempDir dir;
  test::WriteTestBmp(dir / "tall.bmp", 600, 800);
  const auto [file, env] = ConfigHome(dir);
  const struct {
    const char* Lines;
    const char* Arguments;
    int Width;  // of tall.bmp's output (800 turned, 363 fitted to the PSP, 725 to the Vita)
  } cases[] = {
      {"", "--device psp tall.bmp", 363},
      {"", "--device vita tall.bmp", 725},
      {"", "--device psp --fit none tall.bmp", 800},
      {"", "--fit none --device psp tall.bmp", 363},
      {"", "--device psp --lossless tall.bmp", 800},
      {"", "--lossless --device psp tall.bmp", 363},
      {"device psp\n", "tall.bmp", 363},
      {"device psp\n", "--lossless tall.bmp", 800},
      {"device psp\nfit none\n", "tall.bmp", 800},
      {"lossless\n", "--device vita tall.bmp", 725},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Lines) + c.Arguments);
    std::filesystem::remove(dir / "tall_PSP.bmp");
    const std::string lines = c.Lines;
    test::WriteFileBytes(file, std::vector<uint8_t>(lines.begin(), lines.end()));
    CliRun run = Cli(dir, c.Arguments, env);
    EXPECT_EQ(run.status, 0) << run.err;
    TFileStream made(dir / "tall_PSP.bmp");
    EXPECT_EQ(TBmpReader(made).Width(), c.Width);
  }
  std::filesystem::remove(file);
  EXPECT_EQ(Cli(dir, "--device gba tall.bmp", env).status, 2);
  EXPECT_NE(Cli(dir, "--help")
                .out.find("psp: --fit psp --auto-orient --quality 90 --layout "
                          "albums --other-formats --srgb --keep-date\n"),
            std::string::npos);
}

// A dry run writes nothing, not even a folder, and tells what the run would: each file's log
// line with where its output would go and what is there now, the errors a header shows, an
// output the run would write twice, and the exit status the run would have.
TEST(Cli, DryRunWritesNothingAndTellsWhatTheRunWould) {
  TempDir dir;
  std::filesystem::create_directories(dir / "photos/sub");
  test::WriteTestBmp(dir / "photos/tall.bmp", 2, 3);
  test::WriteTestBmp(dir / "photos/tall_PSP.bmp", 3, 2);  // an older output, replaced
  test::WriteTestBmp(dir / "photos/wide.bmp", 3, 2);
  test::WriteTestBmp(dir / "photos/wide_PSP.bmp", 3, 2);  // refuses the copy
  test::WriteFileBytes(dir / "photos/sub/anim.gif",       // portrait by its header
                       test::Cat({test::Header(2, 3),
                                  test::Descriptor(0, 0, 2, 3),
                                  test::LiteralData(2, std::vector<uint8_t>(6, 1)),
                                  {0x3B}}));
  // A header and no frame: no picture, the run's error already in the dry run.
  test::WriteFileBytes(dir / "photos/sub/empty.gif", test::Cat({test::Header(2, 3), {0x3B}}));
  test::WriteFileBytes(dir / "photos/bad.bmp", std::vector<uint8_t>(40, 'x'));
  test::WriteFileBytes(dir / "photos/notes.txt", {'x'});
  const std::vector<std::string> before = Tree(dir.Path());

  CliRun beside = Cli(dir,
                      "-n --keep-going photos/tall.bmp photos/wide.bmp photos/notes.txt "
                      "photos/bad.bmp photos/tall_PSP.bmp photos/tall.bmp");
  EXPECT_EQ(beside.status, 1);
  EXPECT_EQ(Messages(beside.out),
            (std::vector<std::string>{
                "変換完了 (tall.bmp) -> " + (dir / "photos/tall_PSP.bmp") +
                    " (replaces the existing file)",
                "コピーが失敗しました (wide.bmp) -> " + (dir / "photos/wide_PSP.bmp") +
                    " (exists: no copy)",
                "対象外ファイル (notes.txt)",
                "コピーのみ (tall_PSP.bmp) -> " + (dir / "photos/tall_PSP_PSP.bmp")}));
  EXPECT_EQ(beside.err,
            "kestrune-cli: photos/bad.bmp: ビットマップイメージが不正です.\n"
            "kestrune-cli: photos/tall.bmp: output " +
                (dir / "photos/tall_PSP.bmp") +
                " was already written from photos/tall.bmp in this run.\n"
                "kestrune-cli: 6 files: 1 turned, 1 copied, 1 not handled, 3 failed\n");

  CliRun mirrored = Cli(dir, "-n -r -j 2 --keep-going --out-dir out photos");
  EXPECT_EQ(mirrored.status, 1);
  EXPECT_EQ(Messages(mirrored.out),
            (std::vector<std::string>{"変換完了 (anim.gif) -> out/photos/sub/anim_PSP.gif",
                                      "変換完了 (tall.bmp) -> out/photos/tall_PSP.bmp",
                                      "コピーのみ (wide.bmp) -> out/photos/wide_PSP.bmp"}));
  EXPECT_EQ(mirrored.err,
            "kestrune-cli: photos/bad.bmp: ビットマップイメージが不正です.\n"
            "kestrune-cli: photos/sub/empty.gif: Invalid GIF data.\n"
            "kestrune-cli: skipped 2 files already named as outputs\n"
            "kestrune-cli: not pictures it reads: 1 .txt\n"
            "kestrune-cli: 7 files: 2 turned, 1 copied, 2 failed, 2 skipped\n");
  CliRun real = Cli(dir, "--keep-going --out-dir real photos/sub/empty.gif");
  EXPECT_EQ(real.status, 1);
  EXPECT_EQ(real.err, "kestrune-cli: photos/sub/empty.gif: Invalid GIF data.\n");
  std::filesystem::remove_all(dir / "real");
  EXPECT_EQ(Tree(dir.Path()), before);
}

// Every error line names the file as the argument gave it, whatever the error; a missing
// input is the same error whatever its extension.
TEST(Cli, EveryErrorLineNamesItsFile) {
  TempDir dir;
  test::WriteFileBytes(dir / "bad.gif", std::vector<uint8_t>(20, 'x'));
  test::WriteTestBmp(dir / "good.bmp", 3, 2);
  CliRun run = Cli(dir, "--keep-going missing.png bad.gif ./missing.bmp good.bmp");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "kestrune-cli: missing.png: ファイル \"" + (dir / "missing.png") +
                         "\". No such file or directory は開けません.\n"
                         "kestrune-cli: bad.gif: Invalid GIF signature.\n"
                         "kestrune-cli: ./missing.bmp: ファイル \"" +
                         (dir / "./missing.bmp") +
                         "\". No such file or directory は開けません.\n"
                         "kestrune-cli: 4 files: 1 copied, 3 failed\n");
  EXPECT_EQ(Messages(run.out), std::vector<std::string>{"コピーのみ (good.bmp)"});
}

// A copy that fails for another reason than an existing output keeps its log line, adds its
// reason on standard error, and the run goes on, even without --keep-going; the exit status
// is then 1. A copy refused because the output exists is an ordinary outcome.
TEST(Cli, FailedCopiesGiveTheirReasonAndTheRunGoesOn) {
  TempDir dir;
  test::WriteTestBmp(dir / "a.bmp", 3, 2);
  test::WriteTestBmp(dir / "b.bmp", 3, 2);
  // Names the file system takes, whose outputs' names it does not (255 bytes at most).
  const std::string long_a = std::string(250, 'a') + ".bmp",
                    long_b = std::string(250, 'b') + ".bmp";
  std::filesystem::copy_file(dir / "a.bmp", dir / long_a);
  std::filesystem::copy_file(dir / "b.bmp", dir / long_b);
  CliRun missing = Cli(dir, long_a + " " + long_b);
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(Messages(missing.out),
            (std::vector<std::string>{"コピーが失敗しました (" + long_a + ")",
                                      "コピーが失敗しました (" + long_b + ")"}));
  EXPECT_EQ(missing.err, "kestrune-cli: " + long_a + ": cannot copy to " + dir.Path() + "/" +
                             std::string(250, 'a') + "_PSP.bmp: File name too long\n" +
                             "kestrune-cli: " + long_b + ": cannot copy to " + dir.Path() + "/" +
                             std::string(250, 'b') + "_PSP.bmp: File name too long\n" +
                             "kestrune-cli: 2 files: 2 failed\n");

  ASSERT_EQ(Cli(dir, "a.bmp").status, 0);
  CliRun exists = Cli(dir, "a.bmp");
  EXPECT_EQ(exists.status, 0);
  EXPECT_EQ(exists.err, "");
  EXPECT_EQ(Messages(exists.out), std::vector<std::string>{"コピーが失敗しました (a.bmp)"});
}

// Warnings name their file and leave the exit status alone; --quiet and -q silence them.
TEST(Cli, WarningsNameTheirFileUnlessQuiet) {
  using test::Bytes;
  TempDir dir;
  const Bytes frame = test::Cat({test::Descriptor(0, 0, 2, 3), test::LiteralData(2, Bytes(6, 1))});
  test::WriteFileBytes(dir / "anim.gif", test::Cat({test::Header(2, 3), frame, frame, {0x3B}}));
  test::WriteFileBytes(dir / "junk.gif", test::Cat({test::Header(3, 2),
                                                    test::Descriptor(0, 0, 3, 2),
                                                    test::LiteralData(2, Bytes(6, 1)),
                                                    {'j', 'u', 'n', 'k'}}));
  CliRun loud = Cli(dir, "anim.gif junk.gif");
  EXPECT_EQ(loud.status, 0);
  EXPECT_EQ(loud.err,
            "kestrune-cli: anim.gif: warning: only the first of 2 frames is kept\n"
            "kestrune-cli: junk.gif: warning: Unknown GIF block type\n"
            "kestrune-cli: junk.gif: warning: Invalid Image trailer\n"
            "kestrune-cli: 2 files: 1 turned, 1 copied, 3 warnings\n");
  EXPECT_EQ(Messages(loud.out),
            (std::vector<std::string>{"変換完了 (anim.gif)", "コピーのみ (junk.gif)"}));
  for (const char* quiet : {"--quiet", "-q"}) {
    CliRun run = Cli(dir, std::string(quiet) + " --name prefix anim.gif junk.gif");
    EXPECT_EQ(run.status, 0) << quiet;
    EXPECT_EQ(run.err, "") << quiet;
    std::filesystem::remove(dir / "PSP_junk.gif");
  }
}

// libpng's warnings about damage it reads past reach standard error like the other readers',
// each text once per file, and change neither the outcome nor the output: here two tEXt
// chunks with a bad CRC before the image data, which libpng warns about and skips.
TEST(Cli, PngWarningsNameTheirFileOncePerFile) {
  TempDir dir;
  TBitmap picture;
  picture.Allocate32(2, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 2; ++x)
      reinterpret_cast<uint32_t*>(picture.ScanLine(y))[x] = 0xFF000000u | uint32_t(y * 40 + x);
  WritePng(picture, dir / "clean.png");
  std::vector<uint8_t> bytes = test::ReadFileBytes(dir / "clean.png");
  // Length 13, "tEXt", "Comment\0hello", a CRC of 0 (the right one is E6FFAE24).
  const std::vector<uint8_t> bad_text = {0,   0,   0,   13,  't', 'E', 'X', 't', 'C',
                                         'o', 'm', 'm', 'e', 'n', 't', 0,   'h', 'e',
                                         'l', 'l', 'o', 0,   0,   0,   0};
  const size_t after_header = 8 + 25;  // signature, IHDR
  for (int i = 0; i < 2; ++i)
    bytes.insert(bytes.begin() + after_header, bad_text.begin(), bad_text.end());
  test::WriteFileBytes(dir / "bad.png", bytes);
  for (const char* options : {"", "--lossless "}) {
    SCOPED_TRACE(options);
    CliRun run = Cli(dir, std::string(options) + "clean.png bad.png");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err,
              "kestrune-cli: bad.png: warning: tEXt: CRC error\n"
              "kestrune-cli: 2 files: 2 turned, 1 warning\n");
    EXPECT_EQ(Messages(run.out),
              (std::vector<std::string>{"変換完了 (clean.png)", "変換完了 (bad.png)"}));
    EXPECT_EQ(test::ReadFileBytes(dir / "bad_PSP.png"), test::ReadFileBytes(dir / "clean_PSP.png"));
  }
}

// --lossless changes nothing for BMP files: every pixel is kept either way, and a palette
// BMP is written as 32-bit like the others.
TEST(Cli, LosslessWritesPaletteBmpAsThirtyTwoBitLikeTheDefault) {
  TempDir dir;
  const int width = 2, height = 3;
  auto colour = [](int index) {
    return uint32_t(index) | uint32_t(2 * index) << 8 | uint32_t(3 * index) << 16;
  };
  std::vector<uint8_t> bmp = {'B', 'M'};
  auto put32 = [&bmp](uint32_t v) {
    for (int i = 0; i < 4; ++i) bmp.push_back(uint8_t(v >> 8 * i));
  };
  const uint32_t row_bytes = 4, data_at = 14 + 40 + 256 * 4;
  put32(data_at + row_bytes * height);
  put32(0);
  put32(data_at);
  for (uint32_t v : {40u, uint32_t(width), uint32_t(height), 1u | 8u << 16, 0u, row_bytes * height,
                     0u, 0u, 256u, 0u})
    put32(v);
  for (int i = 0; i < 256; ++i) put32(colour(i));
  for (int r = height - 1; r >= 0; --r)  // bottom row first
    bmp.insert(bmp.end(), {uint8_t(r * width + 1), uint8_t(r * width + 2), 0, 0});
  test::WriteFileBytes(dir / "pal.bmp", bmp);
  ASSERT_EQ(Cli(dir, "pal.bmp").status, 0);
  ASSERT_EQ(Cli(dir, "--lossless --name prefix pal.bmp").status, 0);
  EXPECT_EQ(test::ReadFileBytes(dir / "PSP_pal.bmp"), test::ReadFileBytes(dir / "pal_PSP.bmp"));
  TBitmap turned;
  LoadBmpFile(dir / "PSP_pal.bmp", turned);
  ASSERT_EQ(turned.PixelFormat(), TPixelFormat::pf32bit);
  ASSERT_EQ(turned.Width(), height);
  for (int r = 0; r < height; ++r)
    for (int c = 0; c < width; ++c)  // clockwise: (c, r) lands at (height - 1 - r, c)
      EXPECT_EQ(reinterpret_cast<const uint32_t*>(turned.ScanLine(c))[height - 1 - r] & 0xFFFFFF,
                colour(r * width + c + 1));
}

TEST(Cli, UnwritableStandardOutputExitsOne) {
  TempDir dir;
  test::WriteTestBmp(dir / "tall.bmp", 2, 3);
  CliRun run = Cli(dir, "tall.bmp >/dev/full");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "kestrune-cli: standard output: No space left on device\n");
  EXPECT_TRUE(FileExists(dir / "tall_PSP.bmp"));  // the work itself is done
  EXPECT_EQ(Cli(dir, "--version >/dev/full").status, 1);
}

// FIFOs and devices given as input, whatever their extension, are refused at once with a
// reason that says what they are not; the other files are handled.
TEST(Cli, InputsThatAreNotRegularFilesAreRefusedWithoutBlocking) {
  TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "pipe.gif").c_str(), 0600), 0);  // no writer
  std::filesystem::create_symlink("/dev/null", dir / "null.png");
  std::filesystem::create_symlink("/dev/zero", dir / "zero.jpg");
  test::WriteTestBmp(dir / "tall.bmp", 2, 3);
  CliRun run = Cli(dir, "--keep-going pipe.gif null.png zero.jpg tall.bmp");
  EXPECT_EQ(run.status, 1);
  std::string expected;
  for (const char* name : {"pipe.gif", "null.png", "zero.jpg"})
    expected += "kestrune-cli: " + std::string(name) + ": ファイル \"" + (dir / name) +
                "\". Not a regular file は開けません.\n";
  EXPECT_EQ(run.err, expected + "kestrune-cli: 4 files: 1 turned, 3 failed\n");
  EXPECT_EQ(Messages(run.out), std::vector<std::string>{"変換完了 (tall.bmp)"});
}

// A name cannot split a line: control characters are shown escaped in log lines, in error
// messages and in the file named at the start of an error line.
TEST(Cli, ControlCharactersInNamesAreEscaped) {
  TempDir dir;
  test::WriteTestBmp(dir / "a\nb.bmp", 2, 3);
  CliRun run =
      Cli(dir, "--keep-going " + ShellQuote("a\nb.bmp") + " " + ShellQuote("gone\r\x1b[2J.png"));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(Messages(run.out), std::vector<std::string>{"変換完了 (a\\nb.bmp)"});
  EXPECT_EQ(run.err, "kestrune-cli: gone\\r\\x1b[2J.png: ファイル \"" + dir.Path() +
                         "/gone\\r\\x1b[2J.png\". No such file or directory は開けません.\n"
                         "kestrune-cli: 2 files: 1 turned, 1 failed\n");
  EXPECT_TRUE(FileExists(dir / "a\nb_PSP.bmp"));
}

// Without a current folder a relative argument cannot be made absolute: an error for that
// file, and never an output at the root.
TEST(Cli, RelativePathWithoutCurrentFolderIsAnError) {
  TempDir dir;
  const std::string name = "kestrune-cwd-test-" + std::to_string(::getpid()) + ".bmp";
  std::filesystem::create_directory(dir / "gone");
  std::string out, err;
  const int status =
      test::RunCommand("cd " + ShellQuote(dir / "gone") + " && rmdir " + ShellQuote(dir / "gone") +
                           " && " + ShellQuote(test::CliPath()) + " " + name,
                       &out, &err);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(err, "kestrune-cli: " + name +
                     ": the current folder cannot be found: No such file or directory.\n");
  EXPECT_FALSE(FileExists("/" + name.substr(0, name.size() - 4) + "_PSP.bmp"));
}

// When kestrune-cli exits, its outputs are on disk: the file system is flushed after the
// last output was put in place (seen with strace).
TEST(Cli, OutputsAreFlushedBeforeExit) {
  if (test::RunCommand("strace -o /dev/null true") != 0) GTEST_SKIP() << "strace cannot run";
  TempDir dir;
  test::WriteTestBmp(dir / "tall.bmp", 2, 3);
  test::WriteTestBmp(dir / "wide.bmp", 3, 2);
  ASSERT_EQ(
      test::RunCommand(
          "cd " + ShellQuote(dir.Path()) +
          // The leak checker cannot run under ptrace.
          " && ASAN_OPTIONS=detect_leaks=0 strace -f -qq -o trace -e trace=linkat,rename,renameat,"
          "renameat2,syncfs " +
          ShellQuote(test::CliPath()) + " tall.bmp wide.bmp"),
      0);
  const std::vector<uint8_t> bytes = test::ReadFileBytes(dir / "trace");
  const std::string trace(bytes.begin(), bytes.end());
  const size_t flush = trace.rfind("syncfs(");
  ASSERT_NE(flush, std::string::npos) << trace;
  EXPECT_EQ(trace.find(" = -1", flush), std::string::npos) << trace;
  EXPECT_LT(trace.rfind("link"), flush) << trace;
  EXPECT_TRUE(FileExists(dir / "tall_PSP.bmp") && FileExists(dir / "wide_PSP.bmp"));
}

// Every name in a folder, hidden ones included, sorted.
std::vector<std::string> Listing(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The names put in place, in the order a trace of linkat and rename calls shows them.
std::vector<std::string> PlacedInOrder(const std::string& trace_path) {
  const std::vector<uint8_t> bytes = test::ReadFileBytes(trace_path);
  std::istringstream trace(std::string(bytes.begin(), bytes.end()));
  std::vector<std::string> names;
  for (std::string line; std::getline(trace, line);) {
    if (line.size() < 4 || line.compare(line.size() - 4, 4, " = 0") != 0) continue;
    const size_t end = line.rfind('"');
    const size_t slash = line.rfind('/', end);
    if (end != std::string::npos && slash != std::string::npos)
      names.push_back(line.substr(slash + 1, end - slash - 1));
  }
  return names;
}

// A large portrait picture first, small files of every outcome after it: with -j 4 the small
// ones are done long before it, yet outputs are put in place, log lines written and warnings
// printed in argument order, and every output is byte for byte the one-at-a-time run's.
TEST(CliJobs, EffectsComeInArgumentOrder) {
  using test::Bytes;
  TempDir dir;
  test::WriteTestBmp(dir / "big.bmp", 1200, 1600);
  const Bytes frame = test::Cat({test::Descriptor(0, 0, 2, 3), test::LiteralData(2, Bytes(6, 1))});
  test::WriteFileBytes(dir / "anim.gif", test::Cat({test::Header(2, 3), frame, frame, {0x3B}}));
  test::WriteTestBmp(dir / "small.bmp", 2, 3);
  test::WriteTestBmp(dir / "wide.bmp", 3, 2);
  test::WriteFileBytes(dir / "notes.txt", {'x'});
  test::WriteFileBytes(dir / "junk.gif", test::Cat({test::Header(3, 2),
                                                    test::Descriptor(0, 0, 3, 2),
                                                    test::LiteralData(2, Bytes(6, 1)),
                                                    {'j', 'u', 'n', 'k'}}));
  std::filesystem::create_directory(dir / "one");
  std::filesystem::create_directory(dir / "four");
  const std::string files = " big.bmp anim.gif small.bmp wide.bmp notes.txt junk.gif";
  CliRun serial = Cli(dir, "--out-dir one" + files);
  ASSERT_EQ(serial.status, 0) << serial.err;
  const bool traced = test::RunCommand("strace -o /dev/null true") == 0;
  CliRun parallel = Cli(dir, "-j 4 --out-dir four" + files,
                        traced ? "ASAN_OPTIONS=detect_leaks=0 strace -f -qq -o trace "
                                 "-e trace=linkat,rename,renameat,renameat2 "
                               : "");
  EXPECT_EQ(parallel.status, 0) << parallel.err;
  EXPECT_EQ(Messages(parallel.out), Messages(serial.out));
  EXPECT_EQ(Messages(parallel.out),
            (std::vector<std::string>{"変換完了 (big.bmp)", "変換完了 (anim.gif)",
                                      "変換完了 (small.bmp)", "コピーのみ (wide.bmp)",
                                      "対象外ファイル (notes.txt)", "コピーのみ (junk.gif)"}));
  EXPECT_EQ(parallel.err, serial.err);
  EXPECT_EQ(parallel.err,
            "kestrune-cli: anim.gif: warning: only the first of 2 frames is kept\n"
            "kestrune-cli: junk.gif: warning: Unknown GIF block type\n"
            "kestrune-cli: junk.gif: warning: Invalid Image trailer\n"
            "kestrune-cli: 6 files: 3 turned, 2 copied, 1 not handled, 3 warnings\n");
  ASSERT_EQ(Listing(dir / "four"), Listing(dir / "one"));
  for (const std::string& name : Listing(dir / "one"))
    EXPECT_EQ(test::ReadFileBytes(dir / ("four/" + name)),
              test::ReadFileBytes(dir / ("one/" + name)))
        << name;
  if (traced) {
    EXPECT_EQ(PlacedInOrder(dir / "trace"),
              (std::vector<std::string>{"big_PSP.bmp", "anim_PSP.gif", "small_PSP.bmp",
                                        "wide_PSP.bmp", "junk_PSP.gif"}));
  }
}

// After an error the later files, though done, are neither put in place nor logged, and
// leave no file behind, unnamed or hidden; with --keep-going they all come, in order.
TEST(CliJobs, ErrorStopsTheLaterFilesUnlessKeepGoing) {
  using test::Bytes;
  TempDir dir;
  test::WriteTestBmp(dir / "big.bmp", 1200, 1600);
  test::WriteFileBytes(dir / "bad.bmp", std::vector<uint8_t>(40, 'x'));
  test::WriteTestBmp(dir / "good.bmp", 2, 3);
  test::WriteTestBmp(dir / "wide.bmp", 3, 2);
  const Bytes frame = test::Cat({test::Descriptor(0, 0, 2, 3), test::LiteralData(2, Bytes(6, 1))});
  test::WriteFileBytes(dir / "anim.gif", test::Cat({test::Header(2, 3), frame, frame, {0x3B}}));
  const std::string files = " big.bmp bad.bmp good.bmp wide.bmp anim.gif";
  const std::vector<std::string> inputs = Listing(dir.Path());
  for (const char* prefix : {"", "KESTRUNE_NO_O_TMPFILE=1 "}) {
    CliRun stop = Cli(dir, "-j 3" + files, prefix);
    EXPECT_EQ(stop.status, 1) << prefix;
    EXPECT_EQ(Messages(stop.out), std::vector<std::string>{"変換完了 (big.bmp)"}) << prefix;
    EXPECT_EQ(stop.err,
              "kestrune-cli: bad.bmp: ビットマップイメージが不正です.\n"
              "kestrune-cli: 5 files: 1 turned, 1 failed, 3 skipped\n")
        << prefix;
    std::vector<std::string> expected = inputs;
    expected.push_back("big_PSP.bmp");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Listing(dir.Path()), expected) << prefix;
    std::filesystem::remove(dir / "big_PSP.bmp");
  }

  CliRun go_on = Cli(dir, "-j 3 --keep-going" + files);
  EXPECT_EQ(go_on.status, 1);
  EXPECT_EQ(Messages(go_on.out),
            (std::vector<std::string>{"変換完了 (big.bmp)", "変換完了 (good.bmp)",
                                      "コピーのみ (wide.bmp)", "変換完了 (anim.gif)"}));
  EXPECT_EQ(go_on.err,
            "kestrune-cli: bad.bmp: ビットマップイメージが不正です.\n"
            "kestrune-cli: anim.gif: warning: only the first of 2 frames is kept\n"
            "kestrune-cli: 5 files: 3 turned, 1 copied, 1 failed, 1 warning\n");
}

// A file may be an earlier file's output, under another spelling: it is read once that
// output is in place, and an output replacing an earlier file's input waits until that file
// has been read. Both come out as one file after another would leave them.
TEST(CliJobs, FilesThatAreEarlierOutputsOrInputs) {
  for (const char* order : {"big.bmp ./sub/../PSP_big.bmp", "PSP_big.bmp big.bmp"}) {
    std::vector<std::string> seen[2];
    std::vector<std::vector<uint8_t>> made[2];
    for (int jobs : {1, 2}) {
      TempDir dir;
      std::filesystem::create_directory(dir / "sub");
      test::WriteTestBmp(dir / "big.bmp", 600, 800);
      test::WriteTestBmp(dir / "PSP_big.bmp", 5, 4);  // an older, landscape output
      CliRun run = Cli(dir, "--name prefix -j " + std::to_string(jobs) + " " + order);
      EXPECT_EQ(run.status, 0) << order << run.err;
      seen[jobs - 1] = Messages(run.out);
      for (const char* name : {"PSP_big.bmp", "PSP_PSP_big.bmp"})
        made[jobs - 1].push_back(test::ReadFileBytes(dir / name));
    }
    EXPECT_EQ(seen[1], seen[0]) << order;
    EXPECT_TRUE(made[1] == made[0]) << order;  // the same outputs, byte for byte
  }
}

// A file read through symbolic links to an earlier file's output reads that output as one
// file after another would, whether the links lead to an output not made yet or to an
// older one: with -j 4 as with -j 1, the links' copies are the fresh output of x.bmp. The
// links: beside it, in a folder below with a relative target, and a chain of two; a link
// loop fails as the system fails it, without hanging the plan.
TEST(CliJobs, LinksToEarlierOutputsReadTheFreshOutput) {
  const std::vector<uint8_t> old_output = [] {
    TempDir scratch;
    test::WriteTestBmp(scratch / "old.bmp", 4, 6);  // portrait: it would be turned
    return test::ReadFileBytes(scratch / "old.bmp");
  }();
  for (bool stale : {false, true}) {
    for (int jobs : {4, 1}) {
      const std::string what =
          (stale ? "stale output, -j " : "no output yet, -j ") + std::to_string(jobs);
      TempDir dir;
      std::filesystem::create_directory(dir / "sub");
      test::WriteTestBmp(dir / "x.bmp", 1200, 1600);  // slow enough for the links to go first
      if (stale) test::WriteFileBytes(dir / "x_PSP.bmp", old_output);
      std::filesystem::create_symlink("x_PSP.bmp", dir / "link.bmp");
      std::filesystem::create_symlink("../x_PSP.bmp", dir / "sub/up.bmp");
      std::filesystem::create_symlink("sub/up.bmp", dir / "chain.bmp");
      CliRun run = Cli(dir, "-j " + std::to_string(jobs) + " x.bmp link.bmp sub/up.bmp chain.bmp");
      EXPECT_EQ(run.status, 0) << what << ": " << run.err;
      EXPECT_EQ(Messages(run.out),
                (std::vector<std::string>{"変換完了 (x.bmp)", "コピーのみ (link.bmp)",
                                          "コピーのみ (up.bmp)", "コピーのみ (chain.bmp)"}))
          << what;
      const std::vector<uint8_t> fresh = test::ReadFileBytes(dir / "x_PSP.bmp");
      EXPECT_NE(fresh, old_output) << what;
      for (const char* copy : {"link_PSP.bmp", "sub/up_PSP.bmp", "chain_PSP.bmp"})
        EXPECT_TRUE(test::ReadFileBytes(dir / copy) == fresh) << what << ": " << copy;
    }
  }
  TempDir dir;
  std::filesystem::create_symlink("loop.bmp", dir / "loop.bmp");
  test::WriteTestBmp(dir / "x.bmp", 2, 3);
  CliRun loop = Cli(dir, "-j 4 --keep-going loop.bmp x.bmp");
  EXPECT_EQ(loop.status, 1);
  EXPECT_EQ(loop.err, "kestrune-cli: loop.bmp: ファイル \"" + (dir / "loop.bmp") +
                          "\". Too many levels of symbolic links は開けません.\n"
                          "kestrune-cli: 2 files: 1 turned, 1 failed\n");
  EXPECT_EQ(Messages(loop.out), std::vector<std::string>{"変換完了 (x.bmp)"});
}

}  // namespace

// What each file of a run came to, by its file name (those of the corpus are unique): the
// outcome's text ("変換完了"), or "error: MESSAGE". In `outputs`, where a dry run says each
// output goes. Warnings are left out.
// The line of counts that closes a run of more than one file.
bool IsSummary(const std::string& line) {
  const size_t files = line.find(" files: ");
  return line.rfind("kestrune-cli: ", 0) == 0 && files != std::string::npos && files > 14 &&
         line.find_first_not_of("0123456789", 14) == files;
}

std::map<std::string, std::string> Outcomes(const CliRun& run,
                                            std::map<std::string, std::string>* outputs = nullptr) {
  std::map<std::string, std::string> outcomes;
  for (const std::string& message : Messages(run.out)) {
    const size_t open = message.find(" (");
    const size_t close = message.find(')', open);
    const std::string name = message.substr(open + 2, close - open - 2);
    outcomes[name] = message.substr(0, open);
    if (outputs && message.compare(close, 5, ") -> ") == 0) {
      const std::string output = message.substr(close + 5);
      (*outputs)[name] = output.substr(0, output.find(" ("));
    }
  }
  std::istringstream err(run.err);
  for (std::string line; std::getline(err, line);) {
    if (line.find(": warning: ") != std::string::npos || IsSummary(line)) continue;
    const size_t colon = line.find(": ", 14);
    if (line.rfind("kestrune-cli: ", 0) != 0 || colon == std::string::npos) continue;
    const std::string path = line.substr(14, colon - 14);
    outcomes[path.substr(path.find_last_of('/') + 1)] = "error: " + line.substr(colon + 2);
  }
  return outcomes;
}

// The dry run tells what the run does, file by file, over the whole corpus with each option
// set: the same outcome with the same output, or the same error. The exceptions are files
// whose damage lies past what the dry run reads (the header, and a GIF's blocks): the dry run
// gives them an outcome and the run stops at the damage. Every one of them is named here.
TEST(Cli, DryRunAgreesWithTheRunOverTheCorpus) {
  KESTRUNE_REQUIRE_CORPUS();
  // File -> the damage past the header that only the run finds.
  const std::map<std::string, const char*> damaged = {
      {"194531363df5b73f59c4c0517422f917.jpg", "entropy-coded data (JPEG error 43)"},
      {"2c9e7a1805f8b47630bbb83d21bf8222.jpg", "entropy-coded data, decoded when fitted (58)"},
      {"46f5d9c1b0fe352353688f736e5617b6.jpg", "entropy-coded data (43)"},
      {"5baad44ca4702949724234e35c5bb341.jpg", "entropy-coded data (43)"},
      {"6903d4538fd33c8fd0ded32cb30d618e.jpg", "a scan past the memory budget, when fitted"},
      {"786b67badc535fc95a4a76c29a0e0146.jpg", "a table after the frame header (8)"},
      {"7acc832f70b2ca62e58a953f3b90fd82.jpg", "entropy-coded data (29)"},
      {"7dbf474f80e466e9e25ee46b84166420.jpg", "entropy-coded data (31)"},
      {"8546907dbe574744d7fea6ca9de1de6b.jpg", "entropy-coded data (60)"},
      {"8e5e74dbf9b68a322fbb9512db837329.jpg", "entropy-coded data (43)"},
      {"a54f8c866cbef6e6cda858c85d72dfc8.jpg", "a table after the frame header (8)"},
      {"acb1fac4e618f636d415f62496e8b70e.jpg", "entropy-coded data (29)"},
      {"b4103df93880fc5677c2a081e4bfc712.jpg", "entropy-coded data (58)"},
      {"c8c1a5675f82021d92b928a10c597bad.jpg", "a scan header, decoded when fitted (11)"},
      {"cc4ee796d16c9fe68978166c7cd1ae1b.jpg", "entropy-coded data (30)"},
      {"d15b71b8cebe35a57cc6e996cc09218b.jpg", "a scan header (68)"},
      {"de5884cec093257d239f3b8be3e2f2e5.jpg", "a table after the frame header (8)"},
      {"e6d9eca2c7405e13cfb850b7d0ef7476.jpg", "entropy-coded data (29)"},
      {"eecb78b937a7c5f04aae2f5b0f5b5acc.jpg", "entropy-coded data (43)"},
      {"f006e96f3b27fdfaa075322d759ea2e8.jpg", "a table after the frame header (8)"},
      {"f6419b06a39ff09604343848658b1a41.jpg", "a scan header (68)"},
      {"f8e19feecd246156b5d7e79efc455e99.jpg", "entropy-coded data (43)"},
      {"id_001411,src_000636,op_flip4,pos_165,+cov.jpg", "a scan past the memory budget, fitted"},
      {"id_001655,src_001333,op_flip2,pos_455.jpg", "a scan header (11)"},
      {"id_001952,src_001930,op_havoc,rep_4.jpg", "entropy-coded data (50)"},
      {"id_003632,src_003613,op_havoc,rep_8.jpg", "entropy-coded data (27)"},
      {"id_003685,sync_jpeg_turbo,src_002052,+cov.jpg", "a scan header (16)"},
      {"id_003813,sync_jpeg_turbo,src_002223.jpg", "a table after the frame header (8)"},
      {"id_004086,sync_jpeg_turbo,src_002441.jpg", "a table after the frame header (8)"},
      {"id_004141,src_004138,op_int8,pos_44,val_+1,+cov.jpg", "a scan header (52)"},
      {"id_004289,sync_jpeg_turbo,src_002582.jpg", "entropy-coded data, decoded when fitted"},
      {"id_004356,src_004355,op_flip1,pos_49.jpg", "a scan header (52)"},
      {"id_004623,src_004596,op_havoc,rep_4.jpg", "a marker after the frame header (5)"},
      {"id_005758,sync_jpeg_turbo,src_004354.jpg", "entropy-coded data (27)"},
      {"bad_iCCP.png", "the IHDR chunk's CRC, checked when the picture is decoded"},
      {"image-zero-height.gif", "a frame's data cut short"},
      {"image-zero-size.gif", "a frame's data cut short"},
      {"issue-101-infinite-empty-loop.gif", "frames without data past the one-megapixel allowance"},
      {"issue-117-out-of-range.gif", "LZW data (a circular table entry)"},
      {"issue-209-extension-block-type.gif", "an extension of an unknown type"},
      {"issue-96-small-codesize-2.gif", "a frame larger than its data can hold"},
      {"unknown-extension.gif", "an extension of an unknown type"},
  };
  TempDir dir;
  const std::string corpus = test::CorpusDir();
  std::string files;
  for (const char* kind : {"bmp", "gif", "jpeg", "png"})
    for (const std::string& path : test::CorpusFiles(kind, {".bmp", ".gif", ".jpg", ".png"}))
      files += " " + ShellQuote(path);
  const std::string folders = " " + ShellQuote(corpus + "/bmp") + " " +
                              ShellQuote(corpus + "/gif") + " " + ShellQuote(corpus + "/jpeg") +
                              " " + ShellQuote(corpus + "/png");
  const struct {
    const char* options;
    std::string inputs;
  } sets[] = {
      {"", files},
      {"--lossless", files},
      {"--fit psp --auto-orient", files},
      {"-r", folders},
  };
  for (const auto& set : sets) {
    SCOPED_TRACE(set.options);
    const std::string options = std::string(set.options) + " --keep-going --out-dir out";
    std::map<std::string, std::string> outputs;
    std::filesystem::create_directory(dir / "out");
    const std::map<std::string, std::string> said =
        Outcomes(Cli(dir, "-n " + options + set.inputs), &outputs);
    EXPECT_TRUE(std::filesystem::is_empty(dir / "out"));
    const std::map<std::string, std::string> done = Outcomes(Cli(dir, options + set.inputs));
    EXPECT_GT(said.size(), 800u);
    EXPECT_EQ(said.size(), done.size());
    for (const auto& [name, outcome] : said) {
      const auto it = done.find(name);
      const std::string real = it == done.end() ? "(nothing)" : it->second;
      if (real == outcome) {
        // The output the dry run named is the one the run wrote.
        if (outcome == "変換完了" || outcome == "コピーのみ") {
          EXPECT_TRUE(std::filesystem::exists(dir / outputs[name]))
              << name << " -> " << outputs[name];
        }
        continue;
      }
      EXPECT_TRUE(damaged.count(name))
          << name << ": the dry run says " << outcome << ", the run " << real;
      EXPECT_EQ(real.rfind("error: ", 0), 0u) << name;  // only the run finds the damage
    }
    std::filesystem::remove_all(dir / "out");
  }
}

}  // namespace kestrune
