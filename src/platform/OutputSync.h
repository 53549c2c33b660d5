// SPDX-License-Identifier: MIT
// Outputs reach the disk together: every output put in place is noted with its file system,
// and when a batch ends (a kestrune-cli run, a window drop) each of those file systems is
// flushed once with syncfs. One flush per batch costs far less than one per file (see
// docs/decisions/one-flush-per-batch.md).
//
//   NoteOutputFolder("/out");                 // done by TOutputFile::Create
//   NoteOutputPlaced(fd, "/out/a_PSP.bmp");   // done by TOutputFile::PutInPlace
//   std::string where;
//   if (int error = SyncPlacedOutputs(&where)) ...   // strerror(error), about `where`
//
// The flush goes through a descriptor of the first output folder made on each file system,
// opened before that output was written, so that it reports every write-back error since.
// No output's own descriptor is kept: a FUSE file system that folds letter case (exFAT) fails
// when a file is renamed over another spelling of a name whose file is still open.
//
// Safe to call from several threads.
#pragma once

#include <string>

namespace kestrune {

// Notes the file system of `folder`, where an output is about to be made.
void NoteOutputFolder(const std::string& folder);
// Notes the file system of the open output `fd`, just put in place as `path`.
void NoteOutputPlaced(int fd, const std::string& path);
// Flushes every file system an output was put in place on since the last call, and forgets
// every folder noted. Returns 0, or the first error with `failed_path` set to an output on
// the file system that failed.
int SyncPlacedOutputs(std::string* failed_path = nullptr);
// True while outputs put in place have not been flushed yet.
bool OutputsAwaitingSync();

}  // namespace kestrune
