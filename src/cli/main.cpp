// SPDX-License-Identifier: MIT
// kestrune-cli: the conversion job of the Kestrune window, for batches and scripts.
//
//   kestrune-cli [--out-dir DIR] [--name prefix|suffix] [--direction cw|ccw]
//                [--quality 0-100] [--lossless] [--keep-metadata] [--auto-orient]
//                [--fit WxH|psp|vita|720p|1080p|none] [-j N] [--keep-going] [--quiet] [-r]
//                FILE...
//
// Each file gets the window's log line on standard output. Every line on standard error
// starts with "kestrune-cli: " and the file it is about, as the argument names it: an error
// ("kestrune-cli: FILE: MESSAGE.") writes no log line and stops the remaining files (or,
// with --keep-going, goes on); a copy that failed for a reason other than an existing output
// adds its reason and the run goes on; warnings ("kestrune-cli: FILE: warning: TEXT") change
// nothing and --quiet leaves them out. The exit status is 1 after an error, a failed copy, a
// standard output that could not be written, outputs that could not be flushed to disk or
// a folder given without -r, 2 after a usage error, 0 otherwise. Every output is on disk when
// the program ends. With -r a folder stands for the pictures under it (ExpandArguments).
//
// The batch itself (the order of effects, the stop after an error, the flush) is RunBatch's
// (BatchRunner.h); this file parses the options and presents what the batch tells.
// With -j N, N files are worked on at once and everything the user sees
// happens as in a run of one file after another: outputs are put in place, log lines written
// and warnings and errors printed in the order of the arguments, and after an error (without
// --keep-going) nothing of the later files is put in place or printed.
#include <sched.h>
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "cli/ConfigFile.h"
#include "cli/EnglishTexts.h"
#include "convert/ActivityLog.h"
#include "convert/BatchRunner.h"
#include "convert/FitBox.h"
#include "convert/OutputNaming.h"
#include "platform/EscapedText.h"
#include "platform/Exceptions.h"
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
    "  --fit WxH|NAME         shrink every picture, after its turn, to fit within W x H\n"
    "                         pixels, keeping its aspect; never enlarge. A landscape\n"
    "                         picture larger than the box is shrunk too (\"変換完了\"),\n"
    "                         one that fits is copied. NAME: psp (480x272), vita\n"
    "                         (960x544), 720p (1280x720), 1080p (1920x1080); none: no\n"
    "                         fit (default). JPEG files are written baseline at --quality.\n"
    "                         Not with --lossless\n"
    "  -j, --jobs N           work on N files at once (1 to 64; default 1; -j alone:\n"
    "                         one per processor). Outputs, log lines and messages\n"
    "                         still come in the order of the files. Memory grows\n"
    "                         with N: each file in hand holds its pictures\n"
    "  --keep-going           after an error, go on with the remaining files\n"
    "  -n, --dry-run          write nothing: tell what each file would get (judged\n"
    "                         from its header), with \" -> OUTPUT\" after its log line\n"
    "  -r, --recursive        a FILE that is a folder stands for the .bmp, .jpg, .png\n"
    "                         and .gif files under it, in name order (links to\n"
    "                         folders are not followed); with --out-dir the folder\n"
    "                         tree is made again under DIR. Files already named as\n"
    "                         outputs are skipped\n"
    "  -q, --quiet            do not print warnings about damaged input or what a\n"
    "                         conversion leaves out\n"
    "  --no-config            do not read the configuration file\n"
    "  -h, --help             show this help and exit\n"
    "  -V, --version          show the version and exit\n"
    "\n"
    "Each file gets one log line on standard output. Errors and warnings go to standard\n"
    "error as \"kestrune-cli: FILE: MESSAGE\" and \"kestrune-cli: FILE: warning: TEXT\".\n"
    "\n"
    "Exit status: 0 when every file was handled (copies refused because the output exists\n"
    "and files not handled are outcomes, logged); 1 when an error stopped a file, a copy\n"
    "failed for another reason, standard output could not be written, outputs could not\n"
    "be flushed to disk, or a folder was given without -r or could not be read; 2 on a\n"
    "usage error.\n"
    "\n"
    "Options in the configuration file (one long option a line, without its dashes:\n"
    "\"auto-orient\", \"quality 90\", \"out-dir /media/psp/PICTURE\") are read before the\n"
    "command line, which overrides them.\n";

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
  TFitBox fit;
  // Where --fit and --lossless were last set: "" on the command line, else "FILE:LINE: ".
  std::string fit_where, lossless_where;
  bool recursive = false;
  bool dry_run = false;
  int jobs = 1;
  std::vector<std::string> files;
};

// Files worked on at once, at most: each holds its pictures in memory.
constexpr int kMaxJobs = 64;

class TCliSettings : public IJobSettings {
 public:
  // `out_folder`: where this file's output goes instead of --out-dir ("" : as --out-dir says).
  TCliSettings(const TOptions& options, std::string out_folder = {})
      : options_(options), out_folder_(std::move(out_folder)) {}
  bool RadioButton1Checked() override { return options_.beside_input; }
  std::string txtOutputDirText() override {
    return out_folder_.empty() ? options_.out_dir : out_folder_;
  }
  int cmbAddPSPIndex() override { return options_.name_index; }
  int cmbDirectionIndex() override { return options_.direction_index; }
  int cmbJpegCompLevelIndex() override { return options_.quality / 10; }
  int JpegQuality() override { return options_.quality; }
  bool Lossless() override { return options_.lossless; }
  bool KeepMetadata() override { return options_.keep_metadata; }
  bool AutoOrient() override { return options_.auto_orient; }
  TFitBox Fit() override { return options_.fit; }

 private:
  const TOptions& options_;
  std::string out_folder_;
};

// "kestrune-cli: FILE: TEXT" on standard error, the file name escaped as in the log.
void Complain(const std::string& file, const std::string& text) {
  std::fflush(stdout);
  const std::string line = "kestrune-cli: " + EscapeControls(file) + ": " + text + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

// What the batch tells: log lines on standard output; errors, failed copies and warnings on
// standard error, about the file in hand as its argument names it.
class TCliFront : public IBatchFront {
 public:
  TCliFront(const TOptions& options, const TBatchInputs& inputs)
      : options_(options), inputs_(inputs), settings_(options) {
    for (const std::string& folder : inputs.OutFolders)
      if (!folder.empty() && !folder_settings_.count(folder))
        folder_settings_.emplace(folder, TCliSettings(options, folder));
  }

  IJobSettings* SettingsFor(size_t index) override {
    const std::string& folder = inputs_.OutFolders[index];
    return folder.empty() ? &settings_ : &folder_settings_.at(folder);
  }
  void FileBegins(size_t index) override {
    argument_ = inputs_.Files[index];
    is_folder_ = inputs_.IsFolder[index];
  }
  void FileFailed(size_t index, const std::string& message) override {
    Complain(inputs_.Files[index], DisplayErrorText(message));
  }
  void FlushFailed(const std::string& where, int error_number) override {
    Complain(where, std::strerror(error_number));
  }
  void DryOutput(const std::string& output, TDryOutput what) override {
    dry_output_ = " -> " + EscapeControls(output);
    if (what == TDryOutput::Replaces) dry_output_ += " (replaces the existing file)";
    if (what == TDryOutput::Refused) dry_output_ += " (exists: no copy)";
  }
  void Logged(TOutcome outcome, const std::string& file_name) override {
    const std::string line =
        MakeLogLine(LogMessage(outcome, file_name)) + std::exchange(dry_output_, {}) + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    if (std::fflush(stdout) != 0 && stdout_error_ == 0) stdout_error_ = errno ? errno : EIO;
    // A folder is logged as not handled, and is an error of the run, as cp without -r has it.
    if (is_folder_) {
      Complain(argument_, "is a folder (use -r)");
      folder_given_ = true;
    }
  }
  void Warn(const TWarning& warning) override {
    if (!options_.quiet) Complain(argument_, "warning: " + EscapeControls(EnglishWarning(warning)));
  }
  void CopyFailed(const std::string& output_path, int error_number) override {
    Complain(argument_,
             "cannot copy to " + EscapeControls(output_path) + ": " + EnglishReason(error_number));
    copy_failed_ = true;
  }

  bool CopyFailedOnce() const { return copy_failed_; }
  bool FolderGiven() const { return folder_given_; }
  int StdoutError() const { return stdout_error_; }

 private:
  const TOptions& options_;
  const TBatchInputs& inputs_;
  TCliSettings settings_;
  std::map<std::string, TCliSettings> folder_settings_;  // by mirrored output folder
  std::string argument_;
  std::string dry_output_;  // what a dry run adds to the next log line
  bool is_folder_ = false;
  bool folder_given_ = false;
  bool copy_failed_ = false;
  int stdout_error_ = 0;
};

// A usage error as GNU tools print one: the problem, and where the help is, then exit 2.
[[noreturn]] void UsageError(const std::string& problem) {
  std::fprintf(stderr, "kestrune-cli: %s\nTry 'kestrune-cli --help' for more information.\n",
               EscapeControls(problem).c_str());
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

// Where the words being parsed come from: the command line, or a configuration file (then a
// usage error names the file and the word's line, and only options may stand there).
struct TWordSource {
  std::string file;  // "" : the command line
  const std::vector<TConfigWord>* config = nullptr;
  std::string Where(size_t index) const {
    return file.empty() ? "" : file + ":" + std::to_string((*config)[index].Line) + ": ";
  }
};

// The help text, and which configuration file was read.
[[noreturn]] void ShowHelp(const std::string& config_path, bool config_read,
                           const std::string& config_error, bool no_config) {
  std::fputs(kUsage, stdout);
  if (config_path.empty())
    std::puts("Configuration file: none (neither XDG_CONFIG_HOME nor HOME is set).");
  else
    std::printf("Configuration file: %s (%s).\n", EscapeControls(config_path).c_str(),
                (no_config               ? "not read: --no-config"
                 : !config_error.empty() ? "refused: " + EscapeControls(config_error)
                 : config_read           ? "read"
                                         : "none there")
                    .c_str());
  std::exit(std::fflush(stdout) == 0 ? 0 : 1);
}

void ParseWords(TOptions& options, const std::vector<std::string>& words,
                const TWordSource& source) {
  const int argc = static_cast<int>(words.size());
  bool options_done = false;
  for (int i = 0; i < argc; ++i) {
    auto Fail = [&](const std::string& problem) {
      UsageError(source.Where(static_cast<size_t>(i)) + problem);
    };
    std::string arg = words[static_cast<size_t>(i)];
    if (!source.file.empty() && (arg == "--" || arg == "--help" || arg == "--version" ||
                                 arg == "--no-config" || arg == "--jobs"))
      Fail(arg.substr(2) + (arg == "--jobs" ? " needs a value" : " cannot stand here"));
    if (options_done || arg.empty() || arg[0] != '-' || arg == "-") {
      options.files.push_back(arg);
      continue;
    }
    if (arg == "--no-config" && source.file.empty()) continue;  // taken before the file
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
      if (i + 1 >= argc || !source.file.empty()) Fail("option " + arg + " needs a value");
      return words[static_cast<size_t>(++i)];
    };
    if (has_inline_value && !source.file.empty() &&
        (arg == "--dry-run" || arg == "--recursive" || arg == "--keep-going" || arg == "--quiet" ||
         arg == "--lossless" || arg == "--keep-metadata" || arg == "--auto-orient"))
      Fail(arg.substr(2) + " takes no value");
    if (arg == "--help" || arg == "-h" || arg == "--version" || arg == "-V") {
      // Taken before anything else is parsed (ParseArguments).
    } else if ((arg == "--dry-run" || arg == "-n") && !has_inline_value) {
      options.dry_run = true;
    } else if ((arg == "--recursive" || arg == "-r") && !has_inline_value) {
      options.recursive = true;
    } else if (arg == "--keep-going" && !has_inline_value) {
      options.keep_going = true;
    } else if ((arg == "--quiet" || arg == "-q") && !has_inline_value) {
      options.quiet = true;
    } else if (arg == "--lossless" && !has_inline_value) {
      options.lossless = true;
      options.lossless_where = source.Where(static_cast<size_t>(i));
      // The command line overrides the file: its --lossless drops the file's --fit.
      if (source.file.empty() && !options.fit_where.empty()) options.fit = {};
    } else if (arg == "--keep-metadata" && !has_inline_value) {
      options.keep_metadata = true;
    } else if (arg == "--auto-orient" && !has_inline_value) {
      options.auto_orient = true;
    } else if (arg == "--out-dir") {
      options.out_dir = take_value();
      // An empty folder (an unset shell variable, say) would aim every output at the root.
      if (options.out_dir.empty()) Fail("--out-dir needs a folder, not an empty name");
      options.beside_input = false;
    } else if (arg == "--name") {
      std::string v = take_value();
      if (v == "prefix")
        options.name_index = 0;
      else if (v == "suffix")
        options.name_index = 1;
      else
        Fail("--name takes prefix or suffix, not '" + v + "'");
    } else if (arg == "--direction") {
      std::string v = take_value();
      if (v == "cw")
        options.direction_index = 0;
      else if (v == "ccw")
        options.direction_index = 1;
      else
        Fail("--direction takes cw or ccw, not '" + v + "'");
    } else if (arg == "--fit") {
      std::string v = take_value();
      const std::optional<TFitBox> box = ParseFitBox(v);
      if (LowerAscii(v) == "none")
        options.fit = {};
      else if (box)
        options.fit = *box;
      else
        Fail("--fit takes WxH (1 to " + std::to_string(kMaxFitSide) +
             " each), psp, vita, 720p, 1080p or none, not '" + v + "'");
      options.fit_where = source.Where(static_cast<size_t>(i));
      if (source.file.empty() && !options.lossless_where.empty()) options.lossless = false;
    } else if (arg == "--quality") {
      std::string v = take_value();
      if (!ParseNumber(v, 0, 100, 3, options.quality))
        Fail("--quality takes 0 to 100, not '" + v + "'");
    } else if (arg == "-j" && (i + 1 >= argc || !AllDigits(words[static_cast<size_t>(i) + 1]))) {
      options.jobs = ProcessorCount();  // -j without a number: one per processor
    } else if (arg == "--jobs" || arg.rfind("-j", 0) == 0) {
      // --jobs N, --jobs=N, -j N or -jN
      std::string v = arg.size() > 2 && arg[1] == 'j' ? arg.substr(2) : take_value();
      if (!ParseNumber(v, 1, kMaxJobs, 3, options.jobs))
        Fail("-j takes 1 to " + std::to_string(kMaxJobs) + ", not '" + v + "'");
    } else {
      Fail("unknown option " + arg);
    }
  }
}

// The configuration file's options, then the command line's. --help, --version and
// --no-config are looked for first, wherever they stand before "--": help and the version
// need nothing else to be right.
TOptions ParseArguments(int argc, char** argv) {
  const std::vector<std::string> words(argv + 1, argv + argc);
  bool help = false, version = false, no_config = false;
  for (const std::string& word : words) {
    if (word == "--") break;
    help = help || word == "--help" || word == "-h";
    version = version || word == "--version" || word == "-V";
    no_config = no_config || word == "--no-config";
  }
  const std::string config_path = ConfigFilePath();
  std::vector<TConfigWord> config;
  std::string config_error;
  const bool config_read = !no_config && ReadConfigWords(config_path, config, config_error);
  if (help) ShowHelp(config_path, config_read, config_error, no_config);
  if (version) {
    std::printf("kestrune-cli %s\n", KESTRUNE_VERSION);
    std::exit(std::fflush(stdout) == 0 ? 0 : 1);
  }
  TOptions options;
  if (!config_error.empty()) UsageError(config_path + ": " + config_error);
  if (config_read) {
    std::vector<std::string> config_words;
    for (const TConfigWord& word : config) config_words.push_back(word.Word);
    ParseWords(options, config_words, {config_path, &config});
  }
  ParseWords(options, words, {});
  // A shrunk picture is always encoded anew.
  if (options.lossless && options.fit.On())
    UsageError((options.fit_where.empty() ? options.lossless_where : options.fit_where) +
               "--fit cannot be used with --lossless");
  if (options.files.empty()) UsageError("no FILE given");
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  // A write past the file-size limit must fail as a write error, not kill the process.
  ::signal(SIGXFSZ, SIG_IGN);
  RemoveTemporariesOnFatalSignals();
  TOptions options = ParseArguments(argc, argv);
  TExpandOptions expand;
  expand.Recursive = options.recursive;
  expand.OutDir = options.beside_input ? "" : options.out_dir;
  expand.NameIndex = options.name_index;
  const TBatchInputs inputs = ExpandArguments(options.files, expand);
  int status = 0;
  for (const auto& [folder, reason] : inputs.Unreadable) {
    Complain(folder, "cannot read the folder: " + reason);
    status = 1;
  }
  TCliFront front(options, inputs);
  // The files worked on at once hold that many threads of the budget; what the machine has
  // beyond them goes to each file's parallel parts.
  SetThreadBudget(options.jobs);
  TBatchOptions batch;
  batch.Jobs = options.jobs;
  batch.KeepGoing = options.keep_going;
  batch.MakeFolders = inputs.OutFolders;
  batch.DryRun = options.dry_run;
  try {
    const TBatchResult result = RunBatch(inputs.Files, batch, front);
    if (result.Failed != 0 || result.FlushError != 0) status = 1;
  } catch (const std::system_error& error) {  // no thread could be started
    std::fprintf(stderr, "kestrune-cli: cannot start a worker thread: %s\n",
                 error.code().message().c_str());
    status = 1;
  }
  if (front.CopyFailedOnce() || front.FolderGiven()) status = 1;
  if (inputs.SkippedOutputs != 0) {
    std::fflush(stdout);
    std::fprintf(stderr, "kestrune-cli: skipped %zu %s\n", inputs.SkippedOutputs,
                 inputs.SkippedOutputs == 1 ? "file already named as an output"
                                            : "files already named as outputs");
  }
  int stdout_error = front.StdoutError();
  if (std::fclose(stdout) != 0 && stdout_error == 0) stdout_error = errno ? errno : EIO;
  if (stdout_error != 0) {
    std::fprintf(stderr, "kestrune-cli: standard output: %s\n", std::strerror(stdout_error));
    status = 1;
  }
  return status;
}
