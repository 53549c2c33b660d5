// SPDX-License-Identifier: MIT
#include "platform/Exceptions.h"

#include <cstring>

#include "platform/EscapedText.h"

namespace kestrune {

namespace {

std::string FileLayerText(const std::string& path, int error_number, const char* tail) {
  return std::string(kFileTextStart) + path + "\". " + std::strerror(error_number) + tail;
}

}  // namespace

EFOpenError::EFOpenError(const std::string& path, int error_number)
    : EStreamError(FileLayerText(path, error_number, kCannotOpenTail)) {}

EFCreateError::EFCreateError(const std::string& path, int error_number)
    : EStreamError(FileLayerText(path, error_number, kCannotCreateTail)) {}

std::string DisplayErrorText(const std::string& message) {
  std::string text = EscapeControls(message);
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') text += ".";
  return text;
}

}  // namespace kestrune
