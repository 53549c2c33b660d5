// SPDX-License-Identifier: MIT
#include "convert/Options.h"

#include <sched.h>

#include <algorithm>

#include "convert/OutputNaming.h"

namespace kestrune {

namespace {

// Files worked on at once, at most: each holds its pictures in memory.
constexpr int kMaxJobs = 64;

// The table behind every front end. Its order is the order --help lists options and the order
// Validate checks them in. Each Preset choice's list is applied part by part in the order written.
// The empty first list makes "none" set nothing beyond Device itself.
const std::vector<TOptionRow> kOptions = {
    {.Name = "device",
     .Kind = TOptionKind::Preset,
     .ValueName = "psp|vita",
     .Help = "set the options a handheld's screen and folders need,\n"
             "each of which a later option may change:",
     .Field = &TOptionValues::Device,
     .Choices = {"none", "psp", "vita"},
     .Presets = {{},
                 {{"fit", "psp"},
                  {"auto-orient", "on"},
                  {"quality", "90"},
                  {"layout", "albums"},
                  {"other-formats", "on"},
                  {"srgb", "on"},
                  {"keep-date", "on"}},
                 {{"fit", "vita"},
                  {"auto-orient", "on"},
                  {"quality", "90"},
                  {"layout", "albums"},
                  {"other-formats", "on"},
                  {"srgb", "on"},
                  {"keep-date", "on"}}},
     .Readers = kReadByBatch,
     .WindowText = "機種に合わせる(&D)",
     .WindowChoices = {"なし(&N)", "PSP(&P)", "PS Vita(&V)"},
     .InWindowFile = true},
    {.Name = "out-dir",
     .Kind = TOptionKind::Folder,
     .ValueName = "DIR",
     .Help = "write outputs into DIR (default: beside each input)",
     .Field = &TOptionValues::OutDir,
     .Readers = kReadByEveryKind,
     .InWindowFile = true},
    {.Name = "name",
     .Kind = TOptionKind::Choice,
     .ValueName = "prefix|suffix",
     .Help = "\"PSP_\" in front of the name, or \"_PSP\" before the\n"
             "extension (default: suffix)",
     .Field = &TOptionValues::Name,
     .Choices = {"prefix", "suffix"},
     .Readers = kReadByEveryKind,
     .InWindowFile = true},
    {.Name = "direction",
     .Kind = TOptionKind::Choice,
     .ValueName = "cw|ccw",
     .Help = "turn clockwise or counter-clockwise (default: cw)",
     .Field = &TOptionValues::Direction,
     .Choices = {"cw", "ccw"},
     .Readers = kReadByEveryKind,
     .InWindowFile = true},
    {.Name = "quality",
     .Kind = TOptionKind::Number,
     .ValueName = "0-100",
     .Help = "JPEG quality of turned JPEG files (default: 100)",
     .Field = &TOptionValues::Quality,
     .Low = 0,
     .High = 100,
     .Readers = kReadByJpeg,
     .InWindowFile = true},
    {.Name = "lossless",
     .Kind = TOptionKind::Flag,
     .Help = "turn JPEG files without re-encoding where the picture's\n"
             "size allows it, every frame of a GIF index for index,\n"
             "and palette PNG files as palettes. BMP files keep every\n"
             "pixel either way; every turned BMP, a palette one too,\n"
             "is written as 32-bit",
     .Field = &TOptionValues::Lossless,
     .Readers = kReadByJpeg | kReadByPng | kReadByGif,
     .Excludes = {"fit", "srgb"},
     .WindowText = "無劣化で回転(&L)",
     .InWindowFile = true},
    {.Name = "keep-metadata",
     .Kind = TOptionKind::Flag,
     .Help = "keep EXIF (orientation reset), XMP and comments in turned\n"
             "JPEG files",
     .Field = &TOptionValues::KeepMetadata,
     .Readers = kReadByJpeg,
     .WindowText = "メタデータを残す(&M)",
     .InWindowFile = true},
    {.Name = "keep-date",
     .Kind = TOptionKind::Flag,
     .Help = "date every output when the photo was taken: EXIF\n"
             "DateTimeOriginal with its offset (else DateTime), else\n"
             "the input's modification time; JPEG files written anew\n"
             "without --keep-metadata carry an EXIF of the date tags\n"
             "alone (orientation 1, no place, no thumbnail)",
     .Field = &TOptionValues::KeepDate,
     .Readers = kReadByEveryKind,
     .WindowText = "撮影日時を残す(&T)",
     .InWindowFile = true},
    {.Name = "other-formats",
     .Kind = TOptionKind::Flag,
     .Help = "read .jpeg, .jpe and .jfif files as JPEG (written under their\n"
             "own extension), and HEIC/HEIF/AVIF (libheif), WebP\n"
             "(libwebp) and TIFF (libtiff) files, which are always\n"
             "written anew as JPEG at --quality (PNG when the picture\n"
             "has transparency): turned when portrait, converted\n"
             "(\"変換完了\") when not. Of several pictures in a file the\n"
             "primary or first is taken",
     .Field = &TOptionValues::OtherFormats,
     .Readers = kReadByBatch,
     .WindowText = "HEIC・WebP・TIFF も読む(&E)",
     .InWindowFile = true},
    {.Name = "srgb",
     .Kind = TOptionKind::Flag,
     .Help = "convert pictures whose colours an ICC profile (JPEG, PNG,\n"
             "HEIF, WebP, TIFF), HEIF's nclx, or PNG's cHRM and gAMA\n"
             "describe otherwise than as sRGB into sRGB (lcms2), and\n"
             "write them without a profile; a landscape one is written\n"
             "anew (\"変換完了\"). Not with --lossless",
     .Field = &TOptionValues::Srgb,
     .Readers = kReadByJpeg | kReadByPng | kReadByOtherFormats,
     .WindowText = "色を sRGB に変換(&C)",
     .InWindowFile = true},
    {.Name = "auto-orient",
     .Kind = TOptionKind::Flag,
     .Help = "apply a JPEG's, PNG's, WebP's or TIFF's orientation first:\n"
             "the picture is judged and turned as it is displayed",
     .Field = &TOptionValues::AutoOrient,
     .Readers = kReadByJpeg | kReadByPng | kReadByOtherFormats,
     .WindowText = "向きを自動補正(&A)",
     .InWindowFile = true},
    {.Name = "fit",
     .Kind = TOptionKind::FitBox,
     .ValueName = "WxH|NAME",
     .Help = "shrink every picture, after its turn, to fit within W x H\n"
             "pixels, keeping its aspect; never enlarge. A landscape\n"
             "picture larger than the box is shrunk too (\"変換完了\"),\n"
             "one that fits is copied. NAME: psp (480x272), vita\n"
             "(960x544), 720p (1280x720), 1080p (1920x1080); none: no\n"
             "fit (default). JPEG files are written baseline at --quality.\n"
             "Not with --lossless",
     .Field = &TOptionValues::Fit,
     .Readers = kReadByEveryKind,
     .InWindowFile = true},
    {.Name = "jobs",
     .Short = 'j',
     .Kind = TOptionKind::Jobs,
     .ValueName = "N",
     .Help = "work on N files at once (1 to 64; default 1; -j alone:\n"
             "one per processor). Outputs, log lines and messages\n"
             "still come in the order of the files. Memory grows\n"
             "with N: each file in hand holds its pictures",
     .Field = &TOptionValues::Jobs,
     .Low = 1,
     .High = kMaxJobs,
     .Readers = kReadByBatch},
    {.Name = "keep-going",
     .Kind = TOptionKind::Flag,
     .Help = "after an error, go on with the remaining files",
     .Field = &TOptionValues::KeepGoing,
     .Readers = kReadByBatch},
    {.Name = "dry-run",
     .Short = 'n',
     .Kind = TOptionKind::Flag,
     .Help = "write nothing: tell what each file would get (judged\n"
             "from its header), with \" -> OUTPUT\" after its log line",
     .Field = &TOptionValues::DryRun,
     .Readers = kReadByBatch},
    {.Name = "recursive",
     .Short = 'r',
     .Kind = TOptionKind::Flag,
     .Help = "a FILE that is a folder stands for the .bmp, .jpg, .png\n"
             "and .gif files under it (and those --other-formats\n"
             "reads), in name order (links to folders are not\n"
             "followed); with --out-dir the folder tree is made again\n"
             "under DIR. Files already named as outputs are skipped;\n"
             "the others left are counted by extension at the end",
     .Field = &TOptionValues::Recursive,
     .Readers = kReadByBatch,
     .WindowText = "フォルダの中も変換(&F)",
     .InWindowFile = true},
    {.Name = "layout",
     .Kind = TOptionKind::Choice,
     .ValueName = "mirror|albums|flat",
     .Help = "where -r puts outputs under --out-dir: the folder tree\n"
             "made again (mirror, the default); one folder per folder\n"
             "of pictures, directly under DIR, named by its path with\n"
             "spaces (albums: DCIM/100APPLE -> \"DCIM 100APPLE\");\n"
             "or all in DIR (flat)",
     .Field = &TOptionValues::Layout,
     .Choices = {"mirror", "albums", "flat"},
     .Readers = kReadByBatch,
     .InWindowFile = true},
    {.Name = "update",
     .Short = 'u',
     .Kind = TOptionKind::Flag,
     .Help = "leave a file whose output exists and was made from it as\n"
             "it is now, with the same options, or is newer than it;\n"
             "what was made is recorded in \".kestrune-made\" in each\n"
             "output folder",
     .Field = &TOptionValues::Update,
     .Readers = kReadByBatch,
     .WindowText = "新しいものだけ変換(&U)",
     .InWindowFile = true},
    {.Name = "quiet",
     .Short = 'q',
     .Kind = TOptionKind::Flag,
     .Help = "do not print warnings about damaged input or what a\n"
             "conversion leaves out",
     .Field = &TOptionValues::Quiet,
     .Readers = kReadByBatch},
    {.Name = "no-config",
     .Kind = TOptionKind::Action,
     .Help = "do not read the configuration file",
     .Readers = kReadByProgram,
     .InConfigFile = false},
    {.Name = "help",
     .Short = 'h',
     .Kind = TOptionKind::Action,
     .Help = "show this help and exit",
     .Readers = kReadByProgram,
     .InConfigFile = false},
    {.Name = "version",
     .Short = 'V',
     .Kind = TOptionKind::Action,
     .Help = "show the version and exit",
     .Readers = kReadByProgram,
     .InConfigFile = false},
};

// A whole number from `low` to `high`, in at most three digits (so that no long run of zeros
// is taken either).
bool ParseNumber(const std::string& text, int low, int high, int& number) {
  // Only ASCII digits and at most three of them pass, so std::stoi cannot overflow. "0100" is
  // refused even though its value is in range. For --quality, "101" passes the length check and
  // then fails the range check.
  if (!IsWholeNumber(text) || text.size() > 3) return false;
  const int value = std::stoi(text);
  if (value < low || value > high) return false;
  // `number` is written only on success, so a refused value leaves the member as it was.
  number = value;
  return true;
}

// Gives the member pointer the row's Field holds. std::get throws std::bad_variant_access unless T
// matches that alternative, so each Kind must be paired with a Field of the matching type.
template <typename T>
T TOptionValues::*Member(const TOptionRow& row) {
  return std::get<T TOptionValues::*>(row.Field);
}

}  // namespace

const std::vector<TOptionRow>& Options() {
  return kOptions;
}

// A linear search in table order that returns the first match. A one-character name is also tried
// against each row's Short, and the `row.Short` test keeps rows with no letter out of that match.
// So "r" finds recursive and "j" finds jobs.
const TOptionRow* FindOption(const std::string& name) {
  for (const TOptionRow& row : kOptions)
    if (name == row.Name || (name.size() == 1 && row.Short && name[0] == row.Short)) return &row;
  return nullptr;
}

// Looks both ways: the names `row` lists, and every row that lists `row`. With lossless excluding
// fit and srgb, ExcludedWith(fit) gives lossless and ExcludedWith(lossless) gives fit and srgb.
// Names that FindOption does not know are dropped.
std::vector<const TOptionRow*> ExcludedWith(const TOptionRow& row) {
  std::vector<const TOptionRow*> excluded;
  for (const char* name : row.Excludes)
    if (const TOptionRow* other = FindOption(name)) excluded.push_back(other);
  for (const TOptionRow& other : kOptions)
    for (const char* name : other.Excludes)
      if (std::string(name) == row.Name) excluded.push_back(&other);
  return excluded;
}

// Writes into `values` only through the row's member pointer. A preset writes through each of its
// parts in turn. A part that fails stops the loop, but the index and the parts already applied
// stay set.
bool ParseOptionValue(const TOptionRow& row, const std::string& text, TOptionValues& values,
                      std::string& problem) {
  const std::string option = std::string("--") + row.Name;
  switch (row.Kind) {
    case TOptionKind::Flag:
      // Only the lowercase words are accepted. "ON" and "1" are refused.
      if (text != "on" && text != "off") {
        problem = option + " takes on or off, not '" + text + "'";
        return false;
      }
      values.*Member<bool>(row) = text == "on";
      return true;
    case TOptionKind::Folder:
      // An empty folder (an unset shell variable, say) would aim every output at the root.
      if (text.empty()) {
        problem = option + " needs a folder, not an empty name";
        return false;
      }
      values.*Member<std::optional<std::string>>(row) = text;
      return true;
    case TOptionKind::Choice:
    case TOptionKind::Preset:
      // Choice and Preset both store the position of the matching word. Rows with an empty Presets
      // list, which is every Choice row, get no parts from PresetParts, so the inner loop does
      // nothing for them.
      for (size_t i = 0; i < row.Choices.size(); ++i) {
        if (text != row.Choices[i]) continue;
        values.*Member<int>(row) = static_cast<int>(i);
        // Each part is parsed like a value of its own. Then every option excluded with that part
        // goes back to its default. With --device psp, the part fit psp resets lossless to off, so
        // a preset never leaves a pair that Validate would refuse.
        for (const auto& [part, value] : PresetParts(row, text)) {
          if (!ParseOptionValue(*part, value, values, problem)) return false;
          for (const TOptionRow* excluded : ExcludedWith(*part)) ResetOption(*excluded, values);
        }
        return true;
      }
      // Lists the words with commas and "or" before the last. For --device this reads "--device
      // takes none, psp or vita, not 'x'". With two choices it gives "prefix or suffix".
      problem = option + " takes " + row.Choices[0];
      for (size_t i = 1; i < row.Choices.size(); ++i)
        problem += (i + 1 == row.Choices.size() ? " or " : ", ") + std::string(row.Choices[i]);
      problem += ", not '" + text + "'";
      return false;
    case TOptionKind::Number:
    case TOptionKind::Jobs:
      // On success ParseNumber has already stored the value. On failure the member keeps its old
      // value.
      if (ParseNumber(text, row.Low, row.High, values.*Member<int>(row))) return true;
      // --jobs is named by its short form here. Passing "0" gives "-j takes 1 to 64, not '0'".
      problem = (row.Kind == TOptionKind::Jobs ? std::string("-") + row.Short : option) +
                " takes " + std::to_string(row.Low) + " to " + std::to_string(row.High) +
                ", not '" + text + "'";
      return false;
    case TOptionKind::FitBox:
      // "none" is matched without regard to case. It sets a default-constructed TFitBox, which
      // OptionSet then counts as unset.
      if (LowerAscii(text) == "none") {
        values.*Member<TFitBox>(row) = {};
        return true;
      }
      if (const std::optional<TFitBox> box = ParseFitBox(text)) {
        values.*Member<TFitBox>(row) = *box;
        return true;
      }
      problem = option + " takes WxH (1 to " + std::to_string(kMaxFitSide) +
                " each), psp, vita, 720p, 1080p or none, not '" + text + "'";
      return false;
    case TOptionKind::Action:
      break;
  }
  // Action rows, and any kind not handled above, reach this point. They keep no value.
  problem = option + " takes no value";
  return false;
}

// Gives the text ParseOptionValue would accept for the current member. One exception: an unset
// Folder prints "", which ParseOptionValue would refuse.
std::string PrintOptionValue(const TOptionRow& row, const TOptionValues& values) {
  switch (row.Kind) {
    case TOptionKind::Flag:
      return values.*Member<bool>(row) ? "on" : "off";
    case TOptionKind::Folder:
      return (values.*Member<std::optional<std::string>>(row)).value_or("");
    case TOptionKind::Choice:
    case TOptionKind::Preset: {
      const int index = values.*Member<int>(row);
      // An index outside Choices prints "" instead of reading past the list.
      return index >= 0 && static_cast<size_t>(index) < row.Choices.size() ? row.Choices[index]
                                                                           : "";
    }
    case TOptionKind::Number:
    case TOptionKind::Jobs:
      return std::to_string(values.*Member<int>(row));
    case TOptionKind::FitBox: {
      const TFitBox box = values.*Member<TFitBox>(row);
      // An off box prints "none". A box equal to one of NamedFitBoxes prints its name, so
      // "480x272" prints back as "psp" when that size is in the list. Any other box is printed by
      // FitBoxText.
      if (!box.On()) return "none";
      for (const TNamedFitBox& named : NamedFitBoxes())
        if (named.Box == box) return named.Name;
      return FitBoxText(box);
    }
    case TOptionKind::Action:
      break;
  }
  return "";
}

// Compares the member with a default-constructed TOptionValues, built once. Rows with no Field
// (the Actions) are never set. A Preset at index 0 and an OutDir that is still empty optional both
// count as unset.
bool OptionSet(const TOptionRow& row, const TOptionValues& values) {
  static const TOptionValues defaults;
  return std::visit(
      [&](auto member) {
        if constexpr (std::is_same_v<decltype(member), std::monostate>)
          return false;
        else
          return !(values.*member == defaults.*member);
      },
      row.Field);
}

// Action rows, whose Field is std::monostate, are left alone. Every other kind gets its member
// copied back from the default-constructed TOptionValues.
void ResetOption(const TOptionRow& row, TOptionValues& values) {
  static const TOptionValues defaults;
  std::visit(
      [&](auto member) {
        if constexpr (!std::is_same_v<decltype(member), std::monostate>)
          values.*member = defaults.*member;
      },
      row.Field);
}

std::vector<std::pair<const TOptionRow*, std::string>> PresetParts(const TOptionRow& row,
                                                                   const std::string& value) {
  std::vector<std::pair<const TOptionRow*, std::string>> parts;
  // Stops at the shorter of Presets and Choices. A Choice row, with no Presets, therefore gives
  // nothing. For --device vita the result is the seven pairs of the vita list. Part names that
  // FindOption does not know are skipped without notice.
  for (size_t i = 0; i < row.Presets.size() && i < row.Choices.size(); ++i) {
    if (value != row.Choices[i]) continue;
    for (const TPresetPart& part : row.Presets[i])
      if (const TOptionRow* option = FindOption(part.Option))
        parts.emplace_back(option, part.Value);
  }
  return parts;
}

std::string OptionsHelp() {
  // Every left part is padded to 25 columns, or to one space past its own length when it is
  // longer. "  -r, --recursive" is 17 characters and gets 8 spaces.
  constexpr size_t kColumn = 25;  // where the help text starts
  std::string help;
  for (const TOptionRow& row : kOptions) {
    std::string left = "  ";
    if (row.Short) left += std::string("-") + row.Short + ", ";
    left += std::string("--") + row.Name;
    if (*row.ValueName) left += std::string(" ") + row.ValueName;
    left.resize(std::max(kColumn, left.size() + 1), ' ');
    std::string text = row.Help;
    // After each newline in the help text, 25 spaces are inserted so that continued lines line up
    // under the first. The search resumes at `at + 1`, inside the inserted spaces, which hold no
    // newline, so each newline is seen once.
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1))
      text.insert(at + 1, std::string(kColumn, ' '));
    help += left + text + "\n";
    // A preset's choices, each with what it sets: "psp: --fit psp --auto-orient ...".
    for (const char* choice : row.Choices) {
      const auto parts = PresetParts(row, choice);
      if (parts.empty()) continue;
      std::string line = std::string(kColumn + 2, ' ') + choice + ":";
      for (const auto& [part, value] : parts) {
        line += std::string(" --") + part->Name;
        // A flag part is printed bare, as on the command line ("--srgb"). Other parts carry their
        // value ("--quality 90").
        if (part->Kind != TOptionKind::Flag) line += " " + value;
      }
      help += line + "\n";
    }
  }
  return help;
}

// Reports only the first conflict, in table order. It is found from the set row that lists the
// other. With both lossless and fit set, the lossless row is reached first, so the text is "--fit
// cannot be used with --lossless" and `culprit` points at fit.
std::string Validate(const TOptionValues& values, const TOptionRow** culprit) {
  for (const TOptionRow& row : kOptions) {
    if (!OptionSet(row, values)) continue;
    for (const char* name : row.Excludes) {
      const TOptionRow* excluded = FindOption(name);
      if (!excluded || !OptionSet(*excluded, values)) continue;
      if (culprit) *culprit = excluded;
      return std::string("--") + excluded->Name + " cannot be used with --" + row.Name;
    }
  }
  return "";
}

bool IsWholeNumber(const std::string& text) {
  // An empty string is not a whole number. A sign, spaces and non-ASCII digits are all refused.
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

int ProcessorCount() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // sched_getaffinity with pid 0 asks about the calling thread. When the call fails, one processor
  // is assumed.
  const int count = ::sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
  // Keeps the result within what --jobs accepts, 1 to 64, so a machine with more processors still
  // yields a value that ParseNumber would take.
  return std::clamp(count, 1, kMaxJobs);
}

}  // namespace kestrune
