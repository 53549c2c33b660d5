// SPDX-License-Identifier: MIT
#include "convert/FileRoad.h"

#include "convert/OutputNaming.h"

namespace kestrune {

TFileKind FileKindOf(const std::string& extension) {
  const std::string lower = LowerAscii(extension);
  if (lower == ".bmp") return TFileKind::Bmp;
  if (lower == ".jpg") return TFileKind::Jpeg;
  if (lower == ".png") return TFileKind::Png;
  if (lower == ".gif") return TFileKind::Gif;
  return TFileKind::NotHandled;
}

unsigned ModesRead(TFileKind kind) {
  switch (kind) {
    case TFileKind::Jpeg:
      return kReadsJpegQuality | kReadsLossless | kReadsKeepMetadata | kReadsAutoOrient | kReadsFit;
    case TFileKind::Png:
      return kReadsLossless | kReadsAutoOrient | kReadsFit;
    case TFileKind::Gif:
      return kReadsLossless | kReadsFit;
    case TFileKind::Bmp:
      return kReadsFit;
    case TFileKind::NotHandled:
      break;
  }
  return 0;
}

TFileRoad ReadFileNames(const std::string& path, IJobSettings& settings) {
  const TPathParts parts = SplitPath(path);
  TFileRoad road;
  road.InputPath = path;
  road.FileName = parts.FileName;
  road.Kind = FileKindOf(parts.Extension);
  road.Folder = settings.RadioButton1Checked() ? parts.Folder : settings.txtOutputDirText();
  road.OutputName = OutputName(parts, settings.cmbAddPSPIndex());
  road.OutputPath = JoinOutputPath(road.Folder, road.OutputName);
  return road;
}

TFileRoad ReadFileRoad(const std::string& path, IJobSettings& settings) {
  TFileRoad road = ReadFileNames(path, settings);
  road.Clockwise = settings.cmbDirectionIndex() == 0;
  const unsigned modes = ModesRead(road.Kind);
  if (modes & kReadsJpegQuality) road.JpegQuality = settings.JpegQuality();
  if (modes & kReadsLossless) road.Lossless = settings.Lossless();
  if (modes & kReadsKeepMetadata) road.KeepMetadata = settings.KeepMetadata();
  if (modes & kReadsAutoOrient) road.AutoOrient = settings.AutoOrient();
  if (modes & kReadsFit) road.Fit = settings.Fit();
  return road;
}

}  // namespace kestrune
