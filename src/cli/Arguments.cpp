// SPDX-License-Identifier: MIT
#include "cli/Arguments.h"

namespace kestrune {

// Words from a file (a nonempty source.File) are held to stricter rules: "--" is refused, only
// options marked InConfigFile are taken, and every value must be written in the same word.
void ParseWords(TArguments& arguments, const std::vector<std::string>& words,
                const TWordSource& source) {
  const bool in_file = !source.File.empty();
  bool options_done = false;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string where = source.Where(i);
    auto fail = [&](const std::string& problem) { throw TUsageError(where + problem); };
    const std::string& word = words[i];
    // After "--", an empty word, a word not starting with "-", and a lone "-" are all files.
    if (options_done || word.empty() || word[0] != '-' || word == "-") {
      arguments.Files.push_back(word);
      continue;
    }
    if (word == "--") {
      if (in_file) fail("-- cannot stand here");
      options_done = true;
      continue;
    }
    // The option's name and the value written into the same word, if any.
    std::string name, value;
    bool inline_value = false;
    // --name=value splits at the first "="; a short word such as -xVALUE gives the letter and the
    // rest as its value.
    if (word.rfind("--", 0) == 0) {
      name = word.substr(2);
      if (const size_t equals = name.find('='); equals != std::string::npos) {
        value = name.substr(equals + 1);
        name.resize(equals);
        inline_value = true;
      }
    } else {
      name = word.substr(1, 1);
      if (word.size() > 2) {
        value = word.substr(2);
        inline_value = true;
      }
    }
    const TOptionRow* row = FindOption(name);
    const bool is_short = word.rfind("--", 0) != 0;
    // A short form is a letter of its own; only -j takes its number in the same word.
    if (!row ||
        (is_short && (row->Short != name[0] || (inline_value && row->Kind != TOptionKind::Jobs))) ||
        (!is_short && name.size() == 1))
      fail("unknown option " + (inline_value && !is_short ? "--" + name : word));
    const std::string option = "--" + name;
    if (in_file && !row->InConfigFile) fail(name + " cannot stand here");
    switch (row->Kind) {
      case TOptionKind::Action:
        if (inline_value) fail(option + " takes no value");
        continue;  // help, version and --no-config are taken before anything is parsed
      case TOptionKind::Flag:
        if (inline_value) fail((in_file ? name : option) + " takes no value");
        arguments.Values.*std::get<bool TOptionValues::*>(row->Field) = true;
        break;
      case TOptionKind::Jobs:
        // -j alone, or followed by a word that is not a whole number, means one job per processor
        // and uses no next word. --jobs and -j4 fall through to take a value.
        if (!inline_value && is_short && (i + 1 >= words.size() || !IsWholeNumber(words[i + 1]))) {
          arguments.Values.Jobs = ProcessorCount();  // -j alone: one per processor
          break;
        }
        [[fallthrough]];
      default: {
        if (!inline_value) {
          if (in_file && row->Kind == TOptionKind::Jobs) fail(name + " needs a value");
          if (in_file || i + 1 >= words.size()) fail("option " + option + " needs a value");
          value = words[++i];
        }
        std::string problem;
        if (!ParseOptionValue(*row, value, arguments.Values, problem)) fail(problem);
      }
    }
    // Records where the option came from and clears its preset mark. The preset's parts are then
    // marked as set by it, at the same place.
    arguments.Where[row] = where;
    arguments.ByPreset.erase(row);
    for (const auto& [part, part_value] : PresetParts(*row, value)) {
      arguments.Where[part] = where;
      arguments.ByPreset.insert(part);
    }
    // The command line overrides the file, and any option a preset: an option given drops
    // the one it excludes, set there.
    for (const TOptionRow* other : ExcludedWith(*row)) {
      const auto it = arguments.Where.find(other);
      // An excluded option is reset only when it came from the file (a nonempty place while the
      // command line is read) or from a preset. One given on the command line itself is left as it
      // is.
      const bool from_file = !in_file && it != arguments.Where.end() && !it->second.empty();
      if (from_file || arguments.ByPreset.count(other)) {
        ResetOption(*other, arguments.Values);
        arguments.ByPreset.erase(other);
      }
    }
  }
}

void FinishArguments(TArguments& arguments) {
  const TOptionRow* culprit = nullptr;
  const std::string problem = Validate(arguments.Values, &culprit);
  if (!problem.empty()) {
    // The error names the culprit's place, or else the first nonempty place of an option it
    // excludes.
    std::string where = arguments.Where[culprit];
    for (const TOptionRow* other : ExcludedWith(*culprit))
      if (where.empty()) where = arguments.Where[other];
    throw TUsageError(where + problem);
  }
  // Validation runs before this check, so a bad option is reported even when no file is given.
  if (arguments.Files.empty()) throw TUsageError("no FILE given");
}

}  // namespace kestrune
