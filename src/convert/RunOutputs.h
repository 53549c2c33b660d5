// SPDX-License-Identifier: MIT
// The outputs one run has made (a kestrune-cli call, a window drop), and which file made each,
// so that a run never replaces its own output:
//
//   TRunOutputs outputs(TRunOutputs::kMayWrite);
//   auto before = TRunOutputs::IdentityOf(output);   // what is at the name now
//   ...                                              // the file's job puts its output in place
//   outputs.NoteIfPlaced(i, output, before);
//   outputs.MadeBy("/out/IMG_PSP.jpg");              // i, or kNoWait
//
// Two spellings of one output meet however they differ: by the file they name (device and
// inode), by their paths with the folder resolved (links, "." and ".."), and, in a folder
// that compares names with letter case folded (a memory card's FAT or exFAT, NameCase.h), by
// their keys there, so that "IMG_PSP.jpg" and "img_PSP.JPG" are one output on a card and two
// on a disk that tells them apart. A folder's rule is learned once a run, when an output is
// first noted there; a dry run (kMayNotWrite) learns it without writing anything.
//
// Safe to call from several threads.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "convert/OrderedBatch.h"
#include "platform/NameCase.h"

namespace kestrune {

class TRunOutputs {
 public:
  enum TMayWrite : bool { kMayNotWrite = false, kMayWrite = true };
  explicit TRunOutputs(TMayWrite may_write) : may_write_(may_write) {}

  struct TIdentity {
    dev_t Device;
    ino_t Inode;
    auto operator<=>(const TIdentity&) const = default;
  };
  // The name itself, not what a link at that name leads to: an output replaces the name.
  static std::optional<TIdentity> IdentityOf(const std::string& path);

  // The earlier file whose output `output` is, or kNoWait.
  size_t MadeBy(const std::string& output) const;
  // Notes `output` as file `index`'s when another file is there than `before` (what was at
  // that name before the file's effects): a new file there is one the file put in place.
  void NoteIfPlaced(size_t index, const std::string& output,
                    const std::optional<TIdentity>& before);
  // Notes `output` as file `index`'s, made or not (a dry run's).
  void Note(size_t index, const std::string& output);

 private:
  // The key of `output` where letter case folds ("" where its folder compares exactly).
  std::string FoldedKey(const std::string& resolved) const;

  const TMayWrite may_write_;
  mutable std::mutex mutex_;
  std::map<TIdentity, size_t> by_identity_;
  std::map<std::string, size_t> by_path_;
  std::map<std::string, size_t> by_folded_key_;
  mutable std::map<std::string, TNameCase> rules_;  // by resolved folder
};

}  // namespace kestrune
