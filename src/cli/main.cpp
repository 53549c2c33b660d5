// SPDX-License-Identifier: MIT
// kestrune-cli: the conversion job of the Kestrune window, for batches and scripts.
//
//   kestrune-cli [--out-dir DIR] [--name prefix|suffix] [--direction cw|ccw]
//                [--quality 0-100] [--lossless] [--keep-metadata] [--auto-orient]
//                [-j N] [--keep-going] [--quiet] FILE...
//
// Each file gets the window's log line on standard output. Every line on standard error
// starts with "kestrune-cli: " and the file it is about, as the argument names it: an error
// ("kestrune-cli: FILE: MESSAGE.") writes no log line and stops the remaining files (or,
// with --keep-going, goes on); a copy that failed for a reason other than an existing output
// adds its reason and the run goes on; warnings ("kestrune-cli: FILE: warning: TEXT") change
// nothing and --quiet leaves them out. The exit status is 1 after an error, a failed copy, a
// standard output that could not be written or outputs that could not be flushed to disk,
// 2 after a usage error, 0 otherwise. Every output is on disk when the program ends.
//
// With -j N, N files are worked on at once (OrderedBatch.h) and everything the user sees
// happens as in a run of one file after another: outputs are put in place, log lines written
// and warnings and errors printed in the order of the arguments, and after an error (without
// --keep-going) nothing of the later files is put in place or printed.
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "convert/ActivityLog.h"
#include "convert/ConvertFile.h"
#include "convert/OrderedBatch.h"
#include "platform/EscapedText.h"
#include "platform/Exceptions.h"
#include "platform/FileOps.h"
#include "platform/OutputSync.h"
#include "platform/TemporaryNames.h"
#include "platform/ThreadBudget.h"

namespace {

using namespace kestrune;

constexpr const char* kUsage =
    "Usage: kestrune-cli [OPTION]... FILE...\n"
    "Turn portrait .bmp, .jpg, .png and .gif pictures a quarter turn into landscape ones and\n"
    "copy the others, all under a \"PSP_\" or \"_PSP\" name.\n"
    "\n"
    "  --out-dir DIR          write outputs into DIR (default: beside each input)\n"
    "  --name prefix|suffix   \"PSP_\" in front of the name, or \"_PSP\" before the\n"
    "                         extension (default: suffix)\n"
    "  --direction cw|ccw     turn clockwise or counter-clockwise (default: cw)\n"
    "  --quality 0-100        JPEG quality of turned JPEG files (default: 100)\n"
    "  --lossless             turn JPEG files without re-encoding where the picture's\n"
    "                         size allows it, every frame of a GIF index for index,\n"
    "                         and palette PNG files as palettes. BMP files keep every\n"
    "                         pixel either way; every turned BMP, a palette one too,\n"
    "                         is written as 32-bit\n"
    "  --keep-metadata        keep EXIF (orientation reset), XMP and comments in turned\n"
    "                         JPEG files\n"
    "  --auto-orient          apply a JPEG's or PNG's EXIF orientation first: the picture\n"
    "                         is judged and turned as it is displayed\n"
    "  -j, --jobs N           work on N files at once (1 to 64; default 1; -j alone:\n"
    "                         one per processor). Outputs, log lines and messages\n"
    "                         still come in the order of the files. Memory grows\n"
    "                         with N: each file in hand holds its pictures\n"
    "  --keep-going           after an error, go on with the remaining files\n"
    "  -q, --quiet            do not print warnings about damaged input or what a\n"
    "                         conversion leaves out\n"
    "  -h, --help             show this help and exit\n"
    "  -V, --version          show the version and exit\n"
    "\n"
    "Each file gets one log line on standard output. Errors and warnings go to standard\n"
    "error as \"kestrune-cli: FILE: MESSAGE\" and \"kestrune-cli: FILE: warning: TEXT\".\n"
    "\n"
    "Exit status: 0 when every file was handled (copies refused because the output exists\n"
    "and files not handled are outcomes, logged); 1 when an error stopped a file, a copy\n"
    "failed for another reason, standard output could not be written or outputs could not\n"
    "be flushed to disk; 2 on a usage error.\n";

struct TOptions {
  bool beside_input = true;
  std::string out_dir;
  int name_index = 1;
  int direction_index = 0;
  int quality = 100;
  bool keep_going = false;
  bool quiet = false;
  bool lossless = false;
  bool keep_metadata = false;
  bool auto_orient = false;
  int jobs = 1;
  std::vector<std::string> files;
};

// Files worked on at once, at most: each holds its pictures in memory.
constexpr int kMaxJobs = 64;

class TCliSettings : public IJobSettings {
 public:
  explicit TCliSettings(const TOptions& options) : options_(options) {}
  bool RadioButton1Checked() override { return options_.beside_input; }
  std::string txtOutputDirText() override { return options_.out_dir; }
  int cmbAddPSPIndex() override { return options_.name_index; }
  int cmbDirectionIndex() override { return options_.direction_index; }
  int cmbJpegCompLevelIndex() override { return options_.quality / 10; }
  int JpegQuality() override { return options_.quality; }
  bool Lossless() override { return options_.lossless; }
  bool KeepMetadata() override { return options_.keep_metadata; }
  bool AutoOrient() override { return options_.auto_orient; }

 private:
  const TOptions& options_;
};

// "kestrune-cli: FILE: TEXT" on standard error, the file name escaped as in the log.
void Complain(const std::string& file, const std::string& text) {
  std::fflush(stdout);
  const std::string line = "kestrune-cli: " + EscapeControls(file) + ": " + text + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

// Log lines on standard output; warnings and failed copies on standard error, about the
// file in hand.
class TCliLog : public IJobLog {
 public:
  explicit TCliLog(bool quiet) : quiet_(quiet) {}
  void StartFile(const std::string& argument) { argument_ = argument; }

  void AddLog(const std::string& message) override {
    const std::string line = MakeLogLine(message) + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    if (std::fflush(stdout) != 0 && stdout_error_ == 0) stdout_error_ = errno ? errno : EIO;
  }
  void Warn(const std::string& text) override {
    if (!quiet_) Complain(argument_, "warning: " + EscapeControls(text));
  }
  void CopyFailed(const std::string& output_path, const std::string& reason) override {
    Complain(argument_, "cannot copy to " + EscapeControls(output_path) + ": " + reason);
    copy_failed_ = true;
  }

  bool CopyFailedOnce() const { return copy_failed_; }
  int StdoutError() const { return stdout_error_; }

 private:
  bool quiet_;
  std::string argument_;
  bool copy_failed_ = false;
  int stdout_error_ = 0;
};

// What the job told the log about one file, kept until the file's turn comes.
class TRecordedLog : public IJobLog {
 public:
  void AddLog(const std::string& message) override { events_.push_back({kLine, message, {}}); }
  void Warn(const std::string& text) override { events_.push_back({kWarning, text, {}}); }
  void CopyFailed(const std::string& output_path, const std::string& reason) override {
    events_.push_back({kCopyFailed, output_path, reason});
  }
  void ReplayTo(IJobLog& log) const {
    for (const TEvent& event : events_) {
      if (event.Kind == kLine) log.AddLog(event.Text);
      if (event.Kind == kWarning) log.Warn(event.Text);
      if (event.Kind == kCopyFailed) log.CopyFailed(event.Text, event.Reason);
    }
  }

 private:
  enum TKind { kLine, kWarning, kCopyFailed };
  struct TEvent {
    TKind Kind;
    std::string Text;
    std::string Reason;
  };
  std::vector<TEvent> events_;
};

[[noreturn]] void UsageError(const std::string& problem) {
  std::fprintf(stderr, "kestrune-cli: %s\n\n%s", problem.c_str(), kUsage);
  std::exit(2);
}

bool AllDigits(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// A whole number from `low` to `high`, written in at most `digits` digits.
bool ParseNumber(const std::string& text, int low, int high, size_t digits, int& number) {
  if (!AllDigits(text) || text.size() > digits) return false;
  const int value = std::stoi(text);
  if (value < low || value > high) return false;
  number = value;
  return true;
}

// The processors this process may run on, at most kMaxJobs.
int ProcessorCount() {
  cpu_set_t set;
  CPU_ZERO(&set);
  const int count = ::sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
  return std::clamp(count, 1, kMaxJobs);
}

TOptions ParseArguments(int argc, char** argv) {
  TOptions options;
  bool options_done = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (options_done || arg.empty() || arg[0] != '-' || arg == "-") {
      options.files.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_done = true;
      continue;
    }
    std::string value;
    bool has_inline_value = false;
    if (size_t eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
      has_inline_value = true;
    }
    auto take_value = [&]() -> std::string {
      if (has_inline_value) return value;
      if (i + 1 >= argc) UsageError("option " + arg + " needs a value");
      return argv[++i];
    };
    if ((arg == "--help" || arg == "-h") && !has_inline_value) {
      std::fputs(kUsage, stdout);
      std::exit(std::fflush(stdout) == 0 ? 0 : 1);
    } else if ((arg == "--version" || arg == "-V") && !has_inline_value) {
      std::printf("kestrune-cli %s\n", KESTRUNE_VERSION);
      std::exit(std::fflush(stdout) == 0 ? 0 : 1);
    } else if (arg == "--keep-going" && !has_inline_value) {
      options.keep_going = true;
    } else if ((arg == "--quiet" || arg == "-q") && !has_inline_value) {
      options.quiet = true;
    } else if (arg == "--lossless" && !has_inline_value) {
      options.lossless = true;
    } else if (arg == "--keep-metadata" && !has_inline_value) {
      options.keep_metadata = true;
    } else if (arg == "--auto-orient" && !has_inline_value) {
      options.auto_orient = true;
    } else if (arg == "--out-dir") {
      options.out_dir = take_value();
      // An empty folder (an unset shell variable, say) would aim every output at the root.
      if (options.out_dir.empty()) UsageError("--out-dir needs a folder, not an empty name");
      options.beside_input = false;
    } else if (arg == "--name") {
      std::string v = take_value();
      if (v == "prefix")
        options.name_index = 0;
      else if (v == "suffix")
        options.name_index = 1;
      else
        UsageError("--name takes prefix or suffix, not '" + v + "'");
    } else if (arg == "--direction") {
      std::string v = take_value();
      if (v == "cw")
        options.direction_index = 0;
      else if (v == "ccw")
        options.direction_index = 1;
      else
        UsageError("--direction takes cw or ccw, not '" + v + "'");
    } else if (arg == "--quality") {
      std::string v = take_value();
      if (!ParseNumber(v, 0, 100, 3, options.quality))
        UsageError("--quality takes 0 to 100, not '" + v + "'");
    } else if (arg == "-j" && (i + 1 >= argc || !AllDigits(argv[i + 1]))) {
      options.jobs = ProcessorCount();  // -j without a number: one per processor
    } else if (arg == "--jobs" || arg.rfind("-j", 0) == 0) {
      // --jobs N, --jobs=N, -j N or -jN
      std::string v = arg.size() > 2 && arg[1] == 'j' ? arg.substr(2) : take_value();
      if (!ParseNumber(v, 1, kMaxJobs, 3, options.jobs))
        UsageError("-j takes 1 to " + std::to_string(kMaxJobs) + ", not '" + v + "'");
    } else {
      UsageError("unknown option " + arg);
    }
  }
  if (options.files.empty()) UsageError("no FILE given");
  return options;
}

// The job splits the folder off the path it is given, as a drop delivers full paths; a
// relative argument is made absolute so that its output lands beside it. Without a current
// folder there is nothing to make it absolute with: that is the file's error.
std::string FullPath(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  std::vector<char> cwd(4096);
  while (!::getcwd(cwd.data(), cwd.size())) {
    if (errno != ERANGE)
      throw EOSError(std::string("the current folder cannot be found: ") + std::strerror(errno));
    cwd.resize(cwd.size() * 2);
  }
  std::string base = cwd.data();
  return base == "/" ? "/" + path : base + "/" + path;
}

// One file after another.
int ConvertInTurn(const TOptions& options, TCliSettings& settings, TCliLog& log) {
  int status = 0;
  for (const std::string& file : options.files) {
    log.StartFile(file);
    try {
      ConvertFile(FullPath(file), settings, log);
    } catch (const std::exception& error) {
      Complain(file, DisplayErrorText(error.what()));
      status = 1;
      if (!options.keep_going) break;
    }
  }
  return status;
}

// For each file, the last earlier file whose output it reads (kNoWait when none): in a run of
// one file after another that output is in place when the file is read, so it starts after
// it is. A file read through symbolic links reads the output of the first name along its
// links that an earlier file makes, as an output is put in place as a file, never a link; a
// link to an output not made yet counts as much as one to an older output.
std::vector<size_t> InputsMadeEarlier(const std::vector<std::string>& files,
                                      TCliSettings& settings) {
  auto names_read = [](const std::string& file) {
    try {
      return LinkChain(FullPath(file));
    } catch (const std::exception&) {
      return std::vector<std::string>{file};  // without a current folder the file fails anyway
    }
  };
  std::map<std::string, size_t> made;  // output name -> last file that makes it
  std::vector<size_t> waits_for(files.size(), kNoWait);
  for (size_t i = 0; i < files.size(); ++i) {
    for (const std::string& name : names_read(files[i])) {
      if (auto it = made.find(name); it != made.end()) {
        waits_for[i] = it->second;
        break;
      }
    }
    std::string output;
    try {
      output = JobOutputPath(FullPath(files[i]), settings);
    } catch (const std::exception&) {
    }
    // The output's folder is resolved; its name is where the file will be put, link or not.
    if (!output.empty()) made[ResolvedPath(output)] = i;
  }
  return waits_for;
}

// options.jobs files at once, with the effects of ConvertInTurn.
int ConvertAtOnce(const TOptions& options, TCliSettings& settings, TCliLog& log) {
  struct TFileWork {
    TPreparedFile Prepared;
    TRecordedLog Log;  // the reader's warnings, told when the file's turn comes
    bool Failed = false;
    std::string Error;  // what stopped the file
  };
  const std::vector<std::string>& files = options.files;
  std::vector<TFileWork> work(files.size());
  int status = 0;
  RunInOrder(
      files.size(), options.jobs, InputsMadeEarlier(files, settings),
      [&](size_t i) {
        try {
          work[i].Prepared = PrepareFile(FullPath(files[i]), settings, work[i].Log);
        } catch (const std::exception& error) {
          work[i].Failed = true;
          work[i].Error = DisplayErrorText(error.what());
        }
      },
      [&](size_t i) {
        TFileWork done = std::move(work[i]);
        log.StartFile(files[i]);
        done.Log.ReplayTo(log);
        try {
          if (!done.Failed) {
            FinishFile(done.Prepared, log);
            return true;
          }
          Complain(files[i], done.Error);
        } catch (const std::exception& error) {
          Complain(files[i], DisplayErrorText(error.what()));
        }
        status = 1;
        return options.keep_going;
      });
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  // A write past the file-size limit must fail as a write error, not kill the process.
  ::signal(SIGXFSZ, SIG_IGN);
  RemoveTemporariesOnFatalSignals();
  TOptions options = ParseArguments(argc, argv);
  TCliSettings settings(options);
  TCliLog log(options.quiet);
  // The files worked on at once hold that many threads of the budget; what the machine has
  // beyond them goes to each file's parallel parts.
  SetThreadBudget(options.jobs);
  int status = 0;
  try {
    status = options.jobs > 1 ? ConvertAtOnce(options, settings, log)
                              : ConvertInTurn(options, settings, log);
  } catch (const std::system_error& error) {  // no thread could be started
    std::fprintf(stderr, "kestrune-cli: cannot start a worker thread: %s\n",
                 error.code().message().c_str());
    status = 1;
  }
  if (log.CopyFailedOnce()) status = 1;
  std::string where;
  if (int error_number = SyncPlacedOutputs(&where)) {
    Complain(where, std::strerror(error_number));
    status = 1;
  }
  int stdout_error = log.StdoutError();
  if (std::fclose(stdout) != 0 && stdout_error == 0) stdout_error = errno ? errno : EIO;
  if (stdout_error != 0) {
    std::fprintf(stderr, "kestrune-cli: standard output: %s\n", std::strerror(stdout_error));
    status = 1;
  }
  return status;
}
