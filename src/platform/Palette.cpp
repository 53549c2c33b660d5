// SPDX-License-Identifier: MIT
#include "platform/Palette.h"

#include <algorithm>

namespace kestrune {

int TPalette::GetPaletteEntries(int start, int count, TPaletteEntry* out) const {
  if (start < 0 || count <= 0 || start >= Count()) return 0;
  // The count is clipped to the entries left: start 250 and count 10 of 256 entries copies 6.
  int n = std::min(count, Count() - start);
  std::copy_n(entries_.begin() + start, n, out);
  return n;
}

}  // namespace kestrune
