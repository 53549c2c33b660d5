// kestrune-cli: the conversion job of the Kestrune window, for batches and scripts.
//
//   kestrune-cli [--out-dir DIR] [--name prefix|suffix] [--direction cw|ccw]
//                [--quality 0-100] [--keep-going] FILE...
//
// Each file gets the window's log line on standard output. An error prints its message on
// standard error, writes no log line and stops the remaining files (or, with --keep-going,
// goes on); the exit status is then 1. Usage errors exit 2.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "convert/ActivityLog.h"
#include "convert/ConvertFile.h"
#include "platform/Exceptions.h"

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
    "  --keep-going           after an error, go on with the remaining files\n"
    "  --help                 show this help and exit\n"
    "  --version              show the version and exit\n"
    "\n"
    "Exit status: 0 when every file was handled (copies that failed and files not handled\n"
    "are outcomes, logged), 1 when an error stopped a file, 2 on a usage error.\n";

struct TOptions {
  bool beside_input = true;
  std::string out_dir;
  int name_index = 1;
  int direction_index = 0;
  int quality = 100;
  bool keep_going = false;
  std::vector<std::string> files;
};

class TCliSettings : public IJobSettings {
 public:
  explicit TCliSettings(const TOptions& options) : options_(options) {}
  bool RadioButton1Checked() override { return options_.beside_input; }
  std::string txtOutputDirText() override { return options_.out_dir; }
  int cmbAddPSPIndex() override { return options_.name_index; }
  int cmbDirectionIndex() override { return options_.direction_index; }
  int cmbJpegCompLevelIndex() override { return options_.quality / 10; }
  int JpegQuality() override { return options_.quality; }

 private:
  const TOptions& options_;
};

class TStdoutLog : public IJobLog {
 public:
  void AddLog(const std::string& message) override {
    std::string line = MakeLogLine(message) + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
  }
};

[[noreturn]] void UsageError(const std::string& problem) {
  std::fprintf(stderr, "kestrune-cli: %s\n\n%s", problem.c_str(), kUsage);
  std::exit(2);
}

bool ParseQuality(const std::string& text, int& quality) {
  if (text.empty() || text.size() > 3) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  quality = std::stoi(text);
  return quality <= 100;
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
    if (arg == "--help" && !has_inline_value) {
      std::fputs(kUsage, stdout);
      std::exit(0);
    } else if (arg == "--version" && !has_inline_value) {
      std::printf("kestrune-cli %s\n", KESTRUNE_VERSION);
      std::exit(0);
    } else if (arg == "--keep-going" && !has_inline_value) {
      options.keep_going = true;
    } else if (arg == "--out-dir") {
      options.out_dir = take_value();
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
      if (!ParseQuality(v, options.quality))
        UsageError("--quality takes 0 to 100, not '" + v + "'");
    } else {
      UsageError("unknown option " + arg);
    }
  }
  if (options.files.empty()) UsageError("no FILE given");
  return options;
}

// The job splits the folder off the path it is given, as a drop delivers full paths; a
// relative argument is made absolute so that its output lands beside it.
std::string FullPath(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  std::vector<char> cwd(4096);
  while (!::getcwd(cwd.data(), cwd.size())) {
    if (errno != ERANGE) return path;
    cwd.resize(cwd.size() * 2);
  }
  std::string base = cwd.data();
  return base == "/" ? "/" + path : base + "/" + path;
}

}  // namespace

int main(int argc, char** argv) {
  // A write past the file-size limit must fail as a write error, not kill the process.
  ::signal(SIGXFSZ, SIG_IGN);
  TOptions options = ParseArguments(argc, argv);
  TCliSettings settings(options);
  TStdoutLog log;
  int status = 0;
  for (const std::string& file : options.files) {
    try {
      ConvertFile(FullPath(file), settings, log);
    } catch (const std::exception& error) {
      std::fflush(stdout);
      std::string text = DisplayErrorText(error.what());
      std::fprintf(stderr, "%s\n", text.c_str());
      status = 1;
      if (!options.keep_going) break;
    }
  }
  return status;
}
