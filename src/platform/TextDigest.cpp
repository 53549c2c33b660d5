// SPDX-License-Identifier: MIT
#include "platform/TextDigest.h"

#include <cstdint>

namespace kestrune {

std::string TextDigest(std::string_view text) {
  uint64_t hash = 0xcbf29ce484222325u;
  // This is FNV-1a: each byte is XORed into the hash, which is then multiplied by the 64-bit FNV
  // prime.
  for (const unsigned char c : text) hash = (hash ^ c) * 0x100000001b3u;
  static const char kHex[] = "0123456789abcdef";
  std::string digits(16, '0');
  // Fills from the right, four bits per digit, so the most significant nibble leads and leading
  // zeros are kept.
  for (int i = 15; i >= 0; --i, hash >>= 4) digits[i] = kHex[hash & 15];
  return digits;
}

}  // namespace kestrune
