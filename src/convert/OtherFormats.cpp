// SPDX-License-Identifier: MIT
#include "convert/OtherFormats.h"

namespace kestrune {

// The extension is lower-cased first, so ".HEIC" and ".heic" both give Heif. ".jpg" is absent
// because it is handled without --other-formats.
TFileKind OtherFormatKind(const std::string& extension) {
  const std::string lower = LowerAscii(extension);
  if (lower == ".jpeg" || lower == ".jpe" || lower == ".jfif") return TFileKind::Jpeg;
  if (lower == ".heic" || lower == ".heif" || lower == ".hif" || lower == ".avif")
    return TFileKind::Heif;
  if (lower == ".webp") return TFileKind::Webp;
  if (lower == ".tif" || lower == ".tiff") return TFileKind::Tiff;
  return TFileKind::NotHandled;
}

bool ConvertsToOtherFormat(TFileKind kind) {
  return kind == TFileKind::Heif || kind == TFileKind::Webp || kind == TFileKind::Tiff;
}

std::string OtherFormatOutputName(const TPathParts& parts, int add_psp_index,
                                  const std::string& extension) {
  // The stem drops the split extension at whatever length it has, unlike OutputName's fixed four
  // bytes. For example, "IMG_0150.HEIC" with index 1 and ".jpg" gives "IMG_0150_PSP.jpg".
  const std::string stem = parts.FileName.substr(0, parts.FileName.size() - parts.Extension.size());
  return add_psp_index == 0 ? "PSP_" + stem + extension : stem + "_PSP" + extension;
}

const char* OptionReading(const std::string& extension) {
  // Any recognised kind, the JPEG spellings included, names the same option.
  return OtherFormatKind(extension) != TFileKind::NotHandled ? "other-formats" : nullptr;
}

void SetOutputExtension(TFileRoad& road, const std::string& extension) {
  // The name is rebuilt from the input path, so the road's NameIndex still chooses prefix or
  // suffix.
  road.OutputName = OtherFormatOutputName(SplitPath(road.InputPath), road.NameIndex, extension);
  road.OutputPath = JoinOutputPath(road.Folder, road.OutputName);
}

}  // namespace kestrune
