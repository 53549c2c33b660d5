// SPDX-License-Identifier: MIT
#include "formats/jpeg/JpegErrorManager.h"

#include <string>

namespace kestrune {

namespace {

std::string FormatJpegError(int code) {
  char text[64];
  std::snprintf(text, sizeof text, kJpegErrorFormat, code);
  return text;
}

[[noreturn]] void JumpBack(j_common_ptr cinfo) {
  auto* errors = reinterpret_cast<TJpegErrorManager*>(cinfo->err);
  std::longjmp(errors->jump, 1);
}

// Level -1 is a warning; higher levels are trace messages, which are dropped. Each message
// code is kept once: a damaged file may raise the same warning at every marker.
void KeepWarning(j_common_ptr cinfo, int level) {
  if (level >= 0) return;
  auto* errors = reinterpret_cast<TJpegErrorManager*>(cinfo->err);
  ++errors->pub.num_warnings;
  const int code = errors->pub.msg_code;
  for (int seen : errors->warned_codes)
    if (seen == code) return;
  char text[JMSG_LENGTH_MAX];
  errors->pub.format_message(cinfo, text);
  try {
    errors->warned_codes.push_back(code);
    errors->warnings.emplace_back(text);
  } catch (...) {
    // No memory for the text: the warning is lost, the decoding goes on.
  }
}

void IgnoreOutput(j_common_ptr) {}

}  // namespace

EJPEG::EJPEG(int message_code)
    : Exception(FormatJpegError(message_code)), message_code_(message_code) {}

jpeg_error_mgr* InitJpegErrorManager(TJpegErrorManager& errors) {
  jpeg_error_mgr* manager = jpeg_std_error(&errors.pub);
  manager->error_exit = JumpBack;
  manager->emit_message = KeepWarning;
  manager->output_message = IgnoreOutput;
  return manager;
}

}  // namespace kestrune
