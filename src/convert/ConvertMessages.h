// SPDX-License-Identifier: MIT
// Fixed texts of the conversion branches, exactly as the user sees them: the warnings of a
// turned JPEG file, and of a JPEG or PNG file copied although it is shown as portrait. Code
// warns with these constants.
#pragma once

namespace kestrune {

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

// A landscape-stored JPEG or PNG file whose EXIF orientation (5 to 8) shows it as portrait,
// copied because the orientation is not applied.
inline constexpr const char* kPortraitByExifText =
    "shown as portrait by its EXIF orientation; --auto-orient would turn it";

}  // namespace kestrune
