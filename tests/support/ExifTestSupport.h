// SPDX-License-Identifier: MIT
// A tiny EXIF writer for the tests: TIFF data with IFD0, an Exif sub-IFD and IFD1 with a
// thumbnail, laid out header, IFD0 and its values, Exif IFD and its values, IFD1 and its
// values, thumbnail (or IFD1 and the thumbnail before the Exif IFD when `thumbnail_first`).
// The sub-IFD pointer and the thumbnail's offset and length are added by Build.
//
//   test::TTiff tiff;
//   tiff.ifd0 = {test::Short(0x0112, 6), test::Ascii(0x010F, "Camera")};
//   std::vector<uint8_t> bytes = tiff.Build();
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kestrune::test {

struct TTiffField {
  uint16_t tag = 0;
  uint16_t type = 0;  // 2 ASCII, 3 SHORT, 4 LONG, 7 UNDEFINED
  uint32_t count = 0;
  std::vector<uint8_t> value;  // little-endian numbers; Build swaps them for big-endian
  int unit = 1;                // bytes of one number in `value`
};

inline TTiffField Short(uint16_t tag, uint16_t v) {
  return {tag, 3, 1, {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}, 2};
}
inline TTiffField Long(uint16_t tag, uint32_t v) {
  return {tag,
          4,
          1,
          {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
           static_cast<uint8_t>(v >> 24)},
          4};
}
inline TTiffField Ascii(uint16_t tag, const std::string& text) {
  std::vector<uint8_t> value(text.begin(), text.end());
  value.push_back(0);
  return {tag, 2, static_cast<uint32_t>(value.size()), value, 1};
}

struct TTiff {
  bool big_endian = false;
  bool thumbnail_first = false;
  std::vector<TTiffField> ifd0, exif, ifd1;
  std::vector<uint8_t> thumbnail;

  std::vector<uint8_t> Build() const {
    std::vector<uint8_t> out = big_endian ? std::vector<uint8_t>{'M', 'M', 0, 42, 0, 0, 0, 8}
                                          : std::vector<uint8_t>{'I', 'I', 42, 0, 8, 0, 0, 0};
    std::vector<TTiffField> zero = ifd0, sub = exif, one = ifd1;
    if (!sub.empty()) zero.push_back(Long(0x8769, 0));  // filled in below
    if (!thumbnail.empty()) {
      one.push_back(Long(0x0201, 0));
      one.push_back(Long(0x0202, static_cast<uint32_t>(thumbnail.size())));
    }
    const size_t zero_size = IfdSize(zero), sub_size = IfdSize(sub), one_size = IfdSize(one);
    const size_t zero_at = 8;
    size_t sub_at, one_at, thumb_at;
    if (thumbnail_first) {
      one_at = zero_at + zero_size;
      thumb_at = one_at + one_size;
      sub_at = thumb_at + thumbnail.size();
    } else {
      sub_at = zero_at + zero_size;
      one_at = sub_at + sub_size;
      thumb_at = one_at + one_size;
    }
    if (!sub.empty()) zero.back() = Long(0x8769, static_cast<uint32_t>(sub_at));
    if (!thumbnail.empty()) one[one.size() - 2] = Long(0x0201, static_cast<uint32_t>(thumb_at));
    const size_t end = std::max(
        {sub_at + (sub.empty() ? 0 : sub_size), one_at + one_size, thumb_at + thumbnail.size()});
    out.resize(end, 0);
    PutIfd(out, zero_at, zero, one.empty() ? 0 : one_at);
    if (!sub.empty()) PutIfd(out, sub_at, sub, 0);
    if (!one.empty()) PutIfd(out, one_at, one, 0);
    std::copy(thumbnail.begin(), thumbnail.end(), out.begin() + static_cast<ptrdiff_t>(thumb_at));
    return out;
  }

 private:
  static size_t IfdSize(const std::vector<TTiffField>& fields) {
    if (fields.empty()) return 0;
    size_t size = 2 + 12 * fields.size() + 4;
    for (const TTiffField& f : fields)
      if (f.value.size() > 4) size += (f.value.size() + 1) & ~size_t{1};
    return size;
  }
  void Put(std::vector<uint8_t>& out, size_t at, uint32_t v, int bytes) const {
    for (int i = 0; i < bytes; ++i)
      out[at + static_cast<size_t>(big_endian ? bytes - 1 - i : i)] =
          static_cast<uint8_t>(v >> 8 * i);
  }
  // A value in the file's byte order: each number of `unit` bytes swapped when big-endian.
  std::vector<uint8_t> Ordered(const TTiffField& f) const {
    std::vector<uint8_t> v = f.value;
    if (big_endian && f.unit > 1)
      for (size_t i = 0; i + f.unit <= v.size(); i += f.unit)
        std::reverse(v.begin() + static_cast<ptrdiff_t>(i),
                     v.begin() + static_cast<ptrdiff_t>(i + f.unit));
    return v;
  }
  void PutIfd(std::vector<uint8_t>& out, size_t at, const std::vector<TTiffField>& fields,
              size_t next) const {
    Put(out, at, static_cast<uint32_t>(fields.size()), 2);
    size_t values = at + 2 + 12 * fields.size() + 4;
    for (size_t i = 0; i < fields.size(); ++i) {
      const TTiffField& f = fields[i];
      const size_t entry = at + 2 + 12 * i;
      Put(out, entry, f.tag, 2);
      Put(out, entry + 2, f.type, 2);
      Put(out, entry + 4, f.count, 4);
      const std::vector<uint8_t> v = Ordered(f);
      if (v.size() <= 4) {
        std::copy(v.begin(), v.end(), out.begin() + static_cast<ptrdiff_t>(entry + 8));
      } else {
        Put(out, entry + 8, static_cast<uint32_t>(values), 4);
        std::copy(v.begin(), v.end(), out.begin() + static_cast<ptrdiff_t>(values));
        values += (v.size() + 1) & ~size_t{1};
      }
    }
    Put(out, at + 2 + 12 * fields.size(), static_cast<uint32_t>(next), 4);
  }
};

// A JPEG file with an APP1 EXIF segment of `tiff` put in right after its start marker.
inline std::vector<uint8_t> WithExif(const std::vector<uint8_t>& jpeg,
                                     const std::vector<uint8_t>& tiff) {
  const size_t length = 2 + 6 + tiff.size();
  std::vector<uint8_t> out(jpeg.begin(), jpeg.begin() + 2);
  out.insert(out.end(), {0xFF, 0xE1, static_cast<uint8_t>(length >> 8),
                         static_cast<uint8_t>(length), 'E', 'x', 'i', 'f', 0, 0});
  out.insert(out.end(), tiff.begin(), tiff.end());
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

}  // namespace kestrune::test
