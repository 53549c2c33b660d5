// SPDX-License-Identifier: MIT
// A short, stable digest of a text, for names and records that must come out the same in
// every run (not for security): the 64-bit FNV-1a hash in 16 lower-case hex digits.
//
//   TextDigest("DCIM/100APPLE");   // 16 hex digits, the same on every machine
#pragma once

#include <string>
#include <string_view>

namespace kestrune {

std::string TextDigest(std::string_view text);

}  // namespace kestrune
