// SPDX-License-Identifier: MIT
#include "convert/RunOutputs.h"

#include <sys/stat.h>

#include "platform/FileOps.h"

namespace kestrune {

namespace {

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::optional<TRunOutputs::TIdentity> TRunOutputs::IdentityOf(const std::string& path) {
  struct stat info;
  if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
  return TIdentity{info.st_dev, info.st_ino};
}

std::string TRunOutputs::FoldedKey(const std::string& resolved) const {
  const std::string folder = FolderOf(resolved);
  struct stat info;
  const bool exists = ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
  // A run's outputs are all in folders that exist; a dry run makes none of the folders it
  // tells of, and judges one not made yet by the folders above it.
  if (!exists && may_write_) return {};
  TNameCase rule;
  {
    std::lock_guard lock(mutex_);
    if (auto it = rules_.find(folder); it != rules_.end()) {
      rule = it->second;
    } else {
      // Learned under the lock, so that two threads never probe one folder; each folder is
      // learned once a run.
      rule = LearnNameCase(folder, may_write_);
      if (exists) rules_.emplace(folder, rule);
    }
  }
  return rule == TNameCase::Folded ? NameKey(resolved, rule) : std::string();
}

size_t TRunOutputs::MadeBy(const std::string& output) const {
  if (output.empty()) return kNoWait;
  const std::optional<TIdentity> identity = IdentityOf(output);
  const std::string resolved = ResolvedPath(output);
  {
    std::lock_guard lock(mutex_);
    if (identity)
      if (auto it = by_identity_.find(*identity); it != by_identity_.end()) return it->second;
    if (auto it = by_path_.find(resolved); it != by_path_.end()) return it->second;
    if (by_folded_key_.empty()) return kNoWait;
  }
  const std::string key = FoldedKey(resolved);
  if (key.empty()) return kNoWait;
  std::lock_guard lock(mutex_);
  if (auto it = by_folded_key_.find(key); it != by_folded_key_.end()) return it->second;
  return kNoWait;
}

void TRunOutputs::NoteIfPlaced(size_t index, const std::string& output,
                               const std::optional<TIdentity>& before) {
  if (output.empty()) return;
  const std::optional<TIdentity> after = IdentityOf(output);
  if (!after || after == before) return;
  {
    std::lock_guard lock(mutex_);
    by_identity_[*after] = index;
  }
  Note(index, output);
}

void TRunOutputs::Note(size_t index, const std::string& output) {
  if (output.empty()) return;
  const std::string resolved = ResolvedPath(output);
  const std::string key = FoldedKey(resolved);
  std::lock_guard lock(mutex_);
  by_path_[resolved] = index;
  if (!key.empty()) by_folded_key_[key] = index;
}

}  // namespace kestrune
