// SPDX-License-Identifier: MIT
#include "JpegTestSupport.h"

#include <cctype>
#include <cmath>
#include <stdexcept>

namespace kestrune::test {

// Reads and writes binary grey (P5) and colour (P6) any-map files at 8 bits a sample, and derives
// reference pictures from them. Djpeg and Cjpeg pass pictures to and from the command-line tools
// through such files in a temporary folder. ExpectedTurnedJpeg chains Djpeg, Rotate and Cjpeg to
// produce the bytes a turned JPEG is compared with. Segments walks a JPEG's markers. THandJpeg
// assembles a file in call order: the constructor writes SOI, DQT, SOF and (for Huffman files)
// DHT; DcScan and EmptyAcScans append scans; End adds EOI.
TPnm ReadPnm(const std::string& path) {
  std::vector<uint8_t> bytes = ReadFileBytes(path);
  // Header: four whitespace-separated fields, '#' comments allowed, one whitespace byte after.
  size_t at = 0;
  // Skips whitespace before a token and '#' comments up to their newline, and also consumes the
  // one whitespace byte that ends the token. After the maxval field, `at` therefore points at the
  // first sample.
  auto field = [&]() {
    std::string token;
    while (at < bytes.size()) {
      char c = static_cast<char>(bytes[at]);
      if (c == '#') {
        while (at < bytes.size() && bytes[at] != '\n') ++at;
      } else if (std::isspace(static_cast<unsigned char>(c))) {
        ++at;
        if (!token.empty()) break;
      } else {
        token += c;
        ++at;
      }
    }
    return token;
  };
  std::string magic = field();
  TPnm picture;
  // std::stoi throws when a field is not a number, including an empty field at the end of the
  // file.
  picture.width = std::stoi(field());
  picture.height = std::stoi(field());
  int maxval = std::stoi(field());
  if ((magic != "P5" && magic != "P6") || maxval != 255)
    throw std::runtime_error("not a PNM: " + path);
  picture.channels = magic == "P5" ? 1 : 3;
  picture.samples.assign(bytes.begin() + static_cast<ptrdiff_t>(at), bytes.end());
  // Cuts trailing bytes, or pads short sample data with zeros, to exactly width x height x
  // channels.
  picture.samples.resize(static_cast<size_t>(picture.width) * picture.height * picture.channels);
  return picture;
}

void WritePnm(const std::string& path, const TPnm& picture) {
  std::string header = (picture.channels == 1 ? "P5\n" : "P6\n") + std::to_string(picture.width) +
                       " " + std::to_string(picture.height) + "\n255\n";
  std::vector<uint8_t> bytes(header.begin(), header.end());
  bytes.insert(bytes.end(), picture.samples.begin(), picture.samples.end());
  WriteFileBytes(path, bytes);
}

TPnm SyntheticPicture(int width, int height, bool detailed) {
  TPnm picture{width, height, 3, {}};
  picture.samples.resize(static_cast<size_t>(width) * height * 3);
  uint32_t noise = 12345;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // A linear congruential step on a 32-bit unsigned value, so it wraps modulo 2^32 and repeats
      // the same noise on every call.
      noise = noise * 1103515245u + 12345u;
      uint8_t* p = &picture.samples[(static_cast<size_t>(y) * width + x) * 3];
      // With width 256 and height 90, the box is x 65..127 and y 31..44, where red is held at 230.
      bool box = detailed && x > width / 4 && x < width / 2 && y > height / 3 && y < height / 2;
      // Spreads red from 0 to 255 across the row: with width 256, x 255 gives 255. std::max keeps
      // a one-pixel-wide picture from dividing by zero.
      p[0] = static_cast<uint8_t>(box ? 230 : x * 255 / std::max(1, width - 1));
      p[1] = static_cast<uint8_t>(y * 255 / std::max(1, height - 1));
      // The wave spans 28..228, and the noise adds 0..15 from bits 16-19, so the sum never leaves
      // a byte.
      p[2] = static_cast<uint8_t>(128 + 100 * std::sin((x + 2 * y) / 9.0) +
                                  (detailed ? (noise >> 16) & 15 : 0));
    }
  return picture;
}

TPnm Rotate(const TPnm& picture, bool clockwise) {
  TPnm out{picture.height, picture.width, picture.channels, {}};
  out.samples.resize(picture.samples.size());
  const int w = picture.width, h = picture.height, n = picture.channels;
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) {
      // Source row r becomes output column x. In a 3-wide, 2-high picture turned clockwise, (r 0,
      // c 0) lands at x 1, y 0: the top right of the 2-wide result.
      int x = clockwise ? h - 1 - r : r, y = clockwise ? c : w - 1 - c;
      for (int k = 0; k < n; ++k)
        out.samples[(static_cast<size_t>(y) * out.width + x) * n + k] =
            picture.samples[(static_cast<size_t>(r) * w + c) * n + k];
    }
  return out;
}

TPnm GreyToRgb(const TPnm& picture) {
  TPnm out{picture.width, picture.height, 3, {}};
  for (uint8_t v : picture.samples) out.samples.insert(out.samples.end(), {v, v, v});
  return out;
}

TPnm FromBitmap(const TBitmap& bitmap) {
  // Converts a copy so that the caller's bitmap keeps its format. Bytes 2, 1, 0 of each 4-byte
  // pixel are then read as red, green, blue.
  TBitmap copy;
  copy.Assign(bitmap);
  copy.SetPixelFormat(TPixelFormat::pf32bit);
  TPnm out{copy.Width(), copy.Height(), 3, {}};
  for (int y = 0; y < copy.Height(); ++y) {
    const uint8_t* row = copy.ScanLine(y);
    for (int x = 0; x < copy.Width(); ++x)
      out.samples.insert(out.samples.end(), {row[4 * x + 2], row[4 * x + 1], row[4 * x]});
  }
  return out;
}

double Psnr(const TPnm& a, const TPnm& b) {
  // Returns 0 for pictures of different sample counts or no samples, and 99 for identical ones.
  if (a.samples.size() != b.samples.size() || a.samples.empty()) return 0;
  double sum = 0;
  for (size_t i = 0; i < a.samples.size(); ++i) {
    double d = double(a.samples[i]) - double(b.samples[i]);
    sum += d * d;
  }
  if (sum == 0) return 99;
  // If every sample is off by one, sum equals the sample count and the result is 10 log10(65025),
  // about 48.1 dB.
  return 10 * std::log10(255.0 * 255.0 * a.samples.size() / sum);
}

bool HaveJpegTools() {
  return RunCommand("command -v djpeg && command -v cjpeg") == 0;
}

TPnm Djpeg(const std::string& jpeg, const std::string& options) {
  TempDir dir;
  std::string out = dir / "decoded.pnm";
  std::string err;
  // `options` is spliced in unquoted so that several flags can be passed, while both paths are
  // quoted. The temporary folder is removed only after ReadPnm has read the output.
  int status = RunCommand(
      "djpeg " + options + " -outfile " + ShellQuote(out) + " " + ShellQuote(jpeg), nullptr, &err);
  // Status 2: finished with warnings (data that ends early, say).
  if (status != 0 && status != 2) throw std::runtime_error("djpeg failed: " + err);
  return ReadPnm(out);
}

void Cjpeg(const TPnm& picture, const std::string& options, const std::string& out) {
  TempDir dir;
  std::string in = dir / "picture.pnm";
  WritePnm(in, picture);
  std::string err;
  int status = RunCommand(
      "cjpeg " + options + " -outfile " + ShellQuote(out) + " " + ShellQuote(in), nullptr, &err);
  if (status != 0) throw std::runtime_error("cjpeg failed: " + err);
}

std::vector<uint8_t> ExpectedTurnedJpeg(const std::string& input, const std::string& djpeg_options,
                                        bool clockwise, int quality, const TempDir& dir,
                                        const std::string& cjpeg_options) {
  // Both sides use the float DCT, and the encode is baseline.
  TPnm upright = Djpeg(input, "-dct float " + djpeg_options);
  // A grey input is widened to three channels so that cjpeg encodes a colour picture.
  if (upright.channels == 1) upright = GreyToRgb(upright);
  Cjpeg(Rotate(upright, clockwise),
        "-dct float -baseline -quality " + std::to_string(quality) + " " + cjpeg_options,
        dir / "expected.jpg");
  return ReadFileBytes(dir / "expected.jpg");
}

std::vector<TSegment> Segments(const std::vector<uint8_t>& file) {
  std::vector<TSegment> segments;
  size_t i = 0;
  // Needs two bytes for a marker. Bytes after EOI are never read.
  while (i + 1 < file.size()) {
    if (file[i] != 0xFF) throw std::runtime_error("no marker at " + std::to_string(i));
    uint8_t marker = file[i + 1];
    i += 2;
    // SOI and EOI carry no length field.
    if (marker == 0xD8 || marker == 0xD9) {
      segments.push_back({marker, {}});
      if (marker == 0xD9) break;
      continue;
    }
    if (i + 2 > file.size()) throw std::runtime_error("cut segment");
    // The big-endian length counts its own two bytes. A length of 0x0043 (67) gives a 65-byte
    // body.
    size_t length = size_t{file[i]} << 8 | file[i + 1];
    if (length < 2 || i + length > file.size()) throw std::runtime_error("bad segment length");
    segments.push_back(
        {marker, std::vector<uint8_t>(file.begin() + i + 2, file.begin() + i + length)});
    i += length;
    if (marker == 0xDA) {
      // Entropy-coded data: runs to the next marker that is neither a stuffed 0x00 nor a
      // restart marker (restart markers are recorded as segments of their own).
      while (i + 1 < file.size()) {
        // 0xFF 0x00 is a stuffed data byte and is skipped. Any other marker except RST0-7 ends the
        // data, with i left on its 0xFF.
        if (file[i] == 0xFF && file[i + 1] != 0x00) {
          if (file[i + 1] >= 0xD0 && file[i + 1] <= 0xD7) {
            segments.push_back({file[i + 1], {}});
            i += 2;
            continue;
          }
          break;
        }
        ++i;
      }
    }
  }
  return segments;
}

THandJpeg::THandJpeg(int width, int height, int components, bool progressive, bool arithmetic)
    : components_(components), progressive_(progressive) {
  // Blocks are counted per component with partial blocks rounded up: 64 x 128 x 1 gives 8 x 16 x 1
  // = 128.
  blocks_ = static_cast<size_t>((width + 7) / 8) * static_cast<size_t>((height + 7) / 8) *
            static_cast<size_t>(components);
  bytes_ = {0xFF, 0xD8};              // SOI
  std::vector<uint8_t> dqt = {0x00};  // 8-bit table 0
  dqt.insert(dqt.end(), 64, 1);       // every step 1
  Segment(0xDB, dqt);
  std::vector<uint8_t> frame = {8,  // sample precision
                                static_cast<uint8_t>(height >> 8),
                                static_cast<uint8_t>(height),
                                static_cast<uint8_t>(width >> 8),
                                static_cast<uint8_t>(width),
                                static_cast<uint8_t>(components)};
  for (int c = 1; c <= components; ++c)
    frame.insert(frame.end(), {static_cast<uint8_t>(c), 0x11, 0});  // id, 1x1, table 0
  // SOF0 / SOF2 (Huffman), SOF9 / SOF10 (arithmetic, whose default conditioning needs no
  // table).
  Segment(arithmetic ? (progressive ? 0xCA : 0xC9) : (progressive ? 0xC2 : 0xC0), frame);
  // Arithmetic files get no DHT.
  if (arithmetic) return;
  std::vector<uint8_t> dht;
  for (uint8_t table_class : {0x00, 0x10}) {  // DC table 0, AC table 0
    dht.push_back(table_class);
    // The 16 counts of code lengths: one code of length 1 and none longer, so the single code is
    // the bit 0.
    dht.push_back(1);              // one code of length 1 ...
    dht.insert(dht.end(), 15, 0);  // ... and none longer
    dht.push_back(0x00);           // its symbol: DC category 0 / AC end of block
  }
  Segment(0xC4, dht);
}

THandJpeg& THandJpeg::DcScan(double fraction) {
  std::vector<uint8_t> sos = {static_cast<uint8_t>(components_)};
  for (int c = 1; c <= components_; ++c) sos.insert(sos.end(), {static_cast<uint8_t>(c), 0x00});
  // Progressive: spectral range 0..0 (DC only). Sequential: 0..63. Successive approximation is 0.
  sos.insert(sos.end(), {0, static_cast<uint8_t>(progressive_ ? 0 : 63), 0});  // Ss, Se, Ah Al
  Segment(0xDA, sos);
  // Each block costs one bit in a progressive DC scan and two in a sequential scan.
  const size_t bits = blocks_ * (progressive_ ? 1 : 2);
  // Zero bytes read as repeated 0 codes. 128 progressive blocks give 16 bytes; a fraction of 0.5
  // gives 8, which leaves the scan short.
  bytes_.insert(bytes_.end(), static_cast<size_t>(static_cast<double>((bits + 7) / 8) * fraction),
                0x00);
  return *this;
}

THandJpeg& THandJpeg::EmptyAcScans(int count) {
  // The SOS body: one component (id 1, tables 0), spectral range 1..63, and successive
  // approximation 0. No entropy bytes follow it.
  for (int i = 0; i < count; ++i) Segment(0xDA, {1, 1, 0x00, 1, 63, 0});
  return *this;
}

std::vector<uint8_t> THandJpeg::End() const {
  // Returns a copy, so the builder can still be extended and ended again.
  std::vector<uint8_t> file = bytes_;
  file.insert(file.end(), {0xFF, 0xD9});
  return file;
}

void THandJpeg::Segment(uint8_t marker, const std::vector<uint8_t>& body) {
  // The length written counts its own two bytes besides the body.
  const size_t length = body.size() + 2;
  bytes_.insert(bytes_.end(),
                {0xFF, marker, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)});
  bytes_.insert(bytes_.end(), body.begin(), body.end());
}

}  // namespace kestrune::test
