// SPDX-License-Identifier: MIT
#include "formats/png/PngLibrary.h"

#include <algorithm>
#include <csetjmp>
#include <cstring>

namespace kestrune {

// The message is kept before the jump because OnPngError never returns; whatever follows in
// libpng's frames after it is not run.
void OnPngError(png_structp png, png_const_charp message) {
  auto* state = static_cast<TPngErrorState*>(png_get_error_ptr(png));
  if (state) {
    // strncpy leaves the text unterminated when the message fills the buffer, so the last byte is
    // set by hand; a null message is kept as an empty text.
    std::strncpy(state->Message, message ? message : "", sizeof state->Message - 1);
    state->Message[sizeof state->Message - 1] = '\0';
  }
  // The nonzero value makes setjmp in CallGuarded return again, now nonzero, so that call answers
  // false.
  png_longjmp(png, 1);
}

void OnPngWarning(png_structp png, png_const_charp message) {
  auto* state = static_cast<TPngErrorState*>(png_get_error_ptr(png));
  // A repeated text is dropped, so the list stays short and in first-seen order.
  if (!state || !message || state->Warnings.size() >= kPngMaxWarnings) return;
  // Nothing may throw through libpng's frames: a text there is no memory for is lost.
  try {
    const std::string text(message);
    if (std::find(state->Warnings.begin(), state->Warnings.end(), text) == state->Warnings.end())
      state->Warnings.push_back(text);
  } catch (...) {
  }
}

void SetPngSizeLimits(png_structp png) {
  png_set_user_limits(png, kPngMaxSide, kPngMaxSide);
}

bool CallGuarded(png_structp png, void (*step)(void*), void* context) {
  // setjmp answers 0 when it is first called, so the step runs; it answers nonzero only after a
  // longjmp from OnPngError.
  if (setjmp(png_jmpbuf(png))) return false;
  step(context);
  return true;
}

}  // namespace kestrune
