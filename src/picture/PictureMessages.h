// SPDX-License-Identifier: MIT
// Fixed texts of the picture layer, exactly as the user sees them. Code raises with these
// constants.
#pragma once

namespace kestrune {

// A turn given a bitmap that is not in the plain 32-bit form.
inline constexpr const char* kTurnNeeds32BitText = "回転できるのは 32 ビットのビットマップだけです";

// A shrink asked for a size larger than its source or empty, or given rows of another shape.
inline constexpr const char* kResampleSizeText = "縮小後の大きさが不正です";
inline constexpr const char* kResampleBandText = "縮小する行の形が不正です";

}  // namespace kestrune
