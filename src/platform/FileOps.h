// SPDX-License-Identifier: MIT
// File helpers of the platform layer: opening inputs safely, the copy that never replaces an
// existing file, and one spelling for a file's name.
#pragma once

#include <string>

#include "platform/OutputFile.h"

namespace kestrune {

// Opens a regular file read-only. Returns the descriptor, or -1 with errno set; folders
// (EISDIR) and FIFOs, sockets and devices (EINVAL) are refused without blocking on them.
int OpenRegularFileForReading(const std::string& path);

// Copies `from` byte for byte into `out` (made here for `to`, not yet in place), with the
// source's permission bits and modification time. The copy is made inside the kernel, as a
// reflink where the file system gives one. Returns 0 or an errno value.
int WriteCopy(const std::string& from, const std::string& to, TOutputFile& out);

// WriteCopy, then puts the copy in place without ever replacing an existing `to` (EEXIST).
// Whatever fails, no partial `to` and no temporary file is left. Returns 0 or an errno value.
// Where the file system has neither hard links nor the no-replace rename (FAT and exFAT
// through FUSE), the name is claimed by an empty placeholder just before the copy is renamed
// over it (TOutputFile::PutInPlace).
int CopyFileNoReplace(const std::string& from, const std::string& to);

// `path` with its folder resolved (symbolic links, "." and ".." followed), so that two
// spellings of one name compare equal; `path` unchanged when its folder cannot be resolved.
std::string ResolvedPath(const std::string& path);

}  // namespace kestrune
