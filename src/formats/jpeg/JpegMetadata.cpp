// SPDX-License-Identifier: MIT
#include "formats/jpeg/JpegMetadata.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <set>
#include <string_view>

#include <jerror.h>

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

// Finds `what` in the bytes from `from` on.
const uint8_t* Find(const uint8_t* from, const uint8_t* end, const char* what) {
  const size_t n = std::strlen(what);
  const uint8_t* at = std::search(from, end, what, what + n);
  return at == end ? nullptr : at;
}

// The XMP namespace of TIFF tags, and the start of a namespace declaration.
constexpr char kTiffNamespace[] = "http://ns.adobe.com/tiff/1.0/";
constexpr char kXmlns[] = "xmlns:";

bool IsSpace(uint8_t c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// A byte of an XML name (ASCII letters, digits, '-', '_', '.', and any byte of a multibyte
// character).
bool IsNameByte(uint8_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.' || c >= 0x80;
}

const uint8_t* SkipSpaces(const uint8_t* at, const uint8_t* end) {
  while (at < end && IsSpace(*at)) ++at;
  return at;
}

// The orientation digit of a value that runs from `at` to `stop` (a closing quote or the
// '<' of an end tag): one digit 1 to 8, with white space around it or not; else nullptr.
uint8_t* Digit(const uint8_t* at, const uint8_t* end, uint8_t stop) {
  at = SkipSpaces(at, end);
  if (at >= end || *at < '1' || *at > '8') return nullptr;
  const uint8_t* digit = at;
  at = SkipSpaces(at + 1, end);
  return at < end && *at == stop ? const_cast<uint8_t*>(digit) : nullptr;
}

// After an attribute's name: = "6" or = '6', white space allowed around the equal sign.
uint8_t* AttributeDigit(const uint8_t* at, const uint8_t* end) {
  at = SkipSpaces(at, end);
  if (at >= end || *at != '=') return nullptr;
  at = SkipSpaces(at + 1, end);
  if (at >= end || (*at != '"' && *at != '\'')) return nullptr;
  return Digit(at + 1, end, *at);
}

// After an element's name: its other attributes, then either its text (>6<) or, for an
// empty element, an rdf:value attribute that holds the value (rdf:value="6"/>). A '<' before
// the tag's end, which XML allows nowhere inside a tag, ends the search: every tag is then
// read once, however many names a hostile packet starts inside one.
uint8_t* ElementDigit(const uint8_t* at, const uint8_t* end) {
  const uint8_t* close = at;
  char quote = 0;
  for (; close < end && *close != '<' && (quote || *close != '>'); ++close)
    if (*close == '"' || *close == '\'') quote = quote == *close ? 0 : quote ? quote : *close;
  if (close >= end || *close == '<') return nullptr;
  if (close[-1] != '/') return Digit(close + 1, end, '<');
  const char kValue[] = ":value";
  for (const uint8_t* v = Find(at, close, kValue); v; v = Find(v + 1, close, kValue))
    if (uint8_t* digit = AttributeDigit(v + sizeof kValue - 1, close)) return digit;
  return nullptr;
}

// The prefixes bound to the TIFF namespace in the packet: "tiff", and every name that an
// xmlns:NAME="http://ns.adobe.com/tiff/1.0/" declaration binds.
std::set<std::string, std::less<>> TiffPrefixes(const uint8_t* begin, const uint8_t* end) {
  std::set<std::string, std::less<>> prefixes = {"tiff"};
  for (const uint8_t* at = Find(begin, end, kXmlns); at; at = Find(at + 1, end, kXmlns)) {
    const uint8_t* name = at + sizeof kXmlns - 1;
    const uint8_t* after = name;
    while (after < end && IsNameByte(*after)) ++after;
    const uint8_t* value = SkipSpaces(after, end);
    if (after == name || value >= end || *value != '=') continue;
    value = SkipSpaces(value + 1, end);
    if (value >= end || (*value != '"' && *value != '\'')) continue;
    const size_t n = sizeof kTiffNamespace - 1;
    if (static_cast<size_t>(end - value - 1) <= n ||
        std::memcmp(value + 1, kTiffNamespace, n) != 0 || value[1 + n] != *value)
      continue;
    prefixes.emplace(name, after);
  }
  return prefixes;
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

std::string IccColourSpace(const std::vector<uint8_t>& profile) {
  if (profile.size() < 20) return "";
  return std::string(profile.begin() + 16, profile.begin() + 20);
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
  uint8_t* const begin = xmp.body.data() + sizeof kXmpId;
  uint8_t* const end = xmp.body.data() + xmp.body.size();
  const std::set<std::string, std::less<>> prefixes = TiffPrefixes(begin, end);
  // One pass over the packet, whatever the number of prefixes: each ":Orientation" is taken
  // with the whole name before it, which must be a TIFF prefix.
  constexpr char kLocalName[] = ":Orientation";
  for (const uint8_t* at = Find(begin, end, kLocalName); at; at = Find(at + 1, end, kLocalName)) {
    const uint8_t* name = at;
    while (name > begin && IsNameByte(name[-1])) --name;
    const uint8_t* after = at + sizeof kLocalName - 1;
    if (name == at || (after < end && IsNameByte(*after))) continue;
    const std::string_view prefix(reinterpret_cast<const char*>(name),
                                  static_cast<size_t>(at - name));
    if (prefixes.find(prefix) == prefixes.end()) continue;
    uint8_t* digit = nullptr;
    if (name > begin && name[-1] == '<')
      digit = ElementDigit(after, end);
    else
      digit = AttributeDigit(after, end);
    if (digit) *digit = '1';
  }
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
