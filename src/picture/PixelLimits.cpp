// SPDX-License-Identifier: MIT
#include "picture/PixelLimits.h"

#include <cstdint>
#include <limits>

#include "platform/Exceptions.h"
#include "platform/PlatformMessages.h"

namespace kestrune {

uint64_t SaturatingProduct(uint64_t a, uint64_t b) {
  uint64_t product = 0;
  // When the product overflows it saturates to the maximum, so any comparison against a cap then
  // fails instead of passing on a wrapped small value.
  return __builtin_mul_overflow(a, b, &product) ? std::numeric_limits<uint64_t>::max() : product;
}

bool PixelCountAllowed(int64_t width, int64_t height) {
  if (width < 0 || height < 0) return false;
  return SaturatingProduct(static_cast<uint64_t>(width), static_cast<uint64_t>(height)) <=
         static_cast<uint64_t>(kMaxBitmapPixels);
}

void CheckPixelCount(int64_t width, int64_t height) {
  if (!PixelCountAllowed(width, height)) RaiseOutOfMemory();
}

bool DataCanHold(uint64_t units, uint64_t data_bytes, uint64_t units_per_byte,
                 uint64_t slack_units) {
  // A count within the slack passes whatever the data; otherwise only the excess needs data. For
  // example, 1,500,000 units with a slack of 1,048,576 need data covering 451,424.
  if (units <= slack_units) return true;
  return units - slack_units <= SaturatingProduct(data_bytes, units_per_byte);
}

bool TDataAllowance::Take(uint64_t units, uint64_t data_bytes, uint64_t units_per_byte) {
  const uint64_t covered = SaturatingProduct(data_bytes, units_per_byte);
  if (units <= covered) return true;
  // The excess is compared with left_ before anything is subtracted, so a refused call leaves the
  // allowance unchanged.
  if (units - covered > left_) return false;
  left_ -= units - covered;
  return true;
}

bool WorkingMemoryAllowed(uint64_t bytes, int64_t width, int64_t height) {
  if (width < 0 || height < 0) return false;
  // 1.5 x 4 bytes a pixel.
  const uint64_t allowed = SaturatingProduct(SaturatingProduct(static_cast<uint64_t>(width), 6),
                                             static_cast<uint64_t>(height));
  // For example, a 1000 x 1000 picture allows 6,000,000 bytes beyond kSlackWorkingBytes.
  return bytes <= kSlackWorkingBytes || bytes - kSlackWorkingBytes <= allowed;
}

void RaiseOutOfMemory() {
  throw EOutOfMemory(kOutOfMemoryText);
}

void TFramesMemory::Take(uint64_t bytes) {
  // Testing bytes against cap_ first keeps cap_ - bytes from wrapping, and used_ + bytes is never
  // formed before it is known to fit.
  if (bytes > cap_ || used_ > cap_ - bytes) RaiseOutOfMemory();
  used_ += bytes;
}

}  // namespace kestrune
