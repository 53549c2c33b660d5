// SPDX-License-Identifier: MIT
// What it costs to have the outputs on disk when a batch ends, two ways:
//
//   bench_durability [--runs N] --out DIR FILE...
//
// converts the files (the job as kestrune-cli runs it, outputs in DIR) and times, per run:
//   none       no flush at all (the floor)
//   syncfs     one syncfs per file system at the end of the batch (what Kestrune does)
//   fdatasync  each output flushed with fdatasync and its folder with fsync as soon as it is
//              in place (the per-file alternative: the same I/O a flush before the link does)
// Before every run the outputs of the last one are removed and everything is flushed with
// sync(2), so that each run starts from the same clean state. Prints the median seconds of
// the whole batch and of the time spent inside the flush calls.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "convert/ConvertFile.h"
#include "platform/OutputSync.h"

namespace {

using namespace kestrune;

struct TSettings : IJobSettings {
  std::string out_dir;
  bool RadioButton1Checked() override { return false; }
  std::string txtOutputDirText() override { return out_dir; }
  int cmbAddPSPIndex() override { return 1; }
  int cmbDirectionIndex() override { return 0; }
  int cmbJpegCompLevelIndex() override { return 10; }
};

// The log lines are not needed here.
struct TLog : IJobLog {
  void Logged(TOutcome, const std::string&) override {}
};

void FlushFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  ::fdatasync(fd);
  ::close(fd);
}

void FlushFolder(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

struct TTimes {
  double Whole = 0;  // the batch, flushes included
  double Flush = 0;  // inside the flush calls alone: steadier on a busy machine
};

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TTimes RunOnce(const std::string& how, const std::vector<std::string>& files,
               const std::string& out_dir) {
  for (const auto& entry : std::filesystem::directory_iterator(out_dir))
    std::filesystem::remove(entry.path());
  ::sync();
  SyncPlacedOutputs();  // forget what an earlier run noted
  TSettings settings;
  settings.out_dir = out_dir;
  TLog log;
  TTimes times;
  const auto start = std::chrono::steady_clock::now();
  for (const std::string& file : files) {
    ConvertFile(file, settings, log);
    if (how == "fdatasync") {
      const auto flush = std::chrono::steady_clock::now();
      const std::string name = std::filesystem::path(file).filename().string();
      const std::string out =
          out_dir + "/" + name.substr(0, name.size() - 4) + "_PSP" + name.substr(name.size() - 4);
      FlushFile(out);
      FlushFolder(out_dir);
      times.Flush += SecondsSince(flush);
    }
  }
  if (how == "syncfs") {
    const auto flush = std::chrono::steady_clock::now();
    SyncPlacedOutputs();
    times.Flush = SecondsSince(flush);
  }
  times.Whole = SecondsSince(start);
  return times;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  std::string out_dir;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--runs" && i + 1 < argc)
      runs = std::atoi(argv[++i]);
    else if (arg == "--out" && i + 1 < argc)
      out_dir = argv[++i];
    else
      files.push_back(arg);
  }
  if (out_dir.empty() || files.empty()) {
    std::fprintf(stderr, "usage: bench_durability [--runs N] --out DIR FILE...\n");
    return 2;
  }
  std::filesystem::create_directories(out_dir);
  std::printf("%-10s %9s %9s\n", "flush", "batch_s", "flush_s");
  for (const char* how : {"none", "syncfs", "fdatasync"}) {
    std::vector<double> whole, flush;
    // One untimed warm-up, so that the page cache holds the inputs for every way alike.
    RunOnce(how, files, out_dir);
    for (int r = 0; r < runs; ++r) {
      const TTimes times = RunOnce(how, files, out_dir);
      whole.push_back(times.Whole);
      flush.push_back(times.Flush);
    }
    std::printf("%-10s %9.3f %9.3f\n", how, Median(whole), Median(flush));
  }
  return 0;
}
