// SPDX-License-Identifier: MIT
// Glue between libpng's C error handling and Kestrune's exceptions.
//
// libpng reports a fatal error by calling our error callback, which must not return; a C++
// exception must not unwind through libpng's C frames either. So the callback keeps the
// message and longjmps back to CallGuarded, which answers false; the adapter then throws.
//
//   TPngErrorState errors;
//   png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &errors,
//                                            OnPngError, OnPngWarning);
//   if (!CallGuarded(png, &ReadSomething, &context)) throw EPNG(errors.Message);
//
// A guarded step runs between setjmp and a possible longjmp: it must hold no object with a
// destructor and must not throw.
#pragma once

#include <cstdint>

#include <png.h>

namespace kestrune {

struct TPngErrorState {
  char Message[256] = "";
};

// Error callback: copies the message into the TPngErrorState given as libpng's error
// pointer and longjmps to the innermost CallGuarded.
[[noreturn]] void OnPngError(png_structp png, png_const_charp message);
// Warning callback: warnings (a damaged ancillary chunk, say) are not the user's concern.
void OnPngWarning(png_structp png, png_const_charp message);

// Runs step(context) with libpng's jump buffer set; false when libpng raised an error.
bool CallGuarded(png_structp png, void (*step)(void*), void* context);

// The largest width and height read or written, the same for both so that every picture
// the reader takes can be written turned. libpng spends a fixed ~150 ns on every row,
// however narrow, so it is the number of rows, not only the pixel cap (PixelLimits.h), that
// bounds the time of a read: 2^24 rows take a few seconds, the 2^27 one-pixel rows the cap
// would allow took over twenty.
inline constexpr uint32_t kPngMaxSide = uint32_t{1} << 24;

// Sets kPngMaxSide as libpng's limit (instead of its default of a million rows or columns),
// for a read or a write structure.
void SetPngSizeLimits(png_structp png);

}  // namespace kestrune
