// SPDX-License-Identifier: MIT
// The exception classes of Kestrune. Every error leaves the code that found it as one of
// these, carrying the message the user sees; only the window and kestrune-cli catch them.
//
//   Exception                  base of all; Message() is the user-visible text
//     EStreamError             stream and file-layer failures
//       EReadError             "ストリームからの読み込みエラー" (a checked read came up short)
//       EWriteError            "ストリームへの書き込みエラー" (a checked write came up short),
//                              for a file followed by ". <path>: <strerror>"
//       EFOpenError            ファイル "<path>". <strerror> は開けません
//       EFCreateError          ファイル "<path>". <strerror> を作成できません
//     EInvalidGraphic          "ビットマップイメージが不正です" and other unreadable pictures
//     EInvalidGraphicOperation an operation a picture cannot do (row index out of range, ...)
//     EConvertError            a picture cannot take content of that kind
//     EOutOfMemory             a buffer could not be had
//     EAbort                   a silent stop (swallowed where the code says so)
//     EOSError                 a system error code turned into its text
#pragma once

#include <stdexcept>
#include <string>

#include "platform/PlatformMessages.h"

namespace kestrune {

class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : message_(std::move(message)) {}
  const std::string& Message() const noexcept { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

#define KESTRUNE_EXCEPTION(Name, Base)                               \
  class Name : public Base {                                         \
   public:                                                           \
    explicit Name(std::string message) : Base(std::move(message)) {} \
  }

KESTRUNE_EXCEPTION(EStreamError, Exception);
KESTRUNE_EXCEPTION(EInvalidGraphic, Exception);
KESTRUNE_EXCEPTION(EInvalidGraphicOperation, Exception);
KESTRUNE_EXCEPTION(EConvertError, Exception);
KESTRUNE_EXCEPTION(EOutOfMemory, Exception);
KESTRUNE_EXCEPTION(EAbort, Exception);
KESTRUNE_EXCEPTION(EOSError, Exception);

#undef KESTRUNE_EXCEPTION

class EReadError : public EStreamError {
 public:
  EReadError() : EStreamError(kReadErrorText) {}
};

class EWriteError : public EStreamError {
 public:
  EWriteError() : EStreamError(kWriteErrorText) {}
  // 'ストリームへの書き込みエラー. <path>: <system text>': a file the system refused to write.
  EWriteError(const std::string& path, int error_number);
};

// 'ファイル "<path>". <system text> は開けません': an input that cannot be opened.
class EFOpenError : public EStreamError {
 public:
  EFOpenError(const std::string& path, int error_number);
  // The same with a reason of its own in place of the system's text.
  EFOpenError(const std::string& path, const std::string& reason);
};

// 'ファイル "<path>". <system text> を作成できません': an output that cannot be created.
class EFCreateError : public EStreamError {
 public:
  EFCreateError(const std::string& path, int error_number);
};

// The text shown to the user for an error: the message with its control characters escaped
// (EscapedText.h), and "." appended when the message is not empty and its last byte sorts
// after "." (as the window's error box and kestrune-cli both show it).
std::string DisplayErrorText(const std::string& message);

}  // namespace kestrune
