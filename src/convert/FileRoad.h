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
// kind only, JpegQuality (".jpg" only, by default cmbJpegCompLevelIndex) and the options
// (Options), of which the road keeps those the kind reads (the table of Options.h says
// which). An option a kind does not read keeps its default.
#pragma once

#include <string>

#include "convert/JobInterfaces.h"

namespace kestrune {

// The kinds the job handles, by the lower-cased extension (".bmp", ".jpg", ".png", ".gif");
// with --other-formats also HEIF, WebP and TIFF files, and JPEG files named otherwise
// (OtherFormats.h).
enum class TFileKind { NotHandled, Bmp, Jpeg, Png, Gif, Heif, Webp, Tiff };

TFileKind FileKindOf(const std::string& extension);

struct TFileRoad {
  // The input and its output's names.
  std::string InputPath;
  std::string FileName;  // the input's file name, for the log line
  TFileKind Kind = TFileKind::NotHandled;
  std::string Folder;      // the output's folder; empty when it names none
  std::string OutputName;  // "IMG_PSP.JPG"
  std::string OutputPath;  // Folder, "/", OutputName
  int NameIndex = 1;       // cmbAddPSPIndex: 0 "PSP_" in front, otherwise "_PSP" before it
  // How a handled file is converted.
  bool Clockwise = true;
  int JpegQuality = 100;  // 0-100, for turned JPEG files
  // The options its kind reads (Options.h: a lossless turn, kept metadata, the EXIF
  // orientation applied, the fit box, ...); the others keep their defaults. A fit or --srgb
  // excludes a lossless turn: a road never has both, the other option wins.
  TOptionValues Options;
};

// The readers (TOptionReader, Options.h) a kind stands for: kReadByJpeg for TFileKind::Jpeg.
unsigned ReaderOf(TFileKind kind);

// The names alone: RadioButton1Checked, txtOutputDirText when it is false, cmbAddPSPIndex.
TFileRoad ReadFileNames(const std::string& path, IJobSettings& settings);
// The whole road: the names, then cmbDirectionIndex, then JpegQuality (".jpg") and the options
// the kind reads. A file of an extension only --other-formats reads (OtherFormats.h) has its
// options read first, and is of its kind, with its output named for it, when that is on;
// the kinds written as JPEG read JpegQuality too.
TFileRoad ReadFileRoad(const std::string& path, IJobSettings& settings);

}  // namespace kestrune
