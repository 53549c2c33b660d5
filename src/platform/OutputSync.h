// SPDX-License-Identifier: MIT
// Outputs reach the disk together: every output put in place is noted with its file system,
// and when a batch ends (a kestrune-cli run, a window drop) each of those file systems is
// flushed once with syncfs. One flush per batch costs far less than one per file (see
// docs/benchmarks.md).
//
//   NoteOutputPlaced(fd, "/out/a_PSP.bmp");   // done by TOutputFile::PutInPlace
//   std::string where;
//   if (int error = SyncPlacedOutputs(&where)) ...   // strerror(error), about `where`
//
// Safe to call from several threads.
#pragma once

#include <string>

namespace kestrune {

// Notes the file system of the open output `fd`, just put in place as `path`.
void NoteOutputPlaced(int fd, const std::string& path);
// Flushes every file system noted since the last call. Returns 0, or the first error with
// `failed_path` set to an output on the file system that failed.
int SyncPlacedOutputs(std::string* failed_path = nullptr);
// True while outputs put in place have not been flushed yet.
bool OutputsAwaitingSync();

}  // namespace kestrune
