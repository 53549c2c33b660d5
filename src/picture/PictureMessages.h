// SPDX-License-Identifier: MIT
// Fixed texts of the picture layer, exactly as the user sees them. Code raises with these
// constants.
#pragma once

namespace kestrune {

// A turn given a bitmap that is not in the plain 32-bit form.
inline constexpr const char* kTurnNeeds32BitText = "回転できるのは 32 ビットのビットマップだけです";

}  // namespace kestrune
