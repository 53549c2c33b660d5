// SPDX-License-Identifier: MIT
#include "formats/metadata/ExifDates.h"

#include <algorithm>
#include <cstring>

namespace kestrune {

namespace {

// Reads `count` digits of `text` at `at` into `value`.
bool Digits(const std::string& text, size_t at, size_t count, int& value) {
  // Fails without reading when the span would run past the text; on a non-digit it returns false
  // with `value` holding only the digits read so far.
  if (at + count > text.size()) return false;
  value = 0;
  for (size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

// The Gregorian rule: 2024 and 2000 are leap years, 1900 is not.
bool LeapYear(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Little-endian, low byte first, keeping only the low 16 bits: 0x0112 is written as 0x12, 0x01.
void Put16(std::vector<uint8_t>& data, size_t at, uint32_t value) {
  data[at] = static_cast<uint8_t>(value);
  data[at + 1] = static_cast<uint8_t>(value >> 8);
}

void Put32(std::vector<uint8_t>& data, size_t at, uint32_t value) {
  for (size_t i = 0; i < 4; ++i) data[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// One Exif IFD entry to write: its tag and its non-empty text.
struct TDateTag {
  uint16_t Tag;
  std::string Text;
};

}  // namespace

std::optional<timespec> ExifDateTime(const std::string& date, const std::string& offset,
                                     const std::string& subsec) {
  // "YYYY:MM:DD HH:MM:SS", anything after it (some writers add a NUL or a zone) ignored.
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  // The size check comes first so that the separator bytes up to date[16] can be indexed; the
  // digit fields sit at 0, 5, 8, 11, 14 and 17.
  if (date.size() < 19 || !Digits(date, 0, 4, year) || date[4] != ':' ||
      !Digits(date, 5, 2, month) || date[7] != ':' || !Digits(date, 8, 2, day) || date[10] != ' ' ||
      !Digits(date, 11, 2, hour) || date[13] != ':' || !Digits(date, 14, 2, minute) ||
      date[16] != ':' || !Digits(date, 17, 2, second))
    return std::nullopt;
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // February gets 29 days only in a leap year, so "2023:02:29" fails and "2024:02:29" passes;
  // second 60 allows a leap second, and four digits cap the year at 9999.
  if (year < 1970 || month < 1 || month > 12 || day < 1 ||
      day > kDays[month - 1] + (month == 2 && LeapYear(year) ? 1 : 0) || hour > 23 || minute > 59 ||
      second > 60)
    return std::nullopt;
  tm fields{};
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  fields.tm_sec = second;
  timespec time{};
  int offset_hours = 0, offset_minutes = 0;
  // Any offset not exactly of the form "+HH:MM" or "-HH:MM" is ignored, and the date is then read
  // as local time.
  if (offset.size() >= 6 && (offset[0] == '+' || offset[0] == '-') &&
      Digits(offset, 1, 2, offset_hours) && offset[3] == ':' &&
      Digits(offset, 4, 2, offset_minutes) && offset_hours <= 14 && offset_minutes <= 59) {
    // timegm reads the fields as UTC. Then "2024:05:01 13:45:10" with "+09:00" gives shift 32400,
    // and the "+" sign subtracts it, which is 04:45:10 UTC.
    const time_t utc = timegm(&fields);
    const time_t shift = (offset_hours * 60 + offset_minutes) * 60;
    time.tv_sec = offset[0] == '+' ? utc - shift : utc + shift;
  } else {
    fields.tm_isdst = -1;  // the local zone says whether summer time applied
    // mktime reads the fields in the process's local zone and returns -1 when it cannot represent
    // them.
    time.tv_sec = mktime(&fields);
    if (time.tv_sec == static_cast<time_t>(-1)) return std::nullopt;
  }
  // Sub-seconds: the leading digits, as a fraction.
  long nanoseconds = 0, scale = 100000000;
  // The first digit counts 10^8 ns, so "123" gives 123,000,000 ns. Digits after the ninth are
  // dropped, and the digits end at the first non-digit; an empty string gives 0.
  for (size_t i = 0; i < subsec.size() && i < 9; ++i) {
    if (subsec[i] < '0' || subsec[i] > '9') break;
    nanoseconds += (subsec[i] - '0') * scale;
    scale /= 10;
  }
  time.tv_nsec = nanoseconds;
  return time;
}

std::optional<timespec> PhotoTime(const TExif& exif) {
  // The Original triple wins; DateTime with its own offset and sub-seconds is used only when
  // DateTimeOriginal is missing or malformed.
  if (auto time = ExifDateTime(exif.Text(kTagDateTimeOriginal), exif.Text(kTagOffsetTimeOriginal),
                               exif.Text(kTagSubSecTimeOriginal)))
    return time;
  return ExifDateTime(exif.Text(kTagDateTime), exif.Text(kTagOffsetTime),
                      exif.Text(kTagSubSecTime));
}

std::vector<uint8_t> DatesOnlyExif(const TExif& exif) {
  constexpr uint16_t kTagOrientation = 0x0112;
  constexpr uint16_t kTagExifIfd = 0x8769;
  constexpr uint16_t kTypeShort = 3, kTypeAscii = 2, kTypeLong = 4;
  std::vector<TDateTag> sub;
  // Empty texts are skipped; the kept tags are written to the Exif IFD in this order.
  for (const uint16_t tag :
       {kTagDateTimeOriginal, kTagCreateDate, kTagOffsetTime, kTagOffsetTimeOriginal,
        kTagOffsetTimeDigitized, kTagSubSecTime, kTagSubSecTimeOriginal, kTagSubSecTimeDigitized})
    if (std::string text = exif.Text(tag); !text.empty()) sub.push_back({tag, std::move(text)});
  const std::string date_time = exif.Text(kTagDateTime);
  if (sub.empty() && date_time.empty()) return {};

  // IFD0: Orientation, DateTime (when there), the Exif IFD's link; then the Exif IFD; then
  // the texts longer than four bytes.
  const size_t ifd0_entries = date_time.empty() ? 2 : 3;
  const size_t ifd0_at = 8;
  // Each IFD is a 2-byte count, 12 bytes per entry and a 4-byte next-IFD offset. With DateTime and
  // all eight sub tags, exif_at = 8+2+36+4 = 50 and values_at = 50+2+96+4 = 152.
  const size_t exif_at = ifd0_at + 2 + 12 * ifd0_entries + 4;
  const size_t values_at = exif_at + 2 + 12 * sub.size() + 4;
  // Zero-filled, so both next-IFD offsets stay 0, which ends the IFD chain.
  std::vector<uint8_t> data(values_at);
  // "II" marks little-endian byte order and '*' is 0x2A, the TIFF magic 42.
  std::memcpy(data.data(), "II*\0", 4);
  Put32(data, 4, ifd0_at);
  // An ASCII entry at `entry`, its text (with its NUL) inside it or appended.
  auto ascii = [&](size_t entry, uint16_t tag, const std::string& text) {
    Put16(data, entry, tag);
    Put16(data, entry + 2, kTypeAscii);
    // The count includes the terminating NUL. "123" is 4 bytes and fits in the value field;
    // "+09:00" is 7 bytes and is appended.
    const size_t count = text.size() + 1;
    Put32(data, entry + 4, static_cast<uint32_t>(count));
    if (count <= 4) {
      std::memcpy(data.data() + entry + 8, text.c_str(), count);
    } else {
      // The offset is the vector's current end, which is where the text goes. Entries are
      // addressed by index, so the growth does not disturb them.
      Put32(data, entry + 8, static_cast<uint32_t>(data.size()));
      data.insert(data.end(), text.c_str(), text.c_str() + count);
      if (data.size() % 2) data.push_back(0);  // values start on a word boundary
    }
  };
  Put16(data, ifd0_at, static_cast<uint16_t>(ifd0_entries));
  size_t entry = ifd0_at + 2;
  Put16(data, entry, kTagOrientation);
  Put16(data, entry + 2, kTypeShort);
  Put32(data, entry + 4, 1);
  // One SHORT with the value 1 goes in the value field's first two bytes; the other two stay zero.
  Put16(data, entry + 8, 1);
  entry += 12;
  if (!date_time.empty()) {
    ascii(entry, kTagDateTime, date_time);
    entry += 12;
  }
  Put16(data, entry, kTagExifIfd);
  Put16(data, entry + 2, kTypeLong);
  Put32(data, entry + 4, 1);
  // The link's LONG value is the Exif IFD's offset from the start of the data.
  Put32(data, entry + 8, static_cast<uint32_t>(exif_at));
  Put16(data, exif_at, static_cast<uint16_t>(sub.size()));
  for (size_t i = 0; i < sub.size(); ++i) ascii(exif_at + 2 + 12 * i, sub[i].Tag, sub[i].Text);
  return data;
}

}  // namespace kestrune
