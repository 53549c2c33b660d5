// SPDX-License-Identifier: MIT
// Error handling between libjpeg and Kestrune.
//
// libjpeg reports a fatal error by calling the error manager's error_exit routine, which must
// not return. Ours long-jumps back to the adapter call that entered the library; that call
// then throws EJPEG "JPEG エラー #<code>" with the library's message code. No C++ exception
// ever unwinds through libjpeg's C frames. Warnings do not stop the library, so data that
// ends early or is slightly damaged still decodes to what the library can make of it; their
// texts (the library's own, each message code once) are kept in `warnings` for the adapter
// to hand on once the library call has returned. Trace messages are dropped.
//
//   TJpegErrorManager errors;
//   cinfo.err = InitJpegErrorManager(errors);
//   JpegGuarded(errors, [&] { jpeg_read_header(&cinfo, TRUE); });   // EJPEG on failure
//
// The caller owns the library object and destroys it when the exception passes (RAII), so
// the library's working state is released on every error.
#pragma once

#include <csetjmp>
#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <string>
#include <vector>

#include <jpeglib.h>

#include "platform/Exceptions.h"

namespace kestrune {

class EJPEG : public Exception {
 public:
  explicit EJPEG(int message_code);
  int MessageCode() const noexcept { return message_code_; }

 private:
  int message_code_;
};

// printf form of the EJPEG message.
inline constexpr const char* kJpegErrorFormat = "JPEG エラー #%d";

struct TJpegErrorManager {
  jpeg_error_mgr pub;  // first member: libjpeg sees a plain jpeg_error_mgr
  std::jmp_buf jump;
  std::vector<std::string> warnings;  // not yet handed on
  std::vector<int> warned_codes;      // every code warned about so far
};

// Fills the manager with the library's defaults, then replaces the fatal, warning and
// message routines. Returns the pointer to store in cinfo.err.
jpeg_error_mgr* InitJpegErrorManager(TJpegErrorManager& errors);

// Runs `body`, which calls into libjpeg. A fatal library error inside it lands here and is
// thrown as EJPEG. `body` must hold no objects with destructors: the long jump skips them.
template <class Body>
void JpegGuarded(TJpegErrorManager& errors, Body&& body) {
  if (setjmp(errors.jump) != 0) throw EJPEG(errors.pub.msg_code);
  body();
}

}  // namespace kestrune
