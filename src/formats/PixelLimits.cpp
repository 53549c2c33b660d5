/*
 * Turns a failed PixelCountAllowed check into EOutOfMemory for callers about to allocate pixels.
 */
#include "formats/PixelLimits.h"

#include "platform/Exceptions.h"

namespace kestrune {

void CheckPixelCount(int64_t width, int64_t height) {
  if (!PixelCountAllowed(width, height)) throw EOutOfMemory(kOutOfMemoryText);
}

}  // namespace kestrune
