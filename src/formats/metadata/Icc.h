// SPDX-License-Identifier: MIT
// ICC colour profiles: what the job needs to know of one, whatever file carried it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kestrune {

// The colour space an ICC profile describes (bytes 16 to 19 of its header: "RGB ", "GRAY",
// "CMYK", ...), "" when the profile is too short to say.
std::string IccColourSpace(const std::vector<uint8_t>& profile);

}  // namespace kestrune
