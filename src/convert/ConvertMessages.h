// SPDX-License-Identifier: MIT
// Fixed texts of the conversion branches, exactly as the user sees them: the error of a turn
// given a bitmap it cannot take, and the warnings of a turned JPEG file. Code raises and warns
// with these constants.
#pragma once

namespace kestrune {

// A turn given a bitmap that is not in the plain 32-bit form.
inline constexpr const char* kTurnNeeds32BitText = "回転できるのは 32 ビットのビットマップだけです";

// An ICC profile whose chunks do not join into one profile.
inline constexpr const char* kIccDamagedText = "the ICC profile is damaged and not kept";
// A profile of other colours than the re-encoded RGB picture: kIccOtherColoursStart, the
// profile's four-character colour space ("GRAY", "CMYK"), then kIccOtherColoursTail.
inline constexpr const char* kIccOtherColoursStart = "the ICC profile is not kept: it describes ";
inline constexpr const char* kIccOtherColoursTail = " colours, the turned picture is RGB";
// A lossless turn that could not be made: kNotLosslessStart, the reason, kReencodedStart,
// then the quality it was re-encoded at.
inline constexpr const char* kNotLosslessStart = "not turned losslessly: ";
inline constexpr const char* kReencodedStart = "; re-encoded at quality ";

}  // namespace kestrune
