// SPDX-License-Identifier: MIT
// Writing BMP files. A 32-bit picture is written in the one exact form the job produces:
// a 14-byte file header and a 40-byte info header (54 bytes), no colour table, no masks,
// rows from the bottom up, fourth bytes as the bitmap holds them. Other depths get the same
// headers followed by their colour table.
#pragma once

#include <string>

#include "picture/Bitmap.h"
#include "platform/Streams.h"

namespace kestrune {

void WriteBmp(const TBitmap& bitmap, TStream& stream);
// The file at `path`, replaced only once the whole new file is written. Raises EFCreateError,
// EWriteError.
void SaveBmpFile(const TBitmap& bitmap, const std::string& path);

}  // namespace kestrune
