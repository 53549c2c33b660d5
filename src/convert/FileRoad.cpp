// SPDX-License-Identifier: MIT
#include "convert/FileRoad.h"

#include "convert/Options.h"
#include "convert/OtherFormats.h"
#include "convert/OutputNaming.h"

namespace kestrune {

// Compares the lower-cased extension with the four base kinds: ".JPG" gives Jpeg, ".jpeg" gives
// NotHandled here, which leaves it to ReadOtherFormat.
TFileKind FileKindOf(const std::string& extension) {
  const std::string lower = LowerAscii(extension);
  if (lower == ".bmp") return TFileKind::Bmp;
  if (lower == ".jpg") return TFileKind::Jpeg;
  if (lower == ".png") return TFileKind::Png;
  if (lower == ".gif") return TFileKind::Gif;
  return TFileKind::NotHandled;
}

// Gives the bit matched against each option row's Readers; 0, for NotHandled, means the kind reads
// no options.
unsigned ReaderOf(TFileKind kind) {
  switch (kind) {
    case TFileKind::Bmp:
      return kReadByBmp;
    case TFileKind::Jpeg:
      return kReadByJpeg;
    case TFileKind::Png:
      return kReadByPng;
    case TFileKind::Gif:
      return kReadByGif;
    case TFileKind::Heif:
    case TFileKind::Webp:
    case TFileKind::Tiff:
      return kReadByOtherFormats;
    case TFileKind::NotHandled:
      break;
  }
  return 0;
}

namespace {

// A file only --other-formats reads: its kind and output name when the option is on.
void ReadOtherFormat(TFileRoad& road, IJobSettings& settings) {
  // Only an extension the base kinds do not cover is looked up.
  if (road.Kind != TFileKind::NotHandled) return;
  const std::string extension = SplitPath(road.InputPath).Extension;
  const TFileKind kind = OtherFormatKind(extension);
  if (kind == TFileKind::NotHandled || !settings.Options().OtherFormats) return;
  road.Kind = kind;
  // Kinds written anew are named ".jpg"; any other kind keeps the input's extension.
  SetOutputExtension(road, ConvertsToOtherFormat(kind) ? ".jpg" : extension);
}

}  // namespace

TFileRoad ReadFileNames(const std::string& path, IJobSettings& settings) {
  const TPathParts parts = SplitPath(path);
  TFileRoad road;
  road.InputPath = path;
  road.FileName = parts.FileName;
  road.Kind = FileKindOf(parts.Extension);
  // The conditional reads txtOutputDirText only when RadioButton1Checked is false, keeping the
  // documented order of reads.
  road.Folder = settings.RadioButton1Checked() ? parts.Folder : settings.txtOutputDirText();
  road.NameIndex = settings.cmbAddPSPIndex();
  road.OutputName = OutputName(parts, road.NameIndex);
  road.OutputPath = JoinOutputPath(road.Folder, road.OutputName);
  return road;
}

TFileRoad ReadFileRoad(const std::string& path, IJobSettings& settings) {
  TFileRoad road = ReadFileNames(path, settings);
  // Index 0 is clockwise; any other index turns the other way.
  road.Clockwise = settings.cmbDirectionIndex() == 0;
  ReadOtherFormat(road, settings);
  const unsigned reader = ReaderOf(road.Kind);
  // Unhandled files stop here, before JpegQuality and the options are read, so those keep their
  // defaults.
  if (reader == 0) return road;
  if (road.Kind == TFileKind::Jpeg || ConvertsToOtherFormat(road.Kind))
    road.JpegQuality = settings.JpegQuality();
  const TOptionValues options = settings.Options();
  // A row whose Readers include this kind copies its member from the settings; a monostate row
  // names no member and copies nothing.
  for (const TOptionRow& row : Options()) {
    if (!(row.Readers & reader)) continue;
    std::visit(
        [&](auto member) {
          if constexpr (!std::is_same_v<decltype(member), std::monostate>)
            road.Options.*member = options.*member;
        },
        row.Field);
  }
  // Options that exclude each other: only a front end that skipped Validate gives both.
  for (const TOptionRow& row : Options())
    for (const char* name : row.Excludes)
      if (const TOptionRow* excluded = FindOption(name);
          excluded && OptionSet(row, road.Options) && OptionSet(*excluded, road.Options))
        ResetOption(row, road.Options);
  // A row set together with an option it excludes has been reset by now, so the excluded option
  // wins.
  return road;
}

}  // namespace kestrune
