// SPDX-License-Identifier: MIT
// Hidden temporary files that have a name only while an output is written, kept where a
// signal handler can reach them, so that SIGINT, SIGTERM or SIGHUP never leaves one behind:
//
//   RemoveTemporariesOnFatalSignals();          // once, at program start (kestrune-cli)
//
//   TTemporaryFile temp;
//   if (int error = CreateTemporaryFile("/out", temp)) ...   // made, held, registered
//   ...
//   { TFatalSignalBlock block; rename(temp.Path, target); UnregisterTemporaryName(temp.Slot); }
//
// The registry has a fixed number of slots (no allocation, so the handler may read it); a
// name that finds no free slot, or is longer than PATH_MAX, is simply not registered.
//
// What no handler can remove (after kill -9, a crash or a power loss) is removed by a later
// run. A hidden temporary has a name of a form no person would choose (TemporaryNameIn), is
// held by its writer under an exclusive flock for its whole life, and belongs to the user
// who made it: a file of that form, owned by the user who runs the sweep, that nobody holds,
// is abandoned.
//
//   RemoveAbandonedTemporaries("/out");         // once per folder, with the first output
#pragma once

#include <signal.h>

#include <string>

namespace kestrune {

// Blocks SIGINT, SIGTERM and SIGHUP on the calling thread for its lifetime; a signal that
// arrives meanwhile is delivered when the block ends. With several threads, the handler
// (running on a thread outside any block) waits until the blocks in force have ended before
// it removes the files, and a block that begins after the handler has started never returns:
// what a block creates and registers is seen whole by the handler, whatever the thread.
class TFatalSignalBlock {
 public:
  TFatalSignalBlock();
  ~TFatalSignalBlock();
  TFatalSignalBlock(const TFatalSignalBlock&) = delete;
  TFatalSignalBlock& operator=(const TFatalSignalBlock&) = delete;

 private:
  sigset_t previous_;
};

// Returns the slot holding `path`, or -1 when it could not be registered.
int RegisterTemporaryName(const std::string& path);
// Forgets the slot (-1 is ignored).
void UnregisterTemporaryName(int slot);
// Removes every registered file. Async-signal-safe.
void RemoveTemporaryNames() noexcept;

// The hidden temporaries' names: ".kestrune-", sixteen random lower-case ASCII letters and
// digits (the first a letter), ".part"; for instance ".kestrune-q3k9c0x7m2a8d4f1.part" is
// one, ".kestrune-backup" and ".kestrune-abc123" are not.
inline constexpr char kTemporaryStem[] = ".kestrune-";
inline constexpr char kTemporaryEnd[] = ".part";
inline constexpr size_t kTemporaryRandomLength = 16;
bool IsTemporaryName(const char* name);
// A fresh name of that form in `folder` (folder + "/" + name), not yet made.
std::string TemporaryNameIn(const std::string& folder);

// An empty hidden temporary made in a folder: its descriptor (read and write), its slot in
// the registry (-1 when it found none) and its path.
struct TTemporaryFile {
  int Descriptor = -1;
  int Slot = -1;
  std::string Path;
};
// Makes a new empty file under a fresh temporary name in `folder`, with mode 0600, held under
// an exclusive flock for as long as its descriptor stays open and registered for the signal
// handler, with the fatal signals held back meanwhile. Returns 0 or an errno value.
int CreateTemporaryFile(const std::string& folder, TTemporaryFile& file);
// Removes and forgets the file, and closes its descriptor.
void RemoveTemporaryFile(TTemporaryFile& file) noexcept;

// Removes from `folder` the hidden temporaries that nobody holds: regular files (symbolic
// links are never followed) whose name is exactly of that form, owned by the user running the
// sweep, locked here without waiting, and still under that name once locked. Where the file
// system refuses locks, nothing is removed. Returns how many were removed.
int RemoveAbandonedTemporaries(const std::string& folder);

// Installs handlers for SIGINT, SIGTERM and SIGHUP (those not ignored at start) that remove
// the registered files and then end the process by the same signal, as it would have ended.
void RemoveTemporariesOnFatalSignals();

}  // namespace kestrune
