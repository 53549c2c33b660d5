// SPDX-License-Identifier: MIT
// kestrune-cli: the conversion job of the Kestrune window, for batches and scripts.
//
//   kestrune-cli [--out-dir DIR] [--name prefix|suffix] [--direction cw|ccw]
//                [--quality 0-100] [--lossless] [--keep-metadata] [--auto-orient]
//                [--fit WxH|psp|vita|720p|1080p|none] [-j N] [--keep-going] [--quiet] [-r]
//                FILE...
//
// Each file gets the window's log line on standard output. Every line on standard error
// starts with "kestrune-cli: " and, but for the closing counts, the file it is about, as the
// argument names it: an error ("kestrune-cli: FILE: MESSAGE.") writes no log line and stops
// the remaining files (or, with --keep-going, goes on); a copy that failed for a reason other
// than an existing output adds its reason and the run goes on; warnings ("kestrune-cli: FILE:
// warning: TEXT") change nothing and --quiet leaves them out. A run of more than one file
// ends with a line of counts ("kestrune-cli: 204 files: 180 turned, 20 copied, 4 not
// handled, 2 warnings", counts of zero left out), which --quiet leaves out too. The exit
// status is 1 after an error, a failed copy, a standard output that could not be written,
// outputs that could not be flushed to disk or a folder given without -r, 2 after a usage
// error, 0 otherwise. Every output is on disk when the program ends. With -r a folder stands
// for the pictures under it (ExpandArguments).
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

#include "cli/Arguments.h"
#include "cli/ConfigFile.h"
#include "cli/EnglishTexts.h"
#include "convert/ActivityLog.h"
#include "convert/BatchRunner.h"
#include "convert/FitBox.h"
#include "convert/OutputNaming.h"
#include "convert/RunSummary.h"
#include "platform/EscapedText.h"
#include "platform/Exceptions.h"
#include "platform/FileOps.h"
#include "platform/TemporaryNames.h"
#include "platform/ThreadBudget.h"

namespace {

using namespace kestrune;

// The help: what the program does, its options (from the table), what it prints.
constexpr const char* kUsageStart =
    "Usage: kestrune-cli [OPTION]... FILE...\n"
    "Turn portrait .bmp, .jpg, .png and .gif pictures a quarter turn into landscape ones and\n"
    "copy the others, all under a \"PSP_\" or \"_PSP\" name.\n"
    "\n";
constexpr const char* kUsageEnd =
    "\n"
    "Each file gets one log line on standard output. Errors and warnings go to standard\n"
    "error as \"kestrune-cli: FILE: MESSAGE\" and \"kestrune-cli: FILE: warning: TEXT\".\n"
    "A run of more than one file ends with one line of counts on standard error\n"
    "(\"kestrune-cli: 204 files: 180 turned, 20 copied, 4 not handled, 2 warnings\"; a\n"
    "count of zero is left out); --quiet leaves it out with the warnings.\n"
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
  TCliFront(const TOptionValues& options, const TBatchInputs& inputs)
      : options_(options), inputs_(inputs), settings_(options) {
    for (const std::string& folder : inputs.OutFolders)
      if (!folder.empty() && !folder_settings_.count(folder))
        folder_settings_.emplace(folder, TOptionSettings(options, folder));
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
    summary_.FileFailed();
    Complain(inputs_.Files[index], DisplayErrorText(message));
  }
  void FlushFailed(const std::string& where, int error_number) override {
    Complain(where, std::strerror(error_number));
  }
  void DryOutput(const std::string& output, TDryOutput what) override {
    dry_output_ = " -> " + EscapeControls(output);
    if (what == TDryOutput::Replaces) dry_output_ += " (replaces the existing file)";
    if (what == TDryOutput::Refused) dry_output_ += " (exists: no copy)";
    if (what == TDryOutput::UpToDate) dry_output_ += " (up to date)";
  }
  void UpToDate(const std::string& /*output*/) override { summary_.UpToDate(); }
  void Logged(TOutcome outcome, const std::string& file_name) override {
    summary_.Outcome(outcome);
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
    summary_.Warning();
    if (!options_.Quiet) Complain(argument_, "warning: " + EscapeControls(EnglishWarning(warning)));
  }
  void CopyFailed(const std::string& output_path, int error_number) override {
    Complain(argument_,
             "cannot copy to " + EscapeControls(output_path) + ": " + EnglishReason(error_number));
    copy_failed_ = true;
  }

  bool CopyFailedOnce() const { return copy_failed_; }
  bool FolderGiven() const { return folder_given_; }
  int StdoutError() const { return stdout_error_; }
  TRunSummary& Summary() { return summary_; }

 private:
  const TOptionValues& options_;
  const TBatchInputs& inputs_;
  TOptionSettings settings_;
  std::map<std::string, TOptionSettings> folder_settings_;  // by mirrored output folder
  std::string argument_;
  std::string dry_output_;  // what a dry run adds to the next log line
  bool is_folder_ = false;
  bool folder_given_ = false;
  bool copy_failed_ = false;
  int stdout_error_ = 0;
  TRunSummary summary_;
};

// The files -r found and left: "not pictures it reads: 3 .MOV, 1 .AAE, 1 .HEIC
// (--other-formats reads .HEIC)".
std::string NotReadText(const std::vector<TBatchInputs::TNotRead>& not_read) {
  std::string text = "not pictures it reads:";
  std::map<std::string, std::string> readable;  // option -> its extensions
  for (const TBatchInputs::TNotRead& group : not_read) {
    text += (&group == &not_read.front() ? " " : ", ") + std::to_string(group.Count) + " " +
            (group.Extension.empty() ? "without extension" : EscapeControls(group.Extension));
    if (group.Option) {
      std::string& extensions = readable[group.Option];
      extensions += (extensions.empty() ? "" : ", ") + EscapeControls(group.Extension);
    }
  }
  for (const auto& [option, extensions] : readable)
    text += " (--" + option + " reads " + extensions + ")";
  return text;
}

// A usage error as GNU tools print one: the problem, and where the help is, then exit 2.
[[noreturn]] void UsageError(const std::string& problem) {
  std::fprintf(stderr, "kestrune-cli: %s\nTry 'kestrune-cli --help' for more information.\n",
               EscapeControls(problem).c_str());
  std::exit(2);
}

// The help text, and which configuration file was read.
[[noreturn]] void ShowHelp(const std::string& config_path, bool config_read,
                           const std::string& config_error, bool no_config) {
  std::fputs(kUsageStart, stdout);
  std::fputs(OptionsHelp().c_str(), stdout);
  std::fputs(kUsageEnd, stdout);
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

// The configuration file's options, then the command line's. --help, --version and
// --no-config are looked for first, wherever they stand before "--": help and the version
// need nothing else to be right.
TArguments ParseArguments(int argc, char** argv) {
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
  if (!config_error.empty()) UsageError(config_path + ": " + config_error);
  TArguments arguments;
  try {
    if (config_read) {
      std::vector<std::string> config_words;
      TWordSource source{config_path, {}};
      for (const TConfigWord& word : config) {
        config_words.push_back(word.Word);
        source.Lines.push_back(word.Line);
      }
      ParseWords(arguments, config_words, source);
    }
    std::vector<std::string> command_line;
    for (const std::string& word : words)
      if (word != "--no-config") command_line.push_back(word);  // taken before the file
    ParseWords(arguments, command_line, {});
    FinishArguments(arguments);
  } catch (const TUsageError& error) {
    UsageError(error.what());
  }
  return arguments;
}

}  // namespace

int main(int argc, char** argv) {
  // A write past the file-size limit must fail as a write error, not kill the process.
  ::signal(SIGXFSZ, SIG_IGN);
  RemoveTemporariesOnFatalSignals();
  const TArguments arguments = ParseArguments(argc, argv);
  const TOptionValues& options = arguments.Values;
  TExpandOptions expand;
  expand.Recursive = options.Recursive;
  expand.OtherFormats = options.OtherFormats;
  expand.OutDir = options.OutDir.value_or("");
  expand.NameIndex = options.Name;
  expand.Layout = static_cast<TLayout>(options.Layout);
  // The output folder is made first, with its parents, as -r makes the folders under it: one
  // error when it cannot be, not one a file.
  if (options.OutDir && !options.DryRun)
    if (const int error = MakeFolderWithParents(*options.OutDir)) {
      Complain(*options.OutDir, std::string("cannot make the folder: ") + std::strerror(error));
      return 1;
    }
  const TBatchInputs inputs = ExpandArguments(arguments.Files, expand);
  int status = 0;
  for (const auto& [folder, reason] : inputs.Unreadable) {
    Complain(folder, "cannot read the folder: " + reason);
    status = 1;
  }
  TCliFront front(options, inputs);
  // The files worked on at once hold that many threads of the budget; what the machine has
  // beyond them goes to each file's parallel parts.
  SetThreadBudget(options.Jobs);
  TBatchOptions batch;
  batch.Jobs = options.Jobs;
  batch.KeepGoing = options.KeepGoing;
  batch.MakeFolders = inputs.OutFolders;
  batch.DryRun = options.DryRun;
  batch.Update = options.Update;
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
  if (!inputs.NotRead.empty()) {
    std::fflush(stdout);
    const std::string line = "kestrune-cli: " + NotReadText(inputs.NotRead) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
  }
  // Files the batch did not take up (after an error, or none started) and earlier outputs
  // left out of the folders given.
  TRunSummary& summary = front.Summary();
  summary.Skipped(inputs.Files.size() - summary.Files() + inputs.SkippedOutputs);
  std::fflush(stdout);
  if (summary.Files() > 1 && !options.Quiet) {
    std::fprintf(stderr, "kestrune-cli: %s\n", EnglishSummary(summary).c_str());
  } else if (const size_t files = summary.Count(TFileCount::UpToDate); files != 0) {
    // Without the counts, files left alone are still told.
    std::fprintf(stderr, "kestrune-cli: %zu %s up to date\n", files, files == 1 ? "file" : "files");
  }
  int stdout_error = front.StdoutError();
  if (std::fclose(stdout) != 0 && stdout_error == 0) stdout_error = errno ? errno : EIO;
  if (stdout_error != 0) {
    std::fprintf(stderr, "kestrune-cli: standard output: %s\n", std::strerror(stdout_error));
    status = 1;
  }
  return status;
}
