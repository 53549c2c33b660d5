// SPDX-License-Identifier: MIT
#include "formats/tiff/TiffFile.h"
#include "platform/LoadedLibrary.h"

#include <sys/stat.h>
#include <tiffio.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "picture/PixelLimits.h"

namespace kestrune {

namespace {

// The library's functions, loaded when a file of its format is first read
// (platform/LoadedLibrary.h).
struct TApi {
  // Each pointer is declared with decltype of the libtiff function it is named after, so calls
  // through it keep that function's signature; all stay null until Api() fills them.
  decltype(&::TIFFClose) TIFFClose = nullptr;
  decltype(&::TIFFGetField) TIFFGetField = nullptr;
  decltype(&::TIFFGetFieldDefaulted) TIFFGetFieldDefaulted = nullptr;
  decltype(&::TIFFNumberOfDirectories) TIFFNumberOfDirectories = nullptr;
  decltype(&::TIFFOpenExt) TIFFOpenExt = nullptr;
  decltype(&::TIFFOpenOptionsAlloc) TIFFOpenOptionsAlloc = nullptr;
  decltype(&::TIFFOpenOptionsFree) TIFFOpenOptionsFree = nullptr;
  decltype(&::TIFFOpenOptionsSetErrorHandlerExtR) TIFFOpenOptionsSetErrorHandlerExtR = nullptr;
  decltype(&::TIFFOpenOptionsSetMaxSingleMemAlloc) TIFFOpenOptionsSetMaxSingleMemAlloc = nullptr;
  decltype(&::TIFFOpenOptionsSetWarningHandlerExtR) TIFFOpenOptionsSetWarningHandlerExtR = nullptr;
  decltype(&::TIFFRGBAImageBegin) TIFFRGBAImageBegin = nullptr;
  decltype(&::TIFFRGBAImageEnd) TIFFRGBAImageEnd = nullptr;
  decltype(&::TIFFRGBAImageGet) TIFFRGBAImageGet = nullptr;
  decltype(&::TIFFRGBAImageOK) TIFFRGBAImageOK = nullptr;
  decltype(&::TIFFReadEXIFDirectory) TIFFReadEXIFDirectory = nullptr;
  decltype(&::TIFFSetDirectory) TIFFSetDirectory = nullptr;
  std::string Error;  // why the library could not be loaded
};

// Loads libtiff and looks up its functions once, on first use (a function-local static). A load
// failure is kept in Error, and every later call throws the same ETiff text. The library object is
// static, so it outlives this lambda and the pointers taken from it.
const TApi& Api() {
  static const TApi loaded = [] {
    TApi api;
    static TLoadedLibrary tiff(KESTRUNE_TIFF_LIBRARY);
    tiff.Find("TIFFClose", api.TIFFClose);
    tiff.Find("TIFFGetField", api.TIFFGetField);
    tiff.Find("TIFFGetFieldDefaulted", api.TIFFGetFieldDefaulted);
    tiff.Find("TIFFNumberOfDirectories", api.TIFFNumberOfDirectories);
    tiff.Find("TIFFOpenExt", api.TIFFOpenExt);
    tiff.Find("TIFFOpenOptionsAlloc", api.TIFFOpenOptionsAlloc);
    tiff.Find("TIFFOpenOptionsFree", api.TIFFOpenOptionsFree);
    tiff.Find("TIFFOpenOptionsSetErrorHandlerExtR", api.TIFFOpenOptionsSetErrorHandlerExtR);
    tiff.Find("TIFFOpenOptionsSetMaxSingleMemAlloc", api.TIFFOpenOptionsSetMaxSingleMemAlloc);
    tiff.Find("TIFFOpenOptionsSetWarningHandlerExtR", api.TIFFOpenOptionsSetWarningHandlerExtR);
    tiff.Find("TIFFRGBAImageBegin", api.TIFFRGBAImageBegin);
    tiff.Find("TIFFRGBAImageEnd", api.TIFFRGBAImageEnd);
    tiff.Find("TIFFRGBAImageGet", api.TIFFRGBAImageGet);
    tiff.Find("TIFFRGBAImageOK", api.TIFFRGBAImageOK);
    tiff.Find("TIFFReadEXIFDirectory", api.TIFFReadEXIFDirectory);
    tiff.Find("TIFFSetDirectory", api.TIFFSetDirectory);
    if (api.Error.empty()) api.Error = tiff.Error();
    return api;
  }();
  if (!loaded.Error.empty()) throw ETiff(loaded.Error);
  return loaded;
}

// The EXIF sub-IFD's pointer: its TIFF data are read by libtiff's own directory reader.
constexpr uint32_t kExifIfdTag = 34665;

// Stores libtiff's message in the std::string passed as user data (the file's error_), prefixed
// with the module name when there is one. vsnprintf cuts texts of more than 511 characters, and
// each call replaces the previous text, so only the last error is kept. Returning 1 marks the
// message as handled.
int KeepError(TIFF*, void* user_data, const char* module, const char* format, va_list args) {
  char text[512];
  std::vsnprintf(text, sizeof text, format, args);
  auto* error = static_cast<std::string*>(user_data);
  *error = module && *module ? std::string(module) + ": " + text : std::string(text);
  return 1;
}

// Accepts and discards each warning text.
int DropWarning(TIFF*, void*, const char*, const char*, va_list) {
  return 1;
}

// Lets unique_ptr free the open options through the loaded library's TIFFOpenOptionsFree.
struct TOptionsDeleter {
  void operator()(TIFFOpenOptions* options) const { Api().TIFFOpenOptionsFree(options); }
};

}  // namespace

// The file's size is taken first with stat, for Decode's data test. libtiff then opens the file
// with a cap on each allocation, with errors routed into error_ and warnings dropped.
TTiffFile::TTiffFile(const std::string& path) : path_(path) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) throw EFOpenError(path, errno);
  file_size_ = static_cast<uint64_t>(info.st_size);
  std::unique_ptr<TIFFOpenOptions, TOptionsDeleter> options(Api().TIFFOpenOptionsAlloc());
  if (!options) RaiseOutOfMemory();
  Api().TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(),
                                            static_cast<tmsize_t>(kTiffMaxSingleAlloc));
  Api().TIFFOpenOptionsSetErrorHandlerExtR(options.get(), KeepError, &error_);
  Api().TIFFOpenOptionsSetWarningHandlerExtR(options.get(), DropWarning, nullptr);
  tiff_ = Api().TIFFOpenExt(path.c_str(), "r", options.get());
  // A failed open reports the last error KeepError caught, or this fallback text when there is
  // none.
  if (!tiff_) Fail("not a TIFF file");
  uint32_t width = 0, height = 0;
  uint16_t orientation = ORIENTATION_TOPLEFT;
  if (!Api().TIFFGetField(tiff_, TIFFTAG_IMAGEWIDTH, &width) ||
      !Api().TIFFGetField(tiff_, TIFFTAG_IMAGELENGTH, &height)) {
    // The handle is closed here because the destructor never runs when a constructor throws.
    Api().TIFFClose(tiff_);
    Fail("no picture size");
  }
  // Defaulted reads give libtiff's defaults when the Orientation or ExtraSamples tag is absent.
  Api().TIFFGetFieldDefaulted(tiff_, TIFFTAG_ORIENTATION, &orientation);
  uint16_t extra_count = 0;
  uint16_t* extra = nullptr;
  Api().TIFFGetFieldDefaulted(tiff_, TIFFTAG_EXTRASAMPLES, &extra_count, &extra);
  probe_.Width = width;
  probe_.Height = height;
  // Tag values outside 1 to 8, such as 0 or 9, become 1, the unrotated orientation.
  probe_.Orientation = orientation >= 1 && orientation <= 8 ? orientation : 1;
  // HasAlpha becomes true when any extra sample is associated or unassociated alpha; other kinds
  // of extra sample leave it false.
  for (uint16_t i = 0; i < extra_count && extra; ++i)
    probe_.HasAlpha =
        probe_.HasAlpha || extra[i] == EXTRASAMPLE_ASSOCALPHA || extra[i] == EXTRASAMPLE_UNASSALPHA;
}

TTiffFile::~TTiffFile() {
  if (tiff_) Api().TIFFClose(tiff_);
}

// Prefers the text KeepError kept over the fallback and clears it before throwing, so a later
// failure cannot report this one's stale text. error_ is mutable so that const members can do
// this.
void TTiffFile::Fail(const std::string& fallback) const {
  const std::string text = error_.empty() ? fallback : error_;
  error_.clear();
  throw ETiff(text);
}

// Counts the directories, then selects directory 0 again so the first page is current for Colours,
// Exif and Decode. A count of 0 is reported as 1.
int TTiffFile::Pages() const {
  const tdir_t pages = Api().TIFFNumberOfDirectories(tiff_);
  Api().TIFFSetDirectory(tiff_, 0);
  return std::max<int>(1, pages);
}

TColourDescription TTiffFile::Colours() const {
  TColourDescription colours;
  uint32_t size = 0;
  void* profile = nullptr;
  // Only a present, non-empty profile is copied into Icc; otherwise Icc stays empty.
  if (Api().TIFFGetField(tiff_, TIFFTAG_ICCPROFILE, &size, &profile) && profile && size > 0)
    colours.Icc.assign(static_cast<const uint8_t*>(profile),
                       static_cast<const uint8_t*>(profile) + size);
  return colours;
}

// The EXIF a TIFF file carries is its own IFD0 and Exif sub-IFD: the job wants the date
// fields of the sub-IFD, which it reads from a small TIFF block built of them.
std::vector<uint8_t> TTiffFile::Exif() const {
  // Returns empty when there is no Exif pointer, when the sub-IFD cannot be read, or when none of
  // the wanted tags holds text.
  toff_t offset = 0;
  if (!Api().TIFFGetField(tiff_, kExifIfdTag, &offset) || offset == 0) return {};
  // Reading the Exif IFD makes it libtiff's current directory, so both the failure path and the
  // success path select directory 0 again before Decode or Colours can run.
  if (!Api().TIFFReadEXIFDirectory(tiff_, offset)) {
    Api().TIFFSetDirectory(tiff_, 0);
    return {};
  }
  // DateTimeOriginal, CreateDate, OffsetTime*, SubSecTime*, as ASCII values.
  static constexpr uint16_t kTags[] = {0x9003, 0x9004, 0x9010, 0x9011,
                                       0x9012, 0x9290, 0x9291, 0x9292};
  std::vector<std::pair<uint16_t, std::string>> fields;
  for (const uint16_t tag : kTags) {
    const char* text = nullptr;
    if (Api().TIFFGetField(tiff_, tag, &text) && text) fields.emplace_back(tag, text);
  }
  Api().TIFFSetDirectory(tiff_, 0);
  if (fields.empty()) return {};
  // A little-endian TIFF block: IFD0 with only the Exif pointer, then the Exif IFD.
  std::vector<uint8_t> out = {'I', 'I', 42, 0, 8, 0, 0, 0};
  // These append 16- and 32-bit values low byte first, to match the II byte order.
  auto put16 = [&](uint32_t v) { out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8)}); };
  auto put32 = [&](uint32_t v) {
    out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
  };
  // IFD0 holds one entry: tag 0x8769 (34665, the same pointer as kExifIfdTag) of type 4, count 1.
  // It points at offset 26 = 8 header + 2 count + 12 entry + 4 next-IFD link, which is where the
  // Exif IFD starts.
  put16(1);
  put16(0x8769), put16(4), put32(1), put32(8 + 2 + 12 + 4);
  // IFD0's next-IFD link is 0, so no second IFD follows.
  put32(0);
  const uint32_t ifd = static_cast<uint32_t>(out.size());
  // Texts too long for an entry go after the Exif IFD. For example, three fields put the IFD at 26
  // and their values at 26 + 2 + 36 + 4 = 68.
  uint32_t values = ifd + 2 + 12 * static_cast<uint32_t>(fields.size()) + 4;
  put16(static_cast<uint32_t>(fields.size()));
  std::vector<uint8_t> tail;
  for (const auto& [tag, text] : fields) {
    // The count includes the terminating NUL, as TIFF ASCII values (type 2) do.
    const uint32_t count = static_cast<uint32_t>(text.size() + 1);
    put16(tag), put16(2), put32(count);
    // Up to four bytes (three characters and the NUL) sit zero-padded in the entry's value field.
    // A longer text, e.g. 19 characters with count 20, gets an offset into tail instead.
    if (count <= 4) {
      uint8_t inline_value[4] = {};
      std::memcpy(inline_value, text.c_str(), count);
      out.insert(out.end(), inline_value, inline_value + 4);
    } else {
      put32(values + static_cast<uint32_t>(tail.size()));
      tail.insert(tail.end(), text.c_str(), text.c_str() + count);
    }
  }
  // The Exif IFD's next-IFD link is 0; tail follows it at exactly the offset that values was
  // computed for.
  put32(0);
  out.insert(out.end(), tail.begin(), tail.end());
  return out;
}

std::unique_ptr<TBitmap> TTiffFile::Decode() const {
  // Size checks come before any allocation: first the pixel cap, then whether file_size_ bytes
  // could hold that many pixels. The saturating product keeps a huge width × height from wrapping
  // to a small number.
  CheckPixelCount(probe_.Width, probe_.Height);
  if (!DataCanHold(SaturatingProduct(static_cast<uint64_t>(probe_.Width),
                                     static_cast<uint64_t>(probe_.Height)),
                   file_size_, kTiffPixelsPerByte))
    throw ETiff("not enough data for a picture of " + std::to_string(probe_.Width) + " x " +
                std::to_string(probe_.Height) + " pixels");
  char message[1024] = {};
  // libtiff writes its reason into message, a buffer of 1024 characters.
  if (!Api().TIFFRGBAImageOK(tiff_, message)) throw ETiff(message);
  TIFFRGBAImage image;
  if (!Api().TIFFRGBAImageBegin(&image, tiff_, 0, message)) throw ETiff(message);
  // The rows as stored: the orientation asked for is the file's own, so nothing is flipped.
  image.req_orientation = image.orientation;
  const int width = static_cast<int>(probe_.Width), height = static_cast<int>(probe_.Height);
  auto bitmap = std::make_unique<TBitmap>();
  bool done = false;
  // TIFFRGBAImageEnd must run whether Allocate32 or the read throws or returns, to release what
  // Begin set up; hence the catch here and the call after the try block.
  try {
    bitmap->Allocate32(width, height);
    // The buffer starts zeroed, so any pixel the read does not fill holds 0.
    std::memset(bitmap->Bits(), 0, bitmap->RowBytes() * static_cast<size_t>(height));
    // libtiff fills width × height packed 32-bit pixels into the bitmap's memory.
    done = Api().TIFFRGBAImageGet(&image, reinterpret_cast<uint32_t*>(bitmap->Bits()), image.width,
                                  image.height) != 0;
  } catch (...) {
    Api().TIFFRGBAImageEnd(&image);
    throw;
  }
  Api().TIFFRGBAImageEnd(&image);
  // Fail is reached only after End, so the image state is released before the throw.
  if (!done) Fail("cannot read the picture");
  // libtiff's pixels are red, green, blue, alpha in memory, alpha associated.
  const bool alpha = probe_.HasAlpha;
  for (int y = 0; y < height; ++y) {
    uint8_t* p = bitmap->ScanLine(y);
    for (int x = 0; x < width; ++x, p += 4) {
      // Swapping bytes 0 and 2 turns R,G,B,A into the bitmap's B,G,R,A.
      std::swap(p[0], p[2]);
      // Without an alpha sample the fourth byte is forced to 255, fully opaque.
      const uint8_t a = alpha ? p[3] : 255;
      // Colour is divided back out of associated alpha, with rounding, and clamped at 255: e.g. 64
      // at a = 128 gives (64×255 + 64) / 128 = 128. Values of a equal to 0 or 255 skip the
      // division.
      if (alpha && a != 0 && a != 255)
        for (int c = 0; c < 3; ++c)
          p[c] = static_cast<uint8_t>(std::min(255, (p[c] * 255 + a / 2) / a));
      p[3] = a;
    }
  }
  return bitmap;
}

}  // namespace kestrune
