// SPDX-License-Identifier: MIT
#include "convert/OutputNaming.h"

namespace kestrune {

TPathParts SplitPath(const std::string& path) {
  TPathParts parts;
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) {
    parts.FileName = path;
  } else {
    parts.FileName = path.substr(slash + 1);
    // The separator of a file in the root ("/x.bmp", "//x.bmp") belongs to the folder, so
    // the output path of such a file starts with two separators, which name the root.
    bool keep_separator = slash == 0 || path[slash - 1] == '/';
    parts.Folder = path.substr(0, keep_separator ? slash + 1 : slash);
  }
  size_t dot = parts.FileName.find_last_of('.');
  if (dot != std::string::npos) parts.Extension = parts.FileName.substr(dot);
  return parts;
}

std::string LowerAscii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

std::string OutputName(const TPathParts& parts, int add_psp_index) {
  if (add_psp_index == 0) return "PSP_" + parts.FileName;
  const std::string& name = parts.FileName;
  std::string stem = name.size() > 4 ? name.substr(0, name.size() - 4) : std::string();
  return stem + "_PSP" + parts.Extension;
}

std::string JoinOutputPath(const std::string& folder, const std::string& name) {
  return folder + "/" + name;
}

}  // namespace kestrune
