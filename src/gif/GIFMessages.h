// SPDX-License-Identifier: MIT
// Every fixed text of the GIF codec, in one place: the error and warning messages (English,
// exactly as the user and the tests see them), the progress captions and the format name.
// Code raises and reports these constants only; tests compare against the same constants.
#pragma once

namespace kestrune::gif {

// Reading (stream reader and LZW decoder).
inline constexpr const char* kPrematureEndText = "Premature end of data";
inline constexpr const char* kInvalidSignatureText = "Invalid GIF signature";
inline constexpr const char* kInvalidExtensionIntroducerText = "Invalid extension introducer";
inline constexpr const char* kUnknownExtensionText = "Unknown extension type";
inline constexpr const char* kExtensionLabelMismatchText =
    "Internal error: Extension Instance does not match Extension Label";
inline constexpr const char* kUnsupportedAppBlockSizeText =
    "Unsupported Application Extension block size";
inline constexpr const char* kInvalidDataText = "Invalid GIF data";
inline constexpr const char* kUnknownBlockText = "Unknown GIF block type";
inline constexpr const char* kInvalidTrailerText = "Invalid Image trailer";
inline constexpr const char* kImageExceedsScreenText = "Image exceeds Logical Screen size";
inline constexpr const char* kBitBufferUnderrunText = "Decoder bit buffer under-run";
inline constexpr const char* kCircularTableText = "Circular decoder table entry";

// Object model.
inline constexpr const char* kColorTableOverflowText = "Color table overflow";
inline constexpr const char* kInvalidColorIndexText = "Invalid color index";
inline constexpr const char* kColorTableEmptyText = "Color table is empty";
inline constexpr const char* kImageEmptyText = "Image is empty";
inline constexpr const char* kInvalidPixelCoordinatesText = "Invalid pixel coordinates";
inline constexpr const char* kImageWidthTooSmallText = "Image width too small for contained frames";
inline constexpr const char* kImageHeightTooSmallText =
    "Image height too small for contained frames";

// Writing and encoding.
inline constexpr const char* kUnsupportedVersionText = "Unsupported GIF version";
// Raised with the base class Exception, not GIFException.
inline constexpr const char* kInvalidStreamOperationText = "Invalid stream operation";
inline constexpr const char* kColorNotInTableText = "Color not in color table";

// Bitmap import, rendering and DIB access.
inline constexpr const char* kUnsupportedObjectText = "Object type not supported for operation";
inline constexpr const char* kNoColorTableText = "No global or local color table defined";
inline constexpr const char* kInvalidImageDimensionsText = "Invalid image dimensions";
inline constexpr const char* kImageHasNoDIBText = "Image has no DIB";
inline constexpr const char* kUnsupportedPixelFormatText = "Unsupported PixelFormat";
inline constexpr const char* kDIBAllocationFailedText = "Failed to allocate memory for GIF DIB";
// A palette, colour table or frame holds at most 256 colours: 0 to 8 bits.
inline constexpr const char* kInvalidReductionBitCountText =
    "Reduction bit count out of range (0 to 8)";

// Progress captions.
inline constexpr const char* kLoadingCaption = "Loading...";
inline constexpr const char* kSavingCaption = "Saving...";
inline constexpr const char* kConvertingCaption = "Converting...";
inline constexpr const char* kCopyingCaption = "Copying...";
inline constexpr const char* kRenderingCaption = "Rendering...";

// Every warning the codec reports has the platform's kWarningSeverity (platform/Warnings.h).

}  // namespace kestrune::gif
