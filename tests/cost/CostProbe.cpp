// SPDX-License-Identifier: MIT
// kestrune-cost-probe: the conversion job under an address-space limit, for the tests and
// benchmarks that check what an input may cost. It is built without the sanitizers (they
// reserve terabytes of address space, which no RLIMIT_AS allows).
//
//   kestrune-cost-probe LIMIT_MIB [--out-dir DIR] [--keep-metadata] [--lossless]
//                      [--other-formats] FILE...
//
// Sets RLIMIT_AS to LIMIT_MIB mebibytes beyond the address space it holds at start (its code
// and libraries) (and RLIMIT_CPU to 120 s unless it is lower
// already), then runs the job on each file with the window's start settings (suffix "_PSP",
// clockwise, quality 100, output beside the input or in DIR; --keep-metadata, --lossless and
// --other-formats switch on what the options of those names switch on) and prints one line per
// outcome on standard output: the log message, "warning: TEXT", or "error: MESSAGE" for an error
// the job raised. On standard error it prints the peak address space and resident memory ("peak: VM
// KiB, RSS KiB"). Exit status 0, or 3 when something other than a Kestrune error escaped (a
// failed allocation, say).
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <string>

#include "convert/ActivityLog.h"
#include "convert/ConvertFile.h"
#include "convert/FitBox.h"
#include "platform/Exceptions.h"

namespace {

using namespace kestrune;

struct TProbeSettings : IJobSettings {
  std::string out_dir;
  bool keep_metadata = false;
  bool lossless = false;
  bool other_formats = false;
  TFitBox fit;
  TOptionValues Options() override {
    TOptionValues options;
    options.KeepMetadata = keep_metadata;
    options.Fit = fit;
    options.Lossless = lossless;
    options.OtherFormats = other_formats;
    return options;
  }
  bool RadioButton1Checked() override { return out_dir.empty(); }
  std::string txtOutputDirText() override { return out_dir; }
  int cmbAddPSPIndex() override { return 1; }
  int cmbDirectionIndex() override { return 0; }
  int cmbJpegCompLevelIndex() override { return 10; }
};

struct TProbeLog : IJobLog {
  void Logged(TOutcome outcome, const std::string& file_name) override {
    std::printf("%s\n", LogMessage(outcome, file_name).c_str());
  }
  void Warn(const TWarning& warning) override {
    std::printf("warning: %s\n", WarningIdName(warning.Id));
  }
};

// A line of /proc/self/status such as "VmPeak:  123 kB", as its number.
long StatusKib(const char* field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
  return -1;
}

}  // namespace

namespace {

// The address space the process holds now, in bytes (VmSize of /proc/self/status).
rlim_t StartingAddressSpace() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmSize:", 0) == 0)
      return static_cast<rlim_t>(std::atol(line.c_str() + 7)) << 10;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(
        stderr,
        "usage: %s LIMIT_MIB [--out-dir DIR] [--keep-metadata] [--lossless] [--other-formats] "
        "[--fit WxH] FILE...\n",
        argv[0]);
    return 2;
  }
  // The limit counts from the address space the probe holds before any work: its code and
  // the libraries it maps (the HEIF, AV1, HEVC, WebP and TIFF decoders among them), which are
  // no input's cost.
  const rlim_t limit = (static_cast<rlim_t>(std::atol(argv[1])) << 20) + StartingAddressSpace();
  const rlimit address_space = {limit, limit};
  // A guard against a hang only, far above any goal: it turns a runaway into a failure
  // instead of a stalled test run. Times are measured by the benchmarks, not here; a lower
  // limit the caller set (`ulimit -t`, for a bound on an input's time) is kept.
  rlimit cpu = {120, 120};
  rlimit inherited{};
  if (getrlimit(RLIMIT_CPU, &inherited) == 0 && inherited.rlim_cur < cpu.rlim_cur) cpu = inherited;
  if (setrlimit(RLIMIT_AS, &address_space) != 0 || setrlimit(RLIMIT_CPU, &cpu) != 0) {
    std::perror("setrlimit");
    return 2;
  }
  TProbeSettings settings;
  TProbeLog log;
  int status = 0;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--out-dir") == 0 && i + 1 < argc) {
      settings.out_dir = argv[++i];
      continue;
    }
    if (std::strcmp(argv[i], "--keep-metadata") == 0) {
      settings.keep_metadata = true;
      continue;
    }
    if (std::strcmp(argv[i], "--other-formats") == 0) {
      settings.other_formats = true;
      continue;
    }
    if (std::strcmp(argv[i], "--lossless") == 0) {
      settings.lossless = true;
      continue;
    }
    if (std::strcmp(argv[i], "--fit") == 0 && i + 1 < argc) {
      settings.fit = ParseFitBox(argv[++i]).value_or(TFitBox{});
      continue;
    }
    try {
      ConvertFile(argv[i], settings, log);
    } catch (const Exception& error) {
      std::printf("error: %s\n", error.Message().c_str());
    } catch (const std::exception& error) {
      std::printf("fatal: %s\n", error.what());
      status = 3;
    }
    std::fflush(stdout);
  }
  std::fprintf(stderr, "peak: %ld KiB VM, %ld KiB RSS\n", StatusKib("VmPeak:"),
               StatusKib("VmHWM:"));
  return status;
}
