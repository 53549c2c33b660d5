// SPDX-License-Identifier: MIT
// Every option of kestrune-cli and of the window, declared once, in one table (Options()):
// its name, its value and how that is read and written, its help, its default, which kinds
// of file read it, what it cannot be used with, and the window's name for it. The command
// line, the configuration file, the window's saved settings, the window's menu and --help all
// walk this table; the values themselves live in TOptionValues (OptionValues.h).
//
//   TOptionValues values;                               // every default
//   const TOptionRow* fit = FindOption("fit");
//   std::string problem;
//   ParseOptionValue(*fit, "psp", values, problem);     // values.Fit == {480, 272}
//   PrintOptionValue(*fit, values);                     // "psp"
//   Validate(values);                                   // "" or the usage error's text
//
// Adding an option: a member of TOptionValues (OptionValues.h), a row of the table
// (Options.cpp), and the code that reads it. The front ends need nothing more: the window makes a
// switch of a flag that has window words, and saves whatever is marked for its file.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "convert/FitBox.h"
#include "convert/JobInterfaces.h"
#include "convert/OptionValues.h"

namespace kestrune {

enum class TOptionKind {
  Flag,    // on when given; in the window's file "on" or "off"
  Folder,  // a folder name, not empty
  Choice,  // one of Choices, by index
  Number,  // a whole number from Low to High
  FitBox,  // "WxH", a named screen, or "none"
  Jobs,    // a number from Low to High, or nothing: one per processor
  Action,  // help, version, no configuration: the front end acts on it, no value is kept
  Preset,  // one of Choices, by index, each setting other options (Presets)
};

// One option a preset sets, as a configuration line would: "fit", "psp"; a flag "on".
struct TPresetPart {
  const char* Option;
  const char* Value;
};

// Which part of a run reads an option.
enum TOptionReader : unsigned {
  kReadByBmp = 1u << 0,  // the job, for files of that kind
  kReadByJpeg = 1u << 1,
  kReadByPng = 1u << 2,
  kReadByGif = 1u << 3,
  kReadByOtherFormats = 1u << 6,  // HEIF, WebP and TIFF files (--other-formats)
  kReadByEveryKind = kReadByBmp | kReadByJpeg | kReadByPng | kReadByGif | kReadByOtherFormats,
  kReadByBatch = 1u << 4,    // the batch or the front end, once a run
  kReadByProgram = 1u << 5,  // the program before anything else (help, version)
};

using TOptionField =
    std::variant<std::monostate, bool TOptionValues::*, int TOptionValues::*,
                 std::optional<std::string> TOptionValues::*, TFitBox TOptionValues::*>;

struct TOptionRow {
  const char* Name = "";  // long name without its dashes: "auto-orient"
  char Short = 0;         // 'r' for -r, or 0
  TOptionKind Kind = TOptionKind::Flag;
  const char* ValueName = "";  // the value in the help and in usage errors: "DIR"; "" none
  const char* Help = "";       // the help text; lines after the first are continued below it
  TOptionField Field = {};
  std::vector<const char*> Choices = {};               // Choice, Preset: the words, by index
  std::vector<std::vector<TPresetPart>> Presets = {};  // Preset: what each choice sets
  int Low = 0, High = 0;                               // Number, Jobs
  unsigned Readers = 0;                                // TOptionReader
  // The options this one cannot be used with, which win where a front end let both through.
  std::vector<const char*> Excludes = {};
  const char* WindowText = nullptr;             // the window's words for a switch or a submenu
  std::vector<const char*> WindowChoices = {};  // Preset: the submenu's words, by choice
  bool InWindowFile = false;                    // saved with the window's settings
  bool InConfigFile = true;                     // may stand in kestrune-cli's configuration file
};

// The table, in the order --help lists it.
const std::vector<TOptionRow>& Options();
// The option of a long name ("fit") or a short letter ("r"); null when there is none.
const TOptionRow* FindOption(const std::string& name);
// The options `row` excludes or is excluded by.
std::vector<const TOptionRow*> ExcludedWith(const TOptionRow& row);

// Sets the option's member from its value as written: "psp", "90", "ccw"; a Flag takes "on"
// or "off" (as the window's file writes them). False with `problem` set (the usage error's
// text, "--quality takes 0 to 100, not '101'") when the value is not one the option takes.
// A preset's value also sets each of its parts, and a part drops what it cannot be used with
// (--device psp sets --fit psp and so turns --lossless off).
bool ParseOptionValue(const TOptionRow& row, const std::string& text, TOptionValues& values,
                      std::string& problem);
// The member as ParseOptionValue reads it back.
std::string PrintOptionValue(const TOptionRow& row, const TOptionValues& values);
// Whether the member differs from its default.
bool OptionSet(const TOptionRow& row, const TOptionValues& values);
// Puts the member back to its default.
void ResetOption(const TOptionRow& row, TOptionValues& values);

// The options a preset's value sets (none for a choice that sets nothing, or another kind).
std::vector<std::pair<const TOptionRow*, std::string>> PresetParts(const TOptionRow& row,
                                                                   const std::string& value);

// The options' lines of --help.
std::string OptionsHelp();

// "" when the values can stand together; else the usage error's text ("--fit cannot be used
// with --lossless"), and in `culprit` the option it is about (the excluded one).
std::string Validate(const TOptionValues& values, const TOptionRow** culprit = nullptr);

// Whether `text` is one or more ASCII digits and nothing else.
bool IsWholeNumber(const std::string& text);

// The processors this process may run on, at most the highest -j.
int ProcessorCount();

// The job's settings from option values: one implementation of the settings for every front
// end. `out_folder`, when not empty, stands for the output folder instead of OutDir (a
// dropped or named folder's file, mirrored).
class TOptionSettings final : public IJobSettings {
 public:
  explicit TOptionSettings(TOptionValues values, std::string out_folder = {})
      : values_(std::move(values)), out_folder_(std::move(out_folder)) {}

  bool RadioButton1Checked() override { return out_folder_.empty() && !values_.OutDir; }
  std::string txtOutputDirText() override {
    return out_folder_.empty() ? values_.OutDir.value_or("") : out_folder_;
  }
  int cmbAddPSPIndex() override { return values_.Name; }
  int cmbDirectionIndex() override { return values_.Direction; }
  int cmbJpegCompLevelIndex() override { return values_.Quality / 10; }
  int JpegQuality() override { return values_.Quality; }
  TOptionValues Options() override { return values_; }

  const TOptionValues& Values() const { return values_; }
  TOptionValues& Values() { return values_; }
  void SetOutFolder(std::string folder) { out_folder_ = std::move(folder); }

 private:
  TOptionValues values_;
  std::string out_folder_;
};

}  // namespace kestrune
