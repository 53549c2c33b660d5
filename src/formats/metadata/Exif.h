// SPDX-License-Identifier: MIT
// TExif: the TIFF structure of EXIF data, read and edited in place. The bytes are what a
// JPEG's APP1 "Exif\0\0" segment holds after its six-byte header, or a PNG's eXIf chunk:
// a TIFF header ("II*\0" or "MM\0*"), IFD0 with the picture's tags, its Exif sub-IFD (and
// GPS and interoperability IFDs), and IFD1 with the embedded thumbnail.
//
//   TExif exif(app1_body_after_header);
//   int orientation = exif.Orientation();    // 1..8 (1 when absent or not one of the eight)
//   exif.ResetOrientation();                 // Orientation 1, where the tag is
//   exif.SetPixelSize(4032, 3024);           // the size tags, where they are
//   exif.RemoveThumbnail();                  // IFD1 unlinked, the thumbnail's bytes gone
//   const std::vector<uint8_t>& edited = exif.Bytes();
//
// Nothing is ever moved: the edits change values where they stand, so every offset in the
// data (a maker note's own included) stays right. The only bytes that go are the thumbnail
// and IFD1 when they are the data's tail, past everything else the IFDs point at; elsewhere
// they are zeroed.
//
// Any bytes are safe: offsets and counts are checked against the data, each IFD is read at
// most once (a loop of IFDs ends), and a structure that does not hold together reads as
// absent, so a damaged block gives Orientation 1 and edits that change nothing. The cost is
// bounded by the data's size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kestrune {

// The tags a photo's time is told by: DateTime (IFD0); DateTimeOriginal, CreateDate
// (DateTimeDigitized), OffsetTime, OffsetTimeOriginal, OffsetTimeDigitized, SubSecTime,
// SubSecTimeOriginal, SubSecTimeDigitized (the Exif IFD).
inline constexpr uint16_t kTagDateTime = 0x0132;
inline constexpr uint16_t kTagDateTimeOriginal = 0x9003;
inline constexpr uint16_t kTagCreateDate = 0x9004;
inline constexpr uint16_t kTagOffsetTime = 0x9010;
inline constexpr uint16_t kTagOffsetTimeOriginal = 0x9011;
inline constexpr uint16_t kTagOffsetTimeDigitized = 0x9012;
inline constexpr uint16_t kTagSubSecTime = 0x9290;
inline constexpr uint16_t kTagSubSecTimeOriginal = 0x9291;
inline constexpr uint16_t kTagSubSecTimeDigitized = 0x9292;

class TExif {
 public:
  explicit TExif(std::vector<uint8_t> tiff);

  // The Orientation tag (0x0112) of IFD0, read as exiftool and ImageMagick read it: the
  // first such tag when there are several, its first value in any integer type (BYTE,
  // SHORT, LONG, their signed forms, UNDEFINED) and any count, or text of one digit. 1 to 8,
  // or 1 when there is none or its value is not one of the eight.
  int Orientation() const;
  // Sets every Orientation tag of IFD0 that is in one of the forms Orientation reads to 1
  // (each of its values, in its own type), where it stands.
  void ResetOrientation();
  // Sets the pixel size tags that are there: PixelXDimension and PixelYDimension (0xA002,
  // 0xA003) of the Exif IFD, ImageWidth and ImageLength (0x0100, 0x0101) of IFD0. A size a
  // tag's type cannot hold leaves that tag alone.
  void SetPixelSize(uint32_t width, uint32_t height);
  // Unlinks IFD1 (the thumbnail's IFD) from IFD0 and removes the thumbnail's bytes.
  void RemoveThumbnail();
  // True when IFD1 is linked from IFD0 (a thumbnail is there).
  bool HasThumbnail() const { return ifd1_ != 0; }
  // The text of a date tag (kDateTags: DateTime of IFD0, the date, offset and sub-second
  // tags of the Exif IFD), up to its first NUL and at most 64 bytes; empty when the tag is
  // absent, not ASCII, or its value lies outside the data.
  std::string Text(uint16_t tag) const;

  const std::vector<uint8_t>& Bytes() const { return data_; }

 private:
  struct TEntry {
    size_t at = 0;  // offset of the 12-byte entry
    uint16_t type = 0;
    uint32_t count = 0;
  };
  // Where IFD0 keeps its link to IFD1, and the entries this class reads or edits.
  struct TFound {
    TEntry width, height, pixel_x, pixel_y, thumbnail_offset, thumbnail_length;
    std::vector<TEntry> orientations;                // in file order
    std::vector<std::pair<uint16_t, TEntry>> dates;  // date tags, the first of each
  };

  uint16_t Get16(size_t at) const;
  uint32_t Get32(size_t at) const;
  void Put16(size_t at, uint16_t value);
  void Put32(size_t at, uint32_t value);
  // The value of a SHORT or LONG entry of count 1, or -1.
  int64_t Number(const TEntry& entry) const;
  void SetNumber(const TEntry& entry, uint32_t value);
  // Where the value of `entry` lies and its size, when it is within the data.
  bool ValueAt(const TEntry& entry, size_t& at, size_t& size) const;
  // The first value of an Orientation entry as it reads, or -1 for a form that does not.
  int64_t OrientationValue(const TEntry& entry) const;
  // The number of entries of the IFD at `offset` when the whole IFD lies within the data.
  bool IfdFits(uint32_t offset, size_t& entries) const;
  void Parse();
  // The offset a sub-IFD pointer entry holds (type LONG or IFD, count 1), or 0.
  uint32_t Pointer(const TEntry& entry) const;
  // Walks the IFD at `offset` unless it does not fit or was walked before: records the
  // entries of interest and the bytes the IFD and its values occupy, and walks the sub-IFDs
  // it points at. Returns false when it did not walk; `next` receives the link to the next
  // IFD.
  bool Walk(uint32_t offset, int which, uint32_t* next = nullptr);

  std::vector<uint8_t> data_;
  bool big_endian_ = false;
  size_t ifd0_link_ = 0;  // where IFD0's next-IFD offset is stored
  uint32_t ifd1_ = 0;     // offset of IFD1, 0 when none
  TFound found_;
  std::vector<uint32_t> visited_;  // IFD offsets already walked
  size_t others_end_ = 0;          // end of everything outside IFD1 and the thumbnail
  // The byte ranges of IFD1 and of its values, [begin, end).
  std::vector<std::pair<size_t, size_t>> ifd1_ranges_;
};

}  // namespace kestrune
