// SPDX-License-Identifier: MIT
// A file's road through the job, decided once before the file is read: its names, the kind
// of picture its extension says it is, and how a handled file is converted. The job reads the
// settings into it, in one order, and the branches take it instead of the settings.
//
//   TFileRoad road = ReadFileRoad("/pics/IMG.JPG", settings);
//   road.Kind;          // TFileKind::Jpeg
//   road.OutputPath;    // "/pics/IMG_PSP.JPG"
//   road.JpegQuality;   // 100
//
// The settings are read in this order: RadioButton1Checked; txtOutputDirText only when
// RadioButton1Checked is false; cmbAddPSPIndex; cmbDirectionIndex; then, for a handled
// kind only, the modes that kind uses (ModesRead gives them): ".jpg" JpegQuality (by default
// cmbJpegCompLevelIndex), Lossless, KeepMetadata, AutoOrient; ".png" Lossless, AutoOrient;
// ".gif" Lossless; ".bmp" none; then Fit for every handled kind. A mode a kind does not read
// keeps its default.
#pragma once

#include <string>

#include "convert/JobInterfaces.h"

namespace kestrune {

// The kinds the job handles, by the lower-cased extension (".bmp", ".jpg", ".png", ".gif").
enum class TFileKind { NotHandled, Bmp, Jpeg, Png, Gif };

TFileKind FileKindOf(const std::string& extension);

struct TFileRoad {
  // The input and its output's names.
  std::string InputPath;
  std::string FileName;  // the input's file name, for the log line
  TFileKind Kind = TFileKind::NotHandled;
  std::string Folder;      // the output's folder; empty when it names none
  std::string OutputName;  // "IMG_PSP.JPG"
  std::string OutputPath;  // Folder, "/", OutputName
  // How a handled file is converted.
  bool Clockwise = true;
  int JpegQuality = 100;  // 0-100, for turned JPEG files
  // Turn without re-encoding where the format allows it (JPEG in the DCT domain, every GIF
  // frame index for index, palette PNGs kept as palettes).
  bool Lossless = false;
  bool KeepMetadata = false;  // carry EXIF, XMP and comments into turned JPEG files
  // Apply the EXIF orientation first, so that the portrait test and the turn see the
  // picture as it is displayed.
  bool AutoOrient = false;
  // Shrink the turned picture, or a landscape one larger than the box, to fit within it.
  TFitBox Fit;
};

// The modes a kind reads from the settings, in the order they are read.
enum TModeRead : unsigned {
  kReadsJpegQuality = 1u << 0,
  kReadsLossless = 1u << 1,
  kReadsKeepMetadata = 1u << 2,
  kReadsAutoOrient = 1u << 3,
  kReadsFit = 1u << 4,
};
unsigned ModesRead(TFileKind kind);

// The names alone: RadioButton1Checked, txtOutputDirText when it is false, cmbAddPSPIndex.
TFileRoad ReadFileNames(const std::string& path, IJobSettings& settings);
// The whole road: the names, then cmbDirectionIndex, then the kind's modes.
TFileRoad ReadFileRoad(const std::string& path, IJobSettings& settings);

}  // namespace kestrune
