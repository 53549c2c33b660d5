/*
 * Turns libjpeg's fatal errors into a longjmp back to the caller's jump buffer instead of an exit,
 * silences its messages, and builds EJPEG's text from the library's message code.
 */
#include "formats/JpegErrorManager.h"

#include <string>

namespace kestrune {

namespace {

std::string FormatJpegError(int code) {
  char text[64];
  // snprintf cuts the text to 63 characters plus the terminator.
  std::snprintf(text, sizeof text, kJpegErrorFormat, code);
  return text;
}

[[noreturn]] void JumpBack(j_common_ptr cinfo) {
  auto* errors = reinterpret_cast<TJpegErrorManager*>(cinfo->err);
  std::longjmp(errors->jump, 1);
}

void IgnoreMessage(j_common_ptr, int) {}
void IgnoreOutput(j_common_ptr) {}

}  // namespace

EJPEG::EJPEG(int message_code)
    : Exception(FormatJpegError(message_code)), message_code_(message_code) {}

jpeg_error_mgr* InitJpegErrorManager(TJpegErrorManager& errors) {
  jpeg_error_mgr* manager = jpeg_std_error(&errors.pub);
  manager->error_exit = JumpBack;
  manager->emit_message = IgnoreMessage;
  manager->output_message = IgnoreOutput;
  return manager;
}

}  // namespace kestrune
