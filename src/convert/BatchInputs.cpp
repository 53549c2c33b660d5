// SPDX-License-Identifier: MIT
#include "convert/BatchInputs.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>

#include "convert/OtherFormats.h"
#include "convert/OutputNaming.h"

namespace kestrune {

namespace {

bool IsFolder(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A name of a kind the job handles (the four picture extensions, any letter case, and with
// --other-formats the extensions it reads).
bool IsPictureName(const std::string& name, bool other_formats) {
  const std::string extension = LowerAscii(SplitPath(name).Extension);
  return extension == ".bmp" || extension == ".jpg" || extension == ".png" || extension == ".gif" ||
         (other_formats && OtherFormatKind(extension) != TFileKind::NotHandled);
}

// A name that already carries the output mark the job would add.
bool IsOutputName(const std::string& name, int name_index) {
  if (name_index == 0) return name.rfind("PSP_", 0) == 0;
  // The job puts "_PSP" in front of the extension (the last four bytes of a ".jpg" file's
  // name, five of a ".jpeg" one's).
  const std::string extension = SplitPath(name).Extension;
  return name.size() >= extension.size() + 4 &&
         name.compare(name.size() - extension.size() - 4, 4, "_PSP") == 0;
}

std::string JoinName(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// The name a folder argument's mirror takes under the output folder: its last name, "" for
// "." and "/", and the real folder's name for "..".
std::string MirrorName(const std::string& argument) {
  std::string path = argument;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  std::string name = path.substr(path.find_last_of('/') + 1);
  if (name == "..") {
    char* resolved = ::realpath(path.c_str(), nullptr);
    name = resolved ? std::string(resolved).substr(std::string(resolved).find_last_of('/') + 1)
                    : std::string();
    std::free(resolved);
  }
  return name == "." ? std::string() : name;
}

// Files found that are not pictures the job reads, by extension as written.
using TNotReadCounts = std::map<std::string, size_t>;

// Adds the pictures under `folder` (named `shown` in messages) to `inputs`, depth first in
// byte order of names; their outputs go to `out_folder` ("" : beside them).
void AddFolder(const std::string& shown, const std::string& out_folder,
               const TExpandOptions& options, TBatchInputs& inputs, TNotReadCounts& not_read) {
  DIR* dir = ::opendir(shown.c_str());
  if (!dir) {
    inputs.Unreadable.emplace_back(shown, std::strerror(errno));
    return;
  }
  std::vector<std::string> names;
  errno = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  const int read_error = errno;
  ::closedir(dir);
  if (read_error != 0) inputs.Unreadable.emplace_back(shown, std::strerror(read_error));
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const std::string path = JoinName(shown, name);
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0) continue;  // gone since it was listed
    if (S_ISDIR(info.st_mode)) {
      AddFolder(path, out_folder.empty() ? "" : JoinName(out_folder, name), options, inputs,
                not_read);
      continue;
    }
    // A link is taken when it leads to a file, never when it leads to a folder.
    if (S_ISLNK(info.st_mode) && IsFolder(path)) continue;
    if (!IsPictureName(name, options.OtherFormats)) {
      ++not_read[SplitPath(name).Extension];
      continue;
    }
    if (IsOutputName(name, options.NameIndex)) {
      ++inputs.SkippedOutputs;
      continue;
    }
    inputs.Files.push_back(path);
    inputs.OutFolders.push_back(out_folder);
    inputs.IsFolder.push_back(false);
  }
}

}  // namespace

TBatchInputs ExpandArguments(const std::vector<std::string>& arguments,
                             const TExpandOptions& options) {
  TBatchInputs inputs;
  TNotReadCounts not_read;
  for (const std::string& argument : arguments) {
    const bool folder = !argument.empty() && IsFolder(argument);
    if (folder && options.Recursive) {
      std::string out_folder;
      if (!options.OutDir.empty()) {
        const std::string name = MirrorName(argument);
        out_folder = name.empty() ? options.OutDir : JoinName(options.OutDir, name);
      }
      AddFolder(argument, out_folder, options, inputs, not_read);
      continue;
    }
    inputs.Files.push_back(argument);
    inputs.OutFolders.emplace_back();
    inputs.IsFolder.push_back(folder);
  }
  for (const auto& [extension, count] : not_read)
    inputs.NotRead.push_back({extension, count, OptionReading(extension)});
  std::stable_sort(inputs.NotRead.begin(), inputs.NotRead.end(),
                   [](const TBatchInputs::TNotRead& a, const TBatchInputs::TNotRead& b) {
                     return a.Count > b.Count;
                   });
  return inputs;
}

}  // namespace kestrune
