// SPDX-License-Identifier: MIT
// What became of the files of a run, counted from what the job tells in typed values (an
// outcome, a warning, an error that stopped a file), never from the words of a log line. Both
// front ends close a run of more than one file with one line of these counts, each in its own
// words:
//
//   TRunSummary summary;
//   summary.Outcome(TOutcome::Turned);   // from IJobLog::Logged
//   summary.Warning();                   // from IJobLog::Warn
//   summary.FileFailed();                // an error stopped the file
//   summary.Skipped(3);                  // files the run did not take up
//   summary.Count(TFileCount::Turned) == 1; summary.Files() == 5; summary.Warnings() == 1
//
// A new kind of count is one more TFileCount before kFileCountEnd and its words in each front
// end (a switch without default there: a count without words does not build).
#pragma once

#include <array>
#include <cstddef>

#include "convert/JobInterfaces.h"

namespace kestrune {

// The kinds of files a summary counts, in the order it shows them.
enum class TFileCount : int {
  Turned,      // turned (or shrunk) and written
  Copied,      // copied byte for byte
  NotHandled,  // not a file the job handles
  Failed,      // an error stopped it, or its copy was refused or failed
  Skipped,     // not taken up: left after an error stopped the run, or named as an output
  UpToDate,    // left alone: its output is up to date (--update)
  kFileCountEnd
};
inline constexpr size_t kFileCounts = static_cast<size_t>(TFileCount::kFileCountEnd);

class TRunSummary {
 public:
  void Outcome(TOutcome outcome);
  void FileFailed() { Add(TFileCount::Failed, 1); }
  void Skipped(size_t files) { Add(TFileCount::Skipped, files); }
  void UpToDate() { Add(TFileCount::UpToDate, 1); }
  void Warning() { ++warnings_; }

  size_t Count(TFileCount kind) const { return counts_[static_cast<size_t>(kind)]; }
  // Every file counted, whatever became of it.
  size_t Files() const;
  size_t Warnings() const { return warnings_; }

 private:
  void Add(TFileCount kind, size_t files) { counts_[static_cast<size_t>(kind)] += files; }

  std::array<size_t, kFileCounts> counts_{};
  size_t warnings_ = 0;
};

}  // namespace kestrune
