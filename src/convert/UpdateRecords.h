// SPDX-License-Identifier: MIT
// What --update knows of earlier outputs, so that a run does only what is new:
//
//   TUpdateRecords records;
//   const std::string made_with = MadeWith("/pics/IMG.jpg", settings);
//   if (records.UpToDate("/pics/IMG.jpg", "/out/IMG_PSP.jpg", made_with)) ...  // leave it
//   records.Made("/pics/IMG.jpg", "/out/IMG_PSP.jpg", made_with);  // after the output is in place
//   records.Save(&where);  // at the end of the run
//
// Each output folder may hold a record, ".kestrune-made", of the outputs a run with --update
// made there: for each, the input's size and modification time as they were, and a digest of
// the options that shaped it (the turn's direction, the JPEG quality, and the options the
// input's kind reads). An output is up to date when it exists and its line says it was made
// from the input as it is now with the options of this run; an output without a line (made
// by a run without --update, or by hand) is up to date when it is at least as new as its
// input, as cp -u has it. So a run with another box or quality redoes what an --update run
// made, and an edited photo is done again.
//
// UpToDate may be asked from several threads at once; Made and Save come from one.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "convert/JobInterfaces.h"

namespace kestrune {

// The record's name in each output folder.
inline constexpr const char* kUpdateRecordName = ".kestrune-made";

// The digest of the options that shape the output of the file at `path` (16 hex digits).
std::string MadeWith(const std::string& path, IJobSettings& settings);

class TUpdateRecords {
 public:
  bool UpToDate(const std::string& input, const std::string& output, const std::string& made_with);
  // Notes that `output` was just put in place from `input` as it is now.
  void Made(const std::string& input, const std::string& output, const std::string& made_with);
  // Writes the record of every folder something was made in: the lines read before, those of
  // this run, and none for an output no longer there. Returns 0, or the errno value of the
  // first record that could not be written with its path in `where`.
  int Save(std::string* where);

  struct TLine {
    int64_t Size = 0;
    int64_t Seconds = 0, Nanoseconds = 0;  // modification time
    std::string MadeWith;
    bool operator==(const TLine&) const = default;
  };
  using TRecord = std::map<std::string, TLine>;  // by output name

 private:
  const TRecord& RecordOf(const std::string& folder);  // read once; the mutex held

  std::mutex mutex_;
  std::map<std::string, TRecord> read_;  // by folder
  std::map<std::string, TRecord> made_;  // by folder: this run's lines
};

}  // namespace kestrune
