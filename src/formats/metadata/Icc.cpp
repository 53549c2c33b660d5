// SPDX-License-Identifier: MIT
#include "formats/metadata/Icc.h"

namespace kestrune {

std::string IccColourSpace(const std::vector<uint8_t>& profile) {
  // The four raw bytes are returned as they stand, trailing space included, with no check that
  // they are text.
  if (profile.size() < 20) return "";
  return std::string(profile.begin() + 16, profile.begin() + 20);
}

}  // namespace kestrune
