// SPDX-License-Identifier: MIT
#include "platform/Exceptions.h"

#include <cstring>

#include "platform/EscapedText.h"

namespace kestrune {

namespace {

// The reason sits between the quoted path and the tail, so the parts follow the layout the header
// shows for EFOpenError and EFCreateError.
std::string FileLayerText(const std::string& path, const std::string& reason, const char* tail) {
  return std::string(kFileTextStart) + path + "\". " + reason + tail;
}

}  // namespace

// The path goes in unescaped; DisplayErrorText escapes its control characters only when the
// message is shown.
EWriteError::EWriteError(const std::string& path, int error_number)
    : EStreamError(std::string(kWriteErrorText) + ". " + path + ": " +
                   std::strerror(error_number)) {}

EFOpenError::EFOpenError(const std::string& path, int error_number)
    : EStreamError(FileLayerText(path, std::strerror(error_number), kCannotOpenTail)) {}

EFOpenError::EFOpenError(const std::string& path, const std::string& reason)
    : EStreamError(FileLayerText(path, reason, kCannotOpenTail)) {}

EFCreateError::EFCreateError(const std::string& path, int error_number)
    : EStreamError(FileLayerText(path, std::strerror(error_number), kCannotCreateTail)) {}

std::string DisplayErrorText(const std::string& message) {
  std::string text = EscapeControls(message);
  // The test reads the raw message's last byte, not the escaped text. A message ending in '.',
  // ')', a space or a newline gets no period, while one ending in a letter or in a UTF-8 byte of
  // 0x80 or more gets one.
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') text += ".";
  return text;
}

}  // namespace kestrune
