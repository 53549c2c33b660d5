// SPDX-License-Identifier: MIT
// The metadata of a JPEG file that a turned copy can carry: gathered while the file's header
// is read, and written again as marker segments of the new file.
//
//   TJpegMetadata metadata;
//   metadata.kinds = kJpegIcc | kJpegExif;          // what to keep
//   TJpegDecompressor decoder(stream, &metadata);   // fills it while reading the header
//   std::vector<uint8_t> profile = metadata.IccProfile();
//
// Kept, as asked by `kinds`:
//   - the ICC profile: the APP2 "ICC_PROFILE" chunks, joined in their sequence order;
//   - EXIF: the TIFF data of the first APP1 "Exif" segment (see Exif.h);
//   - XMP: the APP1 segments of the XMP packet and of extended XMP, as stored;
//   - comments: the COM segments, as stored.
// Only what comes before the first scan is gathered. Everything kept together stays within
// kJpegMetadataBudget bytes, each segment counted with its bookkeeping (see
// kJpegSegmentBookkeeping); what lies beyond is dropped (over_budget tells). Other APP1
// and APP2 segments (multi-picture indexes, say, whose offsets a new file would make wrong)
// are skipped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <string>
#include <vector>

#include <jpeglib.h>

#include "platform/Streams.h"

namespace kestrune {

// What TJpegMetadata keeps.
enum TJpegMetadataKind : unsigned {
  kJpegIcc = 1,
  kJpegExif = 2,
  kJpegXmpAndComments = 4,
};

// A marker segment: its marker code (0xE1 for APP1, 0xFE for COM, ...) and what follows
// its length field.
struct TJpegSegment {
  uint8_t marker = 0;
  std::vector<uint8_t> body;
  friend bool operator==(const TJpegSegment&, const TJpegSegment&) = default;
};

// The most a segment's body can hold: 65535 bytes less the length field.
inline constexpr size_t kJpegMaxSegmentBody = 65533;

// What all kept segments may hold together: far more than any real file's metadata (an ICC
// profile is at most 255 segments, 16 MiB), and a bound for any other.
inline constexpr size_t kJpegMetadataBudget = size_t{32} << 20;

// What a kept segment costs beyond its body: its slots in the list it is gathered into
// (up to twice its size as the list grows, and the old slots while they are moved) and in
// the output's list of segments, and the heap's own header and rounding of its body. A
// file of a million one-byte comments costs this, not one megabyte.
inline constexpr size_t kJpegSegmentBookkeeping = 3 * sizeof(TJpegSegment) + 32;

struct TJpegMetadata {
  unsigned kinds = 0;                    // TJpegMetadataKind flags
  std::vector<TJpegSegment> icc_chunks;  // APP2 "ICC_PROFILE" segments, in file order
  std::vector<uint8_t> exif;             // TIFF data of the first EXIF segment
  std::vector<TJpegSegment> xmp;         // APP1 XMP segments, in file order
  std::vector<TJpegSegment> comments;    // COM segments, in file order
  size_t kept_bytes = 0;                 // bodies and their bookkeeping, counted against the budget
  bool over_budget = false;              // something was dropped past the budget
  std::vector<uint8_t> scratch;          // the segment being read

  // The ICC profile, its chunks joined in sequence order; empty when there is none or when
  // the chunks do not make one profile (a sequence number missing, repeated or out of range).
  std::vector<uint8_t> IccProfile() const;
};

// Installs the marker readers that fill `metadata` on a decompressor whose header has not
// been read yet, for the markers its kinds may be in (APP1, APP2, COM); the library skips
// the others as before. `metadata` must outlive the header read.
void GatherJpegMetadata(jpeg_decompress_struct& cinfo, TJpegMetadata& metadata);

// The APP2 segments that hold `profile`, in chunks of at most 65519 bytes.
std::vector<TJpegSegment> IccSegments(const std::vector<uint8_t>& profile);

// The APP1 segment of EXIF TIFF data.
TJpegSegment ExifSegment(const std::vector<uint8_t>& tiff);

// Sets the XMP packet's tiff:Orientation to 1 in place (ResetXmpPacketOrientation, Xmp.h),
// when `xmp` is the segment of an XMP packet. Extended XMP is left alone (its digest covers
// its bytes).
void ResetXmpOrientation(TJpegSegment& xmp);

// Writes the JPEG file `jpeg` with `segments` put in after its start marker and its JFIF
// segment (when it starts with one). A segment whose body is over kJpegMaxSegmentBody is
// left out.
void WriteJpegWithSegments(TStream& stream, const uint8_t* jpeg, size_t size,
                           const std::vector<TJpegSegment>& segments);

}  // namespace kestrune
