// SPDX-License-Identifier: MIT
#include "convert/UpdateRecords.h"

#include <sys/stat.h>

#include <cerrno>
#include <string_view>
#include <vector>

#include "convert/FileRoad.h"
#include "convert/Options.h"
#include "platform/FileOps.h"
#include "platform/OutputFile.h"
#include "platform/TextDigest.h"

namespace kestrune {

namespace {

// A record larger than this is not one this program wrote for any real folder: it is read as
// empty, and every output in the folder is judged by its time alone.
constexpr size_t kLargestRecord = 16 << 20;

constexpr const char* kFirstLine = "# kestrune --update: SIZE SECONDS.NANOSECONDS OPTIONS NAME\n";

// The folder and the name of `path`.
std::pair<std::string, std::string> SplitOutput(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return {".", path};
  return {path.substr(0, slash == 0 ? 1 : slash), path.substr(slash + 1)};
}

bool StatFile(const std::string& path, struct stat& info) {
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

TUpdateRecords::TLine LineOf(const struct stat& input, const std::string& made_with) {
  return {static_cast<int64_t>(input.st_size), static_cast<int64_t>(input.st_mtim.tv_sec),
          static_cast<int64_t>(input.st_mtim.tv_nsec), made_with};
}

// A whole number of up to 19 digits at the front of `text`, taken off it.
bool TakeNumber(std::string_view& text, int64_t& number) {
  size_t digits = 0;
  number = 0;
  while (digits < text.size() && digits < 19 && text[digits] >= '0' && text[digits] <= '9')
    number = number * 10 + (text[digits++] - '0');
  text.remove_prefix(digits);
  return digits > 0;
}

// The record's lines; a line not in the record's form is left out.
TUpdateRecords::TRecord ParseRecord(std::string_view text) {
  TUpdateRecords::TRecord record;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    TUpdateRecords::TLine entry;
    if (!TakeNumber(line, entry.Size) || line.substr(0, 1) != " ") continue;
    line.remove_prefix(1);
    if (!TakeNumber(line, entry.Seconds) || line.substr(0, 1) != ".") continue;
    line.remove_prefix(1);
    if (!TakeNumber(line, entry.Nanoseconds) || line.substr(0, 1) != " ") continue;
    line.remove_prefix(1);
    if (line.size() < 18 || line[16] != ' ') continue;
    entry.MadeWith = std::string(line.substr(0, 16));
    line.remove_prefix(17);
    if (!line.empty()) record[std::string(line)] = entry;
  }
  return record;
}

// The record in `folder`, or nothing when it has none (or one not to be trusted).
TUpdateRecords::TRecord ReadRecord(const std::string& folder) {
  std::string text;
  int error_number = 0;
  ReadSmallRegularFile(folder + "/" + kUpdateRecordName, kLargestRecord, text, error_number);
  return ParseRecord(text);
}

}  // namespace

std::string MadeWith(const std::string& path, IJobSettings& settings) {
  const TFileRoad road = ReadFileRoad(path, settings);
  std::string text = std::string("kind ") + std::to_string(static_cast<int>(road.Kind)) +
                     (road.Clockwise ? " cw" : " ccw") + " quality " +
                     std::to_string(road.JpegQuality);
  const unsigned reader = ReaderOf(road.Kind);
  for (const TOptionRow& row : Options())
    if (row.Readers & reader)
      text += std::string(" ") + row.Name + " " + PrintOptionValue(row, road.Options);
  return TextDigest(text);
}

const TUpdateRecords::TRecord& TUpdateRecords::RecordOf(const std::string& folder) {
  auto it = read_.find(folder);
  if (it == read_.end()) it = read_.emplace(folder, ReadRecord(folder)).first;
  return it->second;
}

bool TUpdateRecords::UpToDate(const std::string& input, const std::string& output,
                              const std::string& made_with) {
  struct stat in, out;
  if (output.empty() || !StatFile(input, in) || !StatFile(output, out)) return false;
  const auto [folder, name] = SplitOutput(output);
  std::lock_guard<std::mutex> lock(mutex_);
  const TRecord& record = RecordOf(folder);
  if (const auto line = record.find(name); line != record.end())
    return line->second == LineOf(in, made_with);
  return out.st_mtim.tv_sec > in.st_mtim.tv_sec ||
         (out.st_mtim.tv_sec == in.st_mtim.tv_sec && out.st_mtim.tv_nsec >= in.st_mtim.tv_nsec);
}

void TUpdateRecords::Made(const std::string& input, const std::string& output,
                          const std::string& made_with) {
  struct stat in;
  const auto [folder, name] = SplitOutput(output);
  // A name with a line break cannot stand on a line: its output is judged by its time.
  if (!StatFile(input, in) || name.find('\n') != std::string::npos) return;
  std::lock_guard<std::mutex> lock(mutex_);
  made_[folder][name] = LineOf(in, made_with);
}

int TUpdateRecords::Save(std::string* where) {
  std::lock_guard<std::mutex> lock(mutex_);
  int first_error = 0;
  for (const auto& [folder, made] : made_) {
    TRecord record = RecordOf(folder);
    for (const auto& [name, line] : made) record[name] = line;
    std::string text = kFirstLine;
    for (const auto& [name, line] : record) {
      struct stat info;
      if (!StatFile(folder + "/" + name, info)) continue;  // gone: its line goes too
      const std::string nanoseconds = std::to_string(line.Nanoseconds);
      text += std::to_string(line.Size) + " " + std::to_string(line.Seconds) + "." +
              std::string(9 - std::min<size_t>(9, nanoseconds.size()), '0') + nanoseconds + " " +
              line.MadeWith + " " + name + "\n";
    }
    const std::string path = folder + "/" + kUpdateRecordName;
    TOutputFile file;
    int error = file.Create(path, NewFileMode());
    // A write that stops short sets `error`.
    if (error == 0)
      WriteFully(file.Descriptor(), reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                 error);
    if (error == 0) error = file.PutInPlace(TPlacement::Replace);
    if (error != 0 && first_error == 0) {
      first_error = error;
      if (where) *where = path;
    }
  }
  made_.clear();
  return first_error;
}

}  // namespace kestrune
