// SPDX-License-Identifier: MIT
// File helpers of the platform layer: opening inputs safely, the copy that never replaces an
// existing file, and one spelling for a file's name and for the names its links lead to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/OutputFile.h"

namespace kestrune {

// Opens a regular file read-only. Returns the descriptor, or -1 with errno set; folders
// (EISDIR) and FIFOs, sockets and devices (EINVAL) are refused without blocking on them.
// `not_regular`, when given, tells the latter refusal apart from an EINVAL of the system.
int OpenRegularFileForReading(const std::string& path, bool* not_regular = nullptr);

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

// `path` made absolute as the job needs it (it splits the folder off the path it is given):
// an absolute path unchanged, a relative one joined to the current folder byte for byte (no
// link followed, nothing looked up). Without a current folder (it was removed) there is
// nothing to join it to: EOSError "the current folder cannot be found: <system text>", never
// a name elsewhere.
std::string FullPath(const std::string& path);

// Writes all of `count` bytes to `fd`, again after an interruption or a short write. Returns
// how much was written; when not all of it, `error_number` says why.
size_t WriteFully(int fd, const uint8_t* data, size_t count, int& error_number);

// What became of a read of a small regular file (ReadSmallRegularFile).
enum class TSmallFileRead { Missing, Read, NotRegular, TooLarge, Failed };

// The whole of the file at `path` into `bytes`, at most `max_bytes` of it. Only a regular file
// is read (a symbolic link is followed and what it leads to is judged): a FIFO would block, a
// device might never end. The kind is checked before opening, so that no device is even
// opened, and again on the open descriptor, which is what gets read; the open cannot block on
// a FIFO put there in between (O_NONBLOCK). No more than one byte past the limit is ever
// read, whatever size the file claims. `bytes` is empty unless the file was Read; with Failed,
// `error_number` says why.
TSmallFileRead ReadSmallRegularFile(const std::string& path, size_t max_bytes, std::string& bytes,
                                    int& error_number);

// Makes the folder `path` and its missing parents (0777 less the umask), as `mkdir -p` does.
// Returns 0, or an errno value with the part that could not be made in `failed` (ENOTDIR
// when `path` is there but no folder).
int MakeFolderWithParents(const std::string& path, std::string* failed = nullptr);

// `path` with its folder resolved (symbolic links, "." and ".." followed), so that two
// spellings of one name compare equal; `path` unchanged when its folder cannot be resolved.
std::string ResolvedPath(const std::string& path);

// The names a read of `path` goes through: `path` spelled as ResolvedPath spells it, then, as
// long as the last name is a symbolic link, the name it points to (a relative target taken
// from the link's folder), spelled the same way. A link to a name that does not exist yet ends
// the list with that name; at most 40 links are followed, as many as the system follows.
std::vector<std::string> LinkChain(const std::string& path);

}  // namespace kestrune
