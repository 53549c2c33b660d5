// SPDX-License-Identifier: MIT
#include "formats/jpeg/JpegMetadata.h"

#include <algorithm>
#include <cstring>
#include <new>

#include <jerror.h>

#include "formats/metadata/Xmp.h"

namespace kestrune {

namespace {

constexpr uint8_t kApp1 = JPEG_APP0 + 1;
constexpr uint8_t kApp2 = JPEG_APP0 + 2;

// Segment identifiers, their terminating zero included.
constexpr char kIccId[] = "ICC_PROFILE";                                  // + sequence, count
constexpr char kExifId[] = "Exif\0";                                      // "Exif", two zeros
constexpr char kXmpId[] = "http://ns.adobe.com/xap/1.0/";                 // the XMP packet
constexpr char kXmpExtensionId[] = "http://ns.adobe.com/xmp/extension/";  // extended XMP
constexpr size_t kIccHeader = sizeof kIccId + 2;
constexpr size_t kExifHeader = sizeof kExifId;
constexpr size_t kLongestId = sizeof kXmpExtensionId;
constexpr size_t kIccChunk = kJpegMaxSegmentBody - kIccHeader;

bool StartsWith(const uint8_t* bytes, size_t size, const char* id, size_t id_size) {
  return size >= id_size && std::memcmp(bytes, id, id_size) == 0;
}
bool StartsWith(const std::vector<uint8_t>& body, const char* id, size_t id_size) {
  return StartsWith(body.data(), body.size(), id, id_size);
}

// Reads `size` bytes through the data source. False when the source suspends (Kestrune's
// sources never do; at the end of the data they hand out an end-of-image marker).
bool ReadBytes(j_decompress_ptr cinfo, uint8_t* to, size_t size) {
  jpeg_source_mgr* src = cinfo->src;
  while (size > 0) {
    if (src->bytes_in_buffer == 0 && !src->fill_input_buffer(cinfo)) return false;
    const size_t n = std::min(size, src->bytes_in_buffer);
    std::memcpy(to, src->next_input_byte, n);
    src->next_input_byte += n;
    src->bytes_in_buffer -= n;
    to += n;
    size -= n;
  }
  return true;
}

// Where a segment that starts with `head` is kept: EXIF, a list, or nowhere (nullptr and
// false).
struct TPlace {
  bool exif = false;
  std::vector<TJpegSegment>* list = nullptr;
};

TPlace PlaceOf(TJpegMetadata& metadata, int marker, const uint8_t* head, size_t size) {
  const unsigned kinds = metadata.kinds;
  if (marker == kApp2) {
    if (kinds & kJpegIcc && StartsWith(head, size, kIccId, sizeof kIccId))
      return {false, &metadata.icc_chunks};
  } else if (marker == JPEG_COM) {
    if (kinds & kJpegXmpAndComments) return {false, &metadata.comments};
  } else if (StartsWith(head, size, kExifId, sizeof kExifId)) {
    if (kinds & kJpegExif && metadata.exif.empty()) return {true, nullptr};
  } else if (StartsWith(head, size, kXmpId, sizeof kXmpId) ||
             StartsWith(head, size, kXmpExtensionId, sizeof kXmpExtensionId)) {
    if (kinds & kJpegXmpAndComments) return {false, &metadata.xmp};
  }
  return {};
}

// The marker reader of APP1, APP2 and COM: keeps what is asked for, within the budget, and
// skips the rest as the library would. It runs inside the library, so no C++ exception may
// leave it and no object with a destructor may be live when the library's error exit jumps
// out of it: the segment is read into the metadata's own buffer, and a failed allocation
// becomes the library's out-of-memory error.
boolean ReadMarker(j_decompress_ptr cinfo) {
  auto& metadata = *static_cast<TJpegMetadata*>(cinfo->client_data);
  const int marker = cinfo->unread_marker;
  uint8_t length_field[2];
  if (!ReadBytes(cinfo, length_field, 2)) return FALSE;
  const size_t length = size_t{length_field[0]} << 8 | length_field[1];
  if (length <= 2) return TRUE;  // no body: nothing to skip either
  const size_t size = length - 2;
  uint8_t head[kLongestId];
  const size_t head_size = std::min(size, sizeof head);
  if (!ReadBytes(cinfo, head, head_size)) return FALSE;

  const TPlace place = PlaceOf(metadata, marker, head, head_size);
  const bool wanted = place.exif || place.list;
  const size_t cost = size + kJpegSegmentBookkeeping;
  if (wanted && metadata.kept_bytes + cost > kJpegMetadataBudget) metadata.over_budget = true;
  if (!wanted || metadata.over_budget) {
    if (size > head_size) cinfo->src->skip_input_data(cinfo, static_cast<long>(size - head_size));
    return TRUE;
  }
  bool failed = false;
  try {
    // Exactly the body's size: the buffer becomes the kept segment's body.
    metadata.scratch = std::vector<uint8_t>();
    metadata.scratch.reserve(size);
    metadata.scratch.assign(head, head + head_size);
    metadata.scratch.resize(size);
  } catch (const std::bad_alloc&) {
    failed = true;
  }
  if (failed) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
  if (!ReadBytes(cinfo, metadata.scratch.data() + head_size, size - head_size)) return FALSE;
  metadata.kept_bytes += cost;
  try {
    if (place.exif)
      metadata.exif.assign(metadata.scratch.begin() + kExifHeader, metadata.scratch.end());
    else
      place.list->push_back({static_cast<uint8_t>(marker), std::move(metadata.scratch)});
  } catch (const std::bad_alloc&) {
    failed = true;
  }
  metadata.scratch = std::vector<uint8_t>();
  if (failed) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
  return TRUE;
}

}  // namespace

std::vector<uint8_t> TJpegMetadata::IccProfile() const {
  const size_t count = icc_chunks.size();
  if (count == 0 || count > 255) return {};
  std::vector<const TJpegSegment*> in_order(count, nullptr);
  for (const TJpegSegment& chunk : icc_chunks) {
    if (chunk.body.size() < kIccHeader) return {};
    const size_t sequence = chunk.body[sizeof kIccId];
    const size_t total = chunk.body[sizeof kIccId + 1];
    if (total != count || sequence < 1 || sequence > count || in_order[sequence - 1]) return {};
    in_order[sequence - 1] = &chunk;
  }
  std::vector<uint8_t> profile;
  for (const TJpegSegment* chunk : in_order)
    profile.insert(profile.end(), chunk->body.begin() + kIccHeader, chunk->body.end());
  return profile;
}

void GatherJpegMetadata(jpeg_decompress_struct& cinfo, TJpegMetadata& metadata) {
  cinfo.client_data = &metadata;
  if (metadata.kinds & (kJpegExif | kJpegXmpAndComments))
    jpeg_set_marker_processor(&cinfo, kApp1, ReadMarker);
  if (metadata.kinds & kJpegIcc) jpeg_set_marker_processor(&cinfo, kApp2, ReadMarker);
  if (metadata.kinds & kJpegXmpAndComments) jpeg_set_marker_processor(&cinfo, JPEG_COM, ReadMarker);
}

std::vector<TJpegSegment> IccSegments(const std::vector<uint8_t>& profile) {
  std::vector<TJpegSegment> segments;
  const size_t count = (profile.size() + kIccChunk - 1) / kIccChunk;
  if (count == 0 || count > 255) return segments;
  for (size_t i = 0; i < count; ++i) {
    TJpegSegment segment{kApp2, std::vector<uint8_t>(kIccId, kIccId + sizeof kIccId)};
    segment.body.push_back(static_cast<uint8_t>(i + 1));
    segment.body.push_back(static_cast<uint8_t>(count));
    const auto from = profile.begin() + static_cast<ptrdiff_t>(i * kIccChunk);
    const auto to =
        profile.begin() + static_cast<ptrdiff_t>(std::min(profile.size(), (i + 1) * kIccChunk));
    segment.body.insert(segment.body.end(), from, to);
    segments.push_back(std::move(segment));
  }
  return segments;
}

TJpegSegment ExifSegment(const std::vector<uint8_t>& tiff) {
  TJpegSegment segment{kApp1, std::vector<uint8_t>(kExifHeader + tiff.size())};
  std::copy(kExifId, kExifId + kExifHeader, segment.body.begin());
  std::copy(tiff.begin(), tiff.end(), segment.body.begin() + kExifHeader);
  return segment;
}

void ResetXmpOrientation(TJpegSegment& xmp) {
  if (!StartsWith(xmp.body, kXmpId, sizeof kXmpId)) return;
  ResetXmpPacketOrientation(xmp.body.data() + sizeof kXmpId, xmp.body.data() + xmp.body.size());
}

void WriteJpegWithSegments(TStream& stream, const uint8_t* jpeg, size_t size,
                           const std::vector<TJpegSegment>& segments) {
  // After SOI, and after a JFIF APP0 segment right behind it.
  size_t head = std::min<size_t>(size, 2);
  if (size >= 11 && jpeg[2] == 0xFF && jpeg[3] == JPEG_APP0 &&
      std::memcmp(jpeg + 6, "JFIF", 5) == 0) {
    const size_t length = size_t{jpeg[4]} << 8 | jpeg[5];
    if (4 + length <= size) head = 4 + length;
  }
  stream.WriteBuffer(jpeg, head);
  for (const TJpegSegment& segment : segments) {
    if (segment.body.size() > kJpegMaxSegmentBody) continue;  // no segment can hold it
    const size_t length = segment.body.size() + 2;
    const uint8_t header[4] = {0xFF, segment.marker, static_cast<uint8_t>(length >> 8),
                               static_cast<uint8_t>(length)};
    stream.WriteBuffer(header, sizeof header);
    stream.WriteBuffer(segment.body.data(), segment.body.size());
  }
  stream.WriteBuffer(jpeg + head, size - head);
}

}  // namespace kestrune
