// SPDX-License-Identifier: MIT
#include "formats/metadata/Exif.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace kestrune {

namespace {

// Tags this class reads or edits.
constexpr uint16_t kTagImageWidth = 0x0100;
constexpr uint16_t kTagImageLength = 0x0101;
constexpr uint16_t kTagOrientation = 0x0112;
constexpr uint16_t kTagThumbnailOffset = 0x0201;  // JPEGInterchangeFormat
constexpr uint16_t kTagThumbnailLength = 0x0202;  // JPEGInterchangeFormatLength
constexpr uint16_t kTagExifIfd = 0x8769;
constexpr uint16_t kTagGpsIfd = 0x8825;
constexpr uint16_t kTagInteropIfd = 0xA005;
constexpr uint16_t kTagPixelX = 0xA002;
constexpr uint16_t kTagPixelY = 0xA003;

constexpr uint16_t kTypeByte = 1;
constexpr uint16_t kTypeAscii = 2;
constexpr uint16_t kTypeShort = 3;
constexpr uint16_t kTypeLong = 4;
constexpr uint16_t kTypeSByte = 6;
constexpr uint16_t kTypeUndefined = 7;
constexpr uint16_t kTypeSShort = 8;
constexpr uint16_t kTypeSLong = 9;

// The TIFF header is 8 bytes (byte order, 42, IFD0 offset); each IFD entry is 12: tag, type,
// count, then a 4-byte value or offset.
constexpr size_t kHeaderSize = 8;
constexpr size_t kEntrySize = 12;

// Which IFD a walk is in.
enum TIfd { kIfd0, kIfdExif, kIfdGps, kIfdInterop, kIfd1 };

// Bytes of one value of a TIFF field type, 0 for a type TIFF 6.0 and EXIF do not define.
uint64_t TypeSize(uint16_t type) {
  // The size times the count says where a value lies: a RATIONAL of count 3 needs 24 bytes, so it
  // lies at the offset the entry holds, not inline.
  switch (type) {
    case 1:  // BYTE
    case 2:  // ASCII
    case 6:  // SBYTE
    case 7:  // UNDEFINED
      return 1;
    case 3:  // SHORT
    case 8:  // SSHORT
      return 2;
    case 4:   // LONG
    case 9:   // SLONG
    case 11:  // FLOAT
    case 13:  // IFD
      return 4;
    case 5:   // RATIONAL
    case 10:  // SRATIONAL
    case 12:  // DOUBLE
      return 8;
    default:
      return 0;
  }
}

}  // namespace

// Parses at once; when the bytes are not TIFF, found_ stays empty, so each reader returns its
// default and each edit changes nothing.
TExif::TExif(std::vector<uint8_t> tiff) : data_(std::move(tiff)) {
  Parse();
}

// Callers keep `at` within the data; the byte order is the one Parse took from the header,
// little-endian until then.
uint16_t TExif::Get16(size_t at) const {
  const uint8_t* p = data_.data() + at;
  return big_endian_ ? static_cast<uint16_t>(p[0] << 8 | p[1])
                     : static_cast<uint16_t>(p[1] << 8 | p[0]);
}

uint32_t TExif::Get32(size_t at) const {
  const uint8_t* p = data_.data() + at;
  return big_endian_ ? uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]
                     : uint32_t{p[3]} << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
}

void TExif::Put16(size_t at, uint16_t value) {
  uint8_t* p = data_.data() + at;
  p[big_endian_ ? 0 : 1] = static_cast<uint8_t>(value >> 8);
  p[big_endian_ ? 1 : 0] = static_cast<uint8_t>(value);
}

// Byte i of the value, least significant first, goes to at + i, or to at + 3 - i when big-endian:
// 1 becomes 01 00 00 00 or 00 00 00 01.
void TExif::Put32(size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i)
    data_[at + static_cast<size_t>(big_endian_ ? 3 - i : i)] = static_cast<uint8_t>(value >> 8 * i);
}

// A default TEntry has at 0, which no walked entry has (entries lie past the header), so an absent
// tag reads -1; a count-1 SHORT or LONG lies inline at at + 8.
int64_t TExif::Number(const TEntry& entry) const {
  if (entry.at == 0 || entry.count != 1) return -1;
  if (entry.type == kTypeShort) return Get16(entry.at + 8);
  if (entry.type == kTypeLong) return Get32(entry.at + 8);
  return -1;
}

// Only entries Number reads are written; a SHORT given 70000 is left as it is.
void TExif::SetNumber(const TEntry& entry, uint32_t value) {
  if (Number(entry) < 0) return;
  if (entry.type == kTypeShort) {
    if (value <= 0xFFFF) Put16(entry.at + 8, static_cast<uint16_t>(value));
  } else {
    Put32(entry.at + 8, value);
  }
}

// Up to 4 bytes lie inline in the entry's last field, more at the offset stored there: a SHORT of
// count 3 (6 bytes) lies at that offset. bytes is below 2^36, so the 64-bit sum cannot wrap.
bool TExif::ValueAt(const TEntry& entry, size_t& at, size_t& size) const {
  const uint64_t bytes = TypeSize(entry.type) * entry.count;
  if (bytes == 0) return false;
  const uint64_t value_at = bytes <= 4 ? entry.at + 8 : Get32(entry.at + 8);
  if (value_at + bytes > data_.size()) return false;
  at = static_cast<size_t>(value_at);
  size = static_cast<size_t>(bytes);
  return true;
}

// Only the first value is read, whatever the count.
int64_t TExif::OrientationValue(const TEntry& entry) const {
  size_t at = 0, size = 0;
  if (!ValueAt(entry, at, size)) return -1;
  switch (entry.type) {
    case kTypeByte:
    case kTypeUndefined:
      return data_[at];
    case kTypeSByte:
      return static_cast<int8_t>(data_[at]);
    case kTypeShort:
      return Get16(at);
    case kTypeSShort:
      return static_cast<int16_t>(Get16(at));
    case kTypeLong:
      return Get32(at);
    case kTypeSLong:
      return static_cast<int32_t>(Get32(at));
    // "6" or "6\0..." reads 6; "12" or "x" reads -1.
    case kTypeAscii:
      // One digit, then the end of the text.
      if (data_[at] >= '0' && data_[at] <= '9' && (size == 1 || data_[at + 1] == 0))
        return data_[at] - '0';
      return -1;
    default:
      return -1;
  }
}

// An IFD below offset 8 would overlap the header. Three entries at offset 8 need 8 + 2 + 36 + 4 =
// 50 bytes of data.
bool TExif::IfdFits(uint32_t offset, size_t& entries) const {
  if (offset < kHeaderSize || uint64_t{offset} + 2 > data_.size()) return false;
  entries = Get16(offset);
  // The entries and the link to the next IFD.
  return uint64_t{offset} + 2 + kEntrySize * entries + 4 <= data_.size();
}

// The 0 returned for any other form is below the header, so the Walk it is handed to fails at
// IfdFits.
uint32_t TExif::Pointer(const TEntry& entry) const {
  constexpr uint16_t kTypeIfd = 13;
  if (entry.count != 1 || (entry.type != kTypeLong && entry.type != kTypeIfd)) return 0;
  return Get32(entry.at + 8);
}

// The visited list ends loops and repeats, such as an IFD1 whose offset is IFD0's or a sub-IFD
// pointed at twice.
bool TExif::Walk(uint32_t offset, int which, uint32_t* next) {
  size_t entries = 0;
  if (!IfdFits(offset, entries) ||
      std::find(visited_.begin(), visited_.end(), offset) != visited_.end())
    return false;
  visited_.push_back(offset);
  const size_t link = offset + 2 + kEntrySize * entries;
  if (next) *next = Get32(link);
  // Records the bytes [begin, end) as the IFD's.
  auto occupy = [&](size_t begin, size_t end) {
    if (which == kIfd1)
      ifd1_ranges_.emplace_back(begin, end);
    else
      others_end_ = std::max(others_end_, end);
  };
  occupy(offset, link + 4);

  std::vector<std::pair<uint32_t, int>> sub_ifds;
  for (size_t i = 0; i < entries; ++i) {
    const size_t at = offset + 2 + kEntrySize * i;
    const TEntry entry{at, Get16(at + 2), Get32(at + 4)};
    const uint16_t tag = Get16(at);
    const uint64_t size = TypeSize(entry.type) * entry.count;
    // Setting others_end_ to the largest size_t makes RemoveThumbnail zero IFD1 rather than
    // truncate.
    if (TypeSize(entry.type) == 0) {
      // Where such a value lies cannot be known: nothing may be cut from the data.
      if (which != kIfd1) others_end_ = std::numeric_limits<size_t>::max();
    } else if (size > 4) {
      const uint64_t value_at = Get32(at + 8);
      if (value_at + size <= data_.size())
        occupy(static_cast<size_t>(value_at), static_cast<size_t>(value_at + size));
    }
    // Date tags count only in IFD0 (DateTime) or the Exif IFD (the three ranges), and only the
    // first entry of each tag is kept, so Text reads the first.
    const bool date_tag =
        which == kIfd0
            ? tag == kTagDateTime
            : which == kIfdExif && ((tag >= kTagDateTimeOriginal && tag <= kTagCreateDate) ||
                                    (tag >= kTagOffsetTime && tag <= kTagOffsetTimeDigitized) ||
                                    (tag >= kTagSubSecTime && tag <= kTagSubSecTimeDigitized));
    if (date_tag && std::none_of(found_.dates.begin(), found_.dates.end(),
                                 [&](const auto& date) { return date.first == tag; }))
      found_.dates.emplace_back(tag, entry);
    // The IFD decides which tags count: an Orientation in the Exif IFD, or a thumbnail offset
    // outside IFD1, is not recorded.
    switch (which) {
      case kIfd0:
        if (tag == kTagOrientation) found_.orientations.push_back(entry);
        if (tag == kTagImageWidth) found_.width = entry;
        if (tag == kTagImageLength) found_.height = entry;
        if (tag == kTagExifIfd) sub_ifds.emplace_back(Pointer(entry), kIfdExif);
        if (tag == kTagGpsIfd) sub_ifds.emplace_back(Pointer(entry), kIfdGps);
        break;
      case kIfdExif:
        if (tag == kTagPixelX) found_.pixel_x = entry;
        if (tag == kTagPixelY) found_.pixel_y = entry;
        if (tag == kTagInteropIfd) sub_ifds.emplace_back(Pointer(entry), kIfdInterop);
        break;
      case kIfd1:
        if (tag == kTagThumbnailOffset) found_.thumbnail_offset = entry;
        if (tag == kTagThumbnailLength) found_.thumbnail_length = entry;
        break;
      default:
        break;
    }
  }
  // Sub-IFDs go one level down only (IFD0 to Exif and GPS, Exif to interoperability).
  for (const auto& [sub, kind] : sub_ifds) Walk(sub, kind);
  return true;
}

// others_end_ starts at the header size before IFD0 is walked, so the header is never part of what
// RemoveThumbnail cuts.
void TExif::Parse() {
  if (data_.size() < kHeaderSize) return;
  if (std::memcmp(data_.data(), "MM\0*", 4) == 0) {
    big_endian_ = true;
  } else if (std::memcmp(data_.data(), "II*\0", 4) != 0) {
    return;
  }
  const uint32_t ifd0 = Get32(4);
  uint32_t next = 0;
  others_end_ = kHeaderSize;
  if (!Walk(ifd0, kIfd0, &next)) return;
  size_t entries = 0;
  // Walk succeeded, so the IFD fits and entries gives the place of IFD0's link.
  IfdFits(ifd0, entries);
  ifd0_link_ = ifd0 + 2 + kEntrySize * entries;
  // IFD1 is the last IFD of EXIF data: a link beyond it is not followed.
  if (next != 0 && Walk(next, kIfd1)) ifd1_ = next;
}

// A value of 0, 9 or -1 (an unreadable form) gives 1.
int TExif::Orientation() const {
  if (found_.orientations.empty()) return 1;
  const int64_t value = OrientationValue(found_.orientations.front());
  return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
}

std::string TExif::Text(uint16_t tag) const {
  constexpr size_t kMaxText = 64;
  for (const auto& [date_tag, entry] : found_.dates) {
    size_t at = 0, size = 0;
    if (date_tag != tag || entry.type != kTypeAscii || !ValueAt(entry, at, size)) continue;
    const auto* begin = reinterpret_cast<const char*>(data_.data() + at);
    // A 20-byte value with its NUL at index 19 gives 19 characters; one with no NUL is cut at 64.
    const size_t length = std::min({size, kMaxText, strnlen(begin, size)});
    return std::string(begin, length);
  }
  return "";
}

// Forms OrientationValue rejects are skipped. Text "6\0" becomes "1\0" (only its first byte
// changes); an integer entry has each of its values set to 1 in its own width.
void TExif::ResetOrientation() {
  for (const TEntry& entry : found_.orientations) {
    size_t at = 0, size = 0;
    if (OrientationValue(entry) < 0 || !ValueAt(entry, at, size)) continue;
    if (entry.type == kTypeAscii) {
      data_[at] = '1';
      continue;
    }
    const size_t unit = static_cast<size_t>(TypeSize(entry.type));
    for (size_t v = at; v < at + size; v += unit) {
      if (unit == 1) data_[v] = 1;
      if (unit == 2) Put16(v, 1);
      if (unit == 4) Put32(v, 1);
    }
  }
}

// Each tag is set only when it is a count-1 SHORT or LONG found in its IFD.
void TExif::SetPixelSize(uint32_t width, uint32_t height) {
  SetNumber(found_.width, width);
  SetNumber(found_.height, height);
  SetNumber(found_.pixel_x, width);
  SetNumber(found_.pixel_y, height);
}

// IFD0's link is zeroed first, so readers of the bytes no longer reach IFD1 whatever happens to
// its bytes.
void TExif::RemoveThumbnail() {
  if (ifd1_ == 0) return;
  Put32(ifd0_link_, 0);
  // The thumbnail's bytes, when they lie within the data.
  const int64_t offset = Number(found_.thumbnail_offset);
  const int64_t length = Number(found_.thumbnail_length);
  if (offset >= static_cast<int64_t>(kHeaderSize) && length > 0 &&
      static_cast<uint64_t>(offset + length) <= data_.size())
    ifd1_ranges_.emplace_back(static_cast<size_t>(offset), static_cast<size_t>(offset + length));
  // begin and end span all of IFD1's ranges. With 5000 bytes, others ending at 3000, IFD1 at
  // 3000..3100 and the thumbnail at 3100..5000, the data is cut to 3000.
  size_t begin = data_.size(), end = 0;
  for (const auto& [b, e] : ifd1_ranges_) begin = std::min(begin, b), end = std::max(end, e);
  if (end == data_.size() && begin >= others_end_) {
    // The usual layout: IFD1 and the thumbnail are the data's tail.
    data_.resize(begin);
  } else {
    // Elsewhere the bytes stay, as others may sit behind them, but they say nothing.
    for (const auto& [b, e] : ifd1_ranges_)
      std::fill(data_.begin() + static_cast<ptrdiff_t>(b),
                data_.begin() + static_cast<ptrdiff_t>(e), 0);
  }
  // Clearing the state makes a second call return at once and HasThumbnail false.
  ifd1_ = 0;
  ifd1_ranges_.clear();
  found_.thumbnail_offset = found_.thumbnail_length = TEntry{};
}

}  // namespace kestrune
