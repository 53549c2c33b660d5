// SPDX-License-Identifier: MIT
// Hidden temporary files that have a name only while an output is written, kept where a
// signal handler can reach them, so that SIGINT, SIGTERM or SIGHUP never leaves one behind:
//
//   RemoveTemporariesOnFatalSignals();          // once, at program start (kestrune-cli)
//
//   {
//     TFatalSignalBlock block;                  // no such signal between create and register
//     int fd = mkostemp(name.data(), 0);
//     slot = RegisterTemporaryName(name);
//   }
//   ...
//   { TFatalSignalBlock block; rename(name, target); UnregisterTemporaryName(slot); }
//
// The registry has a fixed number of slots (no allocation, so the handler may read it); a
// name that finds no free slot, or is longer than PATH_MAX, is simply not registered.
//
// What no handler can remove (after kill -9, a crash or a power loss) is removed by a later
// run: each hidden temporary (".kestrune-" and six letters or digits) is held by its writer
// under an exclusive flock for its whole life, so one that nobody holds is abandoned.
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
// The hidden temporaries' names: ".kestrune-" and six ASCII letters or digits.
inline constexpr char kTemporaryStem[] = ".kestrune-";
bool IsTemporaryName(const char* name);

// Removes from `folder` the hidden temporaries that nobody holds: regular files (symbolic
// links are never followed) whose name is exactly of that form, locked here without waiting,
// and still under that name once locked. Where the file system refuses locks, nothing is
// removed. Returns how many were removed.
int RemoveAbandonedTemporaries(const std::string& folder);

// Installs handlers for SIGINT, SIGTERM and SIGHUP (those not ignored at start) that remove
// the registered files and then end the process by the same signal, as it would have ended.
void RemoveTemporariesOnFatalSignals();

}  // namespace kestrune
