// SPDX-License-Identifier: MIT
// An output file that gets its name only once it is complete, so that nobody ever sees it
// partly written and an interrupted run leaves nothing behind:
//
//   TOutputFile out;
//   if (int error = out.Create("/out/a_PSP.bmp", 0644)) ...   // errno: cannot be created
//   write(out.Descriptor(), ...);                               // the file has no name yet
//   if (int error = out.PutInPlace(TPlacement::Replace)) ...  // now it appears, whole
//
// The file is made without a name in the target's folder (O_TMPFILE) and linked into place.
// Where the file system refuses unnamed files, it is made under a hidden temporary name
// (TemporaryNameIn, beside the target) registered for removal on SIGINT, SIGTERM and
// SIGHUP (TemporaryNames.h), and renamed into place. Destroying the object before PutInPlace
// removes the file either way. The file is held under an exclusive flock for its whole life,
// and the first output made in a folder removes the hidden temporaries there that nobody
// holds, left by a run that died where no handler could act (kill -9, a crash).
//
// A copy that must not replace anything is put in place by a rename that refuses an existing
// name, or else by a hard link; where a file system has neither (FAT and exFAT through FUSE),
// the name is first claimed with an empty placeholder and the file renamed over it.
//
// A complete file can wait, unnamed, for as long as its owner keeps the object: a caller that
// must put several outputs in place in a fixed order finishes each one and places them later.
#pragma once

#include <sys/types.h>

#include <string>

namespace kestrune {

enum class TPlacement {
  Replace,    // created anew, replacing an existing file of that name in one step
  NoReplace,  // never replaces anything: an existing file of that name makes it fail (EEXIST)
};

class TOutputFile {
 public:
  TOutputFile() = default;
  ~TOutputFile() { Discard(); }
  TOutputFile(TOutputFile&& other) noexcept;
  TOutputFile& operator=(TOutputFile&& other) noexcept;
  TOutputFile(const TOutputFile&) = delete;
  TOutputFile& operator=(const TOutputFile&) = delete;

  // Makes the new, empty file for `target` with the permission bits `mode` (taken exactly,
  // not masked by the umask). Returns 0 or an errno value.
  int Create(const std::string& target, mode_t mode);
  // Gives the complete file its name and closes it. Returns 0 or an errno value; on failure
  // the file is removed and an existing target is left as it was. A file put in place is
  // noted for the flush at the end of the batch (OutputSync.h).
  int PutInPlace(TPlacement placement);
  // Removes the file without putting it in place (nothing happens once it is in place).
  void Discard() noexcept;

  bool IsOpen() const { return fd_ >= 0; }
  int Descriptor() const { return fd_; }
  const std::string& Target() const { return target_; }

 private:
  int LinkUnnamed(TPlacement placement);
  int RenameNamed(TPlacement placement);
  int RenameNoReplace();
  int RenameOverPlaceholder();

  std::string target_;
  std::string temp_path_;  // the hidden name, where the file system refused an unnamed file
  int temp_slot_ = -1;     // its slot in the signal handler's registry
  int fd_ = -1;
};

// The permission bits of a newly created file: 0666 less the umask.
mode_t NewFileMode();

}  // namespace kestrune
