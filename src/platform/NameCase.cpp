// SPDX-License-Identifier: MIT
#include "platform/NameCase.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <locale.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wctype.h>

#include <cerrno>
#include <optional>
#include <set>

#include "platform/TemporaryNames.h"

namespace kestrune {

namespace {

// Names read from one folder to find one to look up: enough for any folder a picture lands
// in, and a bound on what a huge folder costs.
constexpr size_t kMaxListed = 4096;
// Folders climbed towards the file system's root before giving up.
constexpr int kMaxClimb = 64;

std::string ParentOf(const std::string& folder) {
  const size_t slash = folder.find_last_of('/');
  if (slash == std::string::npos || folder == "/") return {};
  return slash == 0 ? "/" : folder.substr(0, slash);
}

std::string Join(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

// Every ASCII letter in the other case.
std::string SwapAsciiCase(const std::string& name) {
  std::string swapped = name;
  for (char& c : swapped) {
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
    else if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  }
  return swapped;
}

bool Exists(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0;
}

bool MarkedCasefolded(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  int flags = 0;
  const bool marked = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_CASEFOLD_FL) != 0;
  ::close(fd);
  return marked;
}

// What the names listed in `folder` tell of its rule, if anything.
std::optional<TNameCase> RuleFromListing(const std::string& folder) {
  DIR* listing = ::opendir(folder.c_str());
  if (!listing) return std::nullopt;
  std::set<std::string> names;
  bool whole = true;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (names.size() == kMaxListed) {
      whole = false;
      break;
    }
    names.insert(name);
  }
  ::closedir(listing);
  for (const std::string& name : names) {
    const std::string swapped = SwapAsciiCase(name);
    if (swapped == name || names.count(swapped)) continue;
    if (!Exists(Join(folder, swapped))) {
      if (errno == ENOENT) return TNameCase::Exact;
      continue;
    }
    // Found under a spelling the folder does not list; with part of a huge listing read, it
    // may be listed further on.
    if (whole) return TNameCase::Folded;
  }
  return std::nullopt;
}

// Makes a hidden temporary in `folder`, looks it up in upper case, and removes it.
std::optional<TNameCase> RuleFromProbe(const std::string& folder) {
  TTemporaryFile probe;
  if (CreateTemporaryFile(folder, probe) != 0) return std::nullopt;
  std::string upper = probe.Path;
  for (size_t i = upper.find_last_of('/') + 1; i < upper.size(); ++i)
    if (upper[i] >= 'a' && upper[i] <= 'z') upper[i] = static_cast<char>(upper[i] - 'a' + 'A');
  const bool found = Exists(upper);
  RemoveTemporaryFile(probe);
  return found ? TNameCase::Folded : TNameCase::Exact;
}

locale_t Utf8Locale() {
  static const locale_t locale = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
  return locale;
}

// The code point at `text[i]` and its length in bytes, or 0 for a byte that starts no valid
// UTF-8 sequence.
size_t DecodeUtf8(std::string_view text, size_t i, char32_t& code) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  size_t length;
  if (lead < 0x80) {
    code = lead;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07;
  } else {
    return 0;
  }
  if (i + length > text.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(i + k) & 0x3F);
  }
  static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

void AppendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

}  // namespace

TNameCase LearnNameCase(const std::string& folder, bool may_write) {
  if (MarkedCasefolded(folder)) return TNameCase::Folded;
  struct stat start;
  std::string at = folder;
  // A folder not made yet: the nearest one above it that exists.
  for (int climb = 0; ::stat(at.c_str(), &start) != 0; ++climb) {
    at = ParentOf(at);
    if (at.empty() || climb == kMaxClimb) return TNameCase::Exact;
  }
  const bool exists = at == folder;
  for (int climb = 0; climb < kMaxClimb && !at.empty(); ++climb) {
    struct stat here;
    if (::stat(at.c_str(), &here) != 0 || here.st_dev != start.st_dev) break;
    if (const std::optional<TNameCase> rule = RuleFromListing(at)) return *rule;
    at = ParentOf(at);
  }
  if (may_write && exists)
    if (const std::optional<TNameCase> rule = RuleFromProbe(folder)) return *rule;
  return TNameCase::Exact;
}

std::string FoldCase(std::string_view text) {
  std::string folded;
  folded.reserve(text.size());
  const locale_t locale = Utf8Locale();
  for (size_t i = 0; i < text.size();) {
    char32_t code = 0;
    const size_t length = DecodeUtf8(text, i, code);
    if (length == 0) {
      folded += text[i++];
      continue;
    }
    if (code < 0x80) {
      folded += static_cast<char>(code >= 'a' && code <= 'z' ? code - 'a' + 'A' : code);
    } else if (locale != static_cast<locale_t>(0)) {
      AppendUtf8(folded, static_cast<char32_t>(::towupper_l(static_cast<wint_t>(code), locale)));
    } else {
      folded.append(text.substr(i, length));
    }
    i += length;
  }
  return folded;
}

std::string NameKey(const std::string& path, TNameCase rule) {
  if (rule == TNameCase::Exact) return path;
  // The file system's root folder: the last folder up the path on the same device.
  std::string root = ParentOf(path);
  struct stat info;
  if (!root.empty() && ::stat(root.c_str(), &info) == 0) {
    const dev_t device = info.st_dev;
    for (int climb = 0; climb < kMaxClimb; ++climb) {
      const std::string parent = ParentOf(root);
      if (parent.empty() || ::stat(parent.c_str(), &info) != 0 || info.st_dev != device) break;
      root = parent;
    }
  } else {
    root = "/";
  }
  const size_t kept = root == "/" ? 0 : root.size();
  return path.substr(0, kept) + FoldCase(std::string_view(path).substr(kept));
}

}  // namespace kestrune
