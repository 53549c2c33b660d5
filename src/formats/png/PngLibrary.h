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

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <png.h>

namespace kestrune {

// Distinct warning texts kept for one file; a damaged file may warn at every chunk.
inline constexpr size_t kPngMaxWarnings = 16;

struct TPngErrorState {
  char Message[256] = "";
  // libpng's warnings (a damaged ancillary chunk, say: the reading goes on), each text once,
  // in the order they came, at most kPngMaxWarnings; the adapter hands them on once outside
  // libpng.
  std::vector<std::string> Warnings;
};

// Error callback: copies the message into the TPngErrorState given as libpng's error
// pointer and longjmps to the innermost CallGuarded.
[[noreturn]] void OnPngError(png_structp png, png_const_charp message);
// Warning callback: adds the text to the TPngErrorState's Warnings unless it is there
// already (or the list is full, or there is no memory for it).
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
