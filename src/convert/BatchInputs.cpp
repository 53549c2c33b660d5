// SPDX-License-Identifier: MIT
#include "convert/BatchInputs.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

#include "convert/OtherFormats.h"
#include "convert/OutputNaming.h"
#include "platform/TextDigest.h"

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

// A short, stable tag of a folder's path: the last six hex digits of its digest.
std::string PathTag(const std::string& path) {
  return TextDigest(path).substr(10);
}

// The longest album name, in bytes: FAT and exFAT take 255 UTF-16 units, ext4 255 bytes.
constexpr size_t kLongestAlbum = 200;

// Where a found file's output goes, by the layout: `top` is the folder argument's mirror under
// OutDir (or OutDir), `below` the folders from the argument down to the file's.
struct TOutFolderOf {
  const TExpandOptions& Options;
  std::string Top;
  std::string Album;  // the argument's name, the first part of its albums' names

  std::string operator()(const std::vector<std::string>& below) const {
    if (Options.OutDir.empty()) return "";
    switch (Options.Layout) {
      case TLayout::Flat:
        return Options.OutDir;
      case TLayout::Albums: {
        std::string name = Album;
        for (const std::string& part : below) name += (name.empty() ? "" : " ") + part;
        // A deep tree's name is cut to what every file system takes in one name, and
        // tagged so that it stays its own.
        if (name.size() > kLongestAlbum) {
          const std::string tag = " ~" + PathTag(name);
          size_t end = kLongestAlbum - tag.size();
          while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
          name = name.substr(0, end) + tag;
        }
        return name.empty() ? Options.OutDir : JoinName(Options.OutDir, name);
      }
      case TLayout::Mirror:
        break;
    }
    std::string folder = Top;
    for (const std::string& part : below) folder = JoinName(folder, part);
    return folder;
  }
};

// Files found that are not pictures the job reads, by extension as written.
using TNotReadCounts = std::map<std::string, size_t>;

// Adds the pictures under `folder` (named `shown` in messages) to `inputs`, depth first in
// byte order of names; `below` names the folders from the folder argument down to it. Each
// file found in it is noted in `found_in` with its folder's path below the argument's parent.
void AddFolder(const std::string& shown, std::vector<std::string>& below,
               const TOutFolderOf& out_folder_of, TBatchInputs& inputs,
               std::vector<std::string>& found_in, TNotReadCounts& not_read) {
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
  const std::string out_folder = out_folder_of(below);
  std::string relative = "/" + out_folder_of.Album;  // the folder below the argument's parent
  for (const std::string& part : below) relative += "/" + part;
  for (const std::string& name : names) {
    const std::string path = JoinName(shown, name);
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0) continue;  // gone since it was listed
    if (S_ISDIR(info.st_mode)) {
      below.push_back(name);
      AddFolder(path, below, out_folder_of, inputs, found_in, not_read);
      below.pop_back();
      continue;
    }
    // A link is taken when it leads to a file, never when it leads to a folder.
    if (S_ISLNK(info.st_mode) && IsFolder(path)) continue;
    if (!IsPictureName(name, out_folder_of.Options.OtherFormats)) {
      ++not_read[SplitPath(name).Extension];
      continue;
    }
    if (IsOutputName(name, out_folder_of.Options.NameIndex)) {
      ++inputs.SkippedOutputs;
      continue;
    }
    inputs.Files.push_back(path);
    inputs.OutFolders.push_back(out_folder);
    inputs.IsFolder.push_back(false);
    found_in.push_back(relative);
  }
}

// Albums whose names two folders of the run meet in are told apart by their paths' tags.
// `found_in` holds each found file's folder below its argument's parent, "" for a file
// named by an argument.
void SeparateAlbums(const std::vector<std::string>& found_in, TBatchInputs& inputs) {
  std::map<std::string, std::set<std::string>> folders_of;  // album -> folders in it
  for (size_t i = 0; i < inputs.Files.size(); ++i)
    if (!found_in[i].empty()) folders_of[inputs.OutFolders[i]].insert(found_in[i]);
  for (size_t i = 0; i < inputs.Files.size(); ++i)
    if (!found_in[i].empty() && folders_of[inputs.OutFolders[i]].size() > 1)
      inputs.OutFolders[i] += " ~" + PathTag(found_in[i]);
}

}  // namespace

TBatchInputs ExpandArguments(const std::vector<std::string>& arguments,
                             const TExpandOptions& options) {
  TBatchInputs inputs;
  TNotReadCounts not_read;
  std::vector<std::string> found_in;  // per file, the folder it was found in, or ""
  for (const std::string& argument : arguments) {
    const bool folder = !argument.empty() && IsFolder(argument);
    if (folder && options.Recursive) {
      const std::string name = MirrorName(argument);
      TOutFolderOf out_folder_of{options, {}, name};
      if (!options.OutDir.empty())
        out_folder_of.Top = name.empty() ? options.OutDir : JoinName(options.OutDir, name);
      std::vector<std::string> below;
      AddFolder(argument, below, out_folder_of, inputs, found_in, not_read);
      continue;
    }
    inputs.Files.push_back(argument);
    inputs.OutFolders.emplace_back();
    inputs.IsFolder.push_back(folder);
    found_in.emplace_back();
  }
  if (options.Layout == TLayout::Albums && !options.OutDir.empty())
    SeparateAlbums(found_in, inputs);
  for (const auto& [extension, count] : not_read)
    inputs.NotRead.push_back({extension, count, OptionReading(extension)});
  std::stable_sort(inputs.NotRead.begin(), inputs.NotRead.end(),
                   [](const TBatchInputs::TNotRead& a, const TBatchInputs::TNotRead& b) {
                     return a.Count > b.Count;
                   });
  return inputs;
}

}  // namespace kestrune
