// SPDX-License-Identifier: MIT
#include "TestSupport.h"

#include "formats/bmp/BmpWriter.h"
#include "picture/Bitmap.h"

#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace kestrune::test {

// Provides the shared test plumbing: self-removing temporary folders, whole-file byte I/O, the
// sample corpus, and shell commands with captured output. RunCommand creates its own TempDir for
// the captured streams, and other helpers build their commands with ShellQuote. The folder uses
// TMPDIR when it is set and not empty, otherwise /tmp. mkdtemp replaces the XXXXXX in place and
// creates the folder, and a failure throws.
TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/kestrune-test-XXXXXX";
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Make every folder writable again so that permission tests clean up too.
  for (auto it = fs::recursive_directory_iterator(path_, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored))
    if (it->is_directory(ignored))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(path_, ignored);
}

std::vector<std::string> TempDir::List() const {
  std::vector<std::string> names;
  // Lists only the top level and throws if the folder is gone. The names are sorted.
  for (const auto& entry : fs::directory_iterator(path_))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  // In blocks: a byte at a time costs seconds for the large files of the fault tests.
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes;
  char block[1 << 16];
  // The last partial block fails the read but still has a gcount, so it is appended. A missing
  // file yields no bytes.
  while (in.read(block, sizeof block) || in.gcount() > 0)
    bytes.insert(bytes.end(), block, block + in.gcount());
  return bytes;
}

void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

bool FileExists(const std::string& path) {
  std::error_code ignored;
  // symlink_status makes a dangling symbolic link count as existing.
  return fs::exists(fs::symlink_status(path, ignored));
}

void WriteTestBmp(const std::string& path, int width, int height, int bits) {
  TBitmap bitmap;
  bitmap.Allocate32(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      reinterpret_cast<uint32_t*>(bitmap.ScanLine(y))[x] = static_cast<uint32_t>(y << 12 | x);
  // Any `bits` other than 24 leaves the bitmap at 32 bits.
  if (bits == 24) bitmap.SetPixelFormat(TPixelFormat::pf24bit);
  SaveBmpFile(bitmap, path);
}

std::string CorpusDir() {
  // Resolved once. The result is empty when the corpus folder does not exist, and CorpusFiles then
  // returns nothing.
  static const std::string dir = [] {
    std::error_code ignored;
    fs::path p = fs::path(KESTRUNE_CORPUS_DIR);
    return fs::is_directory(p, ignored) ? fs::canonical(p, ignored).string() : std::string();
  }();
  return dir;
}

std::vector<std::string> CorpusFiles(const std::string& sub,
                                     const std::vector<std::string>& extensions) {
  std::vector<std::string> files;
  if (CorpusDir().empty()) return files;
  std::error_code ignored;
  for (auto it = fs::recursive_directory_iterator(CorpusDir() + "/" + sub, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    if (!it->is_regular_file(ignored)) continue;
    std::string ext = it->path().extension().string();
    // Extensions compare in lower case, so `extensions` must be given lower case with the dot:
    // ".jpg" also matches "X.JPG".
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    if (std::find(extensions.begin(), extensions.end(), ext) != extensions.end())
      files.push_back(it->path().string());
  }
  // Sorted, because the order of directory iteration is unspecified.
  std::sort(files.begin(), files.end());
  return files;
}

namespace {
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
}  // namespace

int RunCommand(const std::string& command, std::string* out, std::string* err) {
  TempDir scratch;
  // The parentheses make the redirections apply to the whole command, including "a && b" chains.
  // Reading from /dev/null keeps a tool from waiting on input.
  std::string full = "(" + command + ") >" + ShellQuote(scratch / "out") + " 2>" +
                     ShellQuote(scratch / "err") + " </dev/null";
  int status = std::system(full.c_str());
  if (out) *out = Slurp(scratch / "out");
  if (err) *err = Slurp(scratch / "err");
  // A command ended by a signal gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted += c;
  }
  return quoted + "'";
}

std::string CliPath() {
  return KESTRUNE_CLI_PATH;
}

std::string ImageMagick() {
  // Looked up once. The result is empty when convert-im6.q16 is not on PATH.
  static const std::string path =
      RunCommand("command -v convert-im6.q16") == 0 ? "convert-im6.q16" : "";
  return path;
}

}  // namespace kestrune::test
