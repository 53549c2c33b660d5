// File helpers of the platform layer: opening inputs safely, temporaries for the
// create-anew write, and the copy that never replaces an existing file.
#pragma once

#include <string>

namespace kestrune {

// Opens a regular file read-only. Returns the descriptor, or -1 with errno set; folders
// (EISDIR) and FIFOs, sockets and devices (EINVAL) are refused without blocking on them.
int OpenRegularFileForReading(const std::string& path);

// Creates a new empty temporary file in the folder of `target` (where a rename onto the
// target stays on one file system), with the permissions a newly created file gets
// (0666 less the umask). Returns the descriptor and its path, or -1 with errno set.
int CreateTemporaryBeside(const std::string& target, std::string& temp_path);

// Copies `from` to `to` byte for byte. Never replaces an existing `to` (exclusive create);
// a copy that fails part-way removes what it wrote. Returns false on any failure.
bool CopyFileNoOverwrite(const std::string& from, const std::string& to);

}  // namespace kestrune
