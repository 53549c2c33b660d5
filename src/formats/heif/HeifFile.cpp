// SPDX-License-Identifier: MIT
#include "formats/heif/HeifFile.h"
#include "platform/LoadedLibrary.h"

#include <libheif/heif.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "picture/PixelLimits.h"
#include "platform/ThreadBudget.h"

namespace kestrune {

namespace {

// The library's functions, loaded when a file of its format is first read
// (platform/LoadedLibrary.h).
struct TApi {
  // Each pointer has the exact type of the header's declaration, so a call through it checks its
  // arguments as a direct call would. All stay null until Api() finds them.
  decltype(&::heif_context_alloc) heif_context_alloc = nullptr;
  decltype(&::heif_context_free) heif_context_free = nullptr;
  decltype(&::heif_context_get_number_of_top_level_images)
      heif_context_get_number_of_top_level_images = nullptr;
  decltype(&::heif_context_get_primary_image_handle) heif_context_get_primary_image_handle =
      nullptr;
  decltype(&::heif_context_read_from_file) heif_context_read_from_file = nullptr;
  decltype(&::heif_context_set_max_decoding_threads) heif_context_set_max_decoding_threads =
      nullptr;
  decltype(&::heif_context_set_maximum_image_size_limit) heif_context_set_maximum_image_size_limit =
      nullptr;
  decltype(&::heif_decode_image) heif_decode_image = nullptr;
  decltype(&::heif_decoding_options_alloc) heif_decoding_options_alloc = nullptr;
  decltype(&::heif_decoding_options_free) heif_decoding_options_free = nullptr;
  decltype(&::heif_image_get_bits_per_pixel_range) heif_image_get_bits_per_pixel_range = nullptr;
  decltype(&::heif_image_get_height) heif_image_get_height = nullptr;
  decltype(&::heif_image_get_plane_readonly) heif_image_get_plane_readonly = nullptr;
  decltype(&::heif_image_get_width) heif_image_get_width = nullptr;
  decltype(&::heif_image_handle_get_height) heif_image_handle_get_height = nullptr;
  decltype(&::heif_image_handle_get_list_of_metadata_block_IDs)
      heif_image_handle_get_list_of_metadata_block_IDs = nullptr;
  decltype(&::heif_image_handle_get_luma_bits_per_pixel) heif_image_handle_get_luma_bits_per_pixel =
      nullptr;
  decltype(&::heif_image_handle_get_metadata) heif_image_handle_get_metadata = nullptr;
  decltype(&::heif_image_handle_get_metadata_size) heif_image_handle_get_metadata_size = nullptr;
  decltype(&::heif_image_handle_get_nclx_color_profile) heif_image_handle_get_nclx_color_profile =
      nullptr;
  decltype(&::heif_image_handle_get_raw_color_profile) heif_image_handle_get_raw_color_profile =
      nullptr;
  decltype(&::heif_image_handle_get_raw_color_profile_size)
      heif_image_handle_get_raw_color_profile_size = nullptr;
  decltype(&::heif_image_handle_get_width) heif_image_handle_get_width = nullptr;
  decltype(&::heif_image_handle_has_alpha_channel) heif_image_handle_has_alpha_channel = nullptr;
  decltype(&::heif_image_handle_is_premultiplied_alpha) heif_image_handle_is_premultiplied_alpha =
      nullptr;
  decltype(&::heif_image_handle_release) heif_image_handle_release = nullptr;
  decltype(&::heif_image_release) heif_image_release = nullptr;
  decltype(&::heif_nclx_color_profile_free) heif_nclx_color_profile_free = nullptr;
  std::string Error;  // why the library could not be loaded
};

// Loads the library and looks up every function once, on the first call; the static initialisation
// runs once even when threads race. Every later call throws EHeif with the same load error, so a
// failed load is reported on each use rather than only the first.
const TApi& Api() {
  static const TApi loaded = [] {
    TApi api;
    // Static, so the library stays loaded for the program's life and the function pointers copied
    // into the table stay valid.
    static TLoadedLibrary heif(KESTRUNE_HEIF_LIBRARY);
    heif.Find("heif_context_alloc", api.heif_context_alloc);
    heif.Find("heif_context_free", api.heif_context_free);
    heif.Find("heif_context_get_number_of_top_level_images",
              api.heif_context_get_number_of_top_level_images);
    heif.Find("heif_context_get_primary_image_handle", api.heif_context_get_primary_image_handle);
    heif.Find("heif_context_read_from_file", api.heif_context_read_from_file);
    heif.Find("heif_context_set_max_decoding_threads", api.heif_context_set_max_decoding_threads);
    heif.Find("heif_context_set_maximum_image_size_limit",
              api.heif_context_set_maximum_image_size_limit);
    heif.Find("heif_decode_image", api.heif_decode_image);
    heif.Find("heif_decoding_options_alloc", api.heif_decoding_options_alloc);
    heif.Find("heif_decoding_options_free", api.heif_decoding_options_free);
    heif.Find("heif_image_get_bits_per_pixel_range", api.heif_image_get_bits_per_pixel_range);
    heif.Find("heif_image_get_height", api.heif_image_get_height);
    heif.Find("heif_image_get_plane_readonly", api.heif_image_get_plane_readonly);
    heif.Find("heif_image_get_width", api.heif_image_get_width);
    heif.Find("heif_image_handle_get_height", api.heif_image_handle_get_height);
    heif.Find("heif_image_handle_get_list_of_metadata_block_IDs",
              api.heif_image_handle_get_list_of_metadata_block_IDs);
    heif.Find("heif_image_handle_get_luma_bits_per_pixel",
              api.heif_image_handle_get_luma_bits_per_pixel);
    heif.Find("heif_image_handle_get_metadata", api.heif_image_handle_get_metadata);
    heif.Find("heif_image_handle_get_metadata_size", api.heif_image_handle_get_metadata_size);
    heif.Find("heif_image_handle_get_nclx_color_profile",
              api.heif_image_handle_get_nclx_color_profile);
    heif.Find("heif_image_handle_get_raw_color_profile",
              api.heif_image_handle_get_raw_color_profile);
    heif.Find("heif_image_handle_get_raw_color_profile_size",
              api.heif_image_handle_get_raw_color_profile_size);
    heif.Find("heif_image_handle_get_width", api.heif_image_handle_get_width);
    heif.Find("heif_image_handle_has_alpha_channel", api.heif_image_handle_has_alpha_channel);
    heif.Find("heif_image_handle_is_premultiplied_alpha",
              api.heif_image_handle_is_premultiplied_alpha);
    heif.Find("heif_image_handle_release", api.heif_image_handle_release);
    heif.Find("heif_image_release", api.heif_image_release);
    heif.Find("heif_nclx_color_profile_free", api.heif_nclx_color_profile_free);
    // Copies the library's own account of what failed, for the check below.
    if (api.Error.empty()) api.Error = heif.Error();
    return api;
  }();
  if (!loaded.Error.empty()) throw EHeif(loaded.Error);
  return loaded;
}

// The longest side libheif is let to take: the pixel cap's square root is far below it, so
// only a picture the cap refuses anyway reaches it.
constexpr int kMaxSide = 1 << 16;
// An EXIF block larger than this is not read (a JPEG file holds at most 64 KiB of it).
constexpr size_t kMaxExifBytes = size_t{1} << 20;
// Helper threads asked for to decode a grid picture's tiles.
constexpr int kTileThreads = 4;

// Turns a libheif result into EHeif and keeps its message. A null or empty message becomes
// "unknown error", and trailing line breaks and spaces are trimmed, so "Invalid input\n " reads
// "Invalid input".
void Check(const heif_error& error) {
  if (error.code == heif_error_Ok) return;
  std::string text = error.message && *error.message ? error.message : "unknown error";
  // Some of libheif's texts end in a line break.
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  throw EHeif(text);
}

// These release through the loaded table, so a unique_ptr holding a heif object frees it on every
// path out, including a throw.
struct TImageDeleter {
  void operator()(heif_image* image) const { Api().heif_image_release(image); }
};
struct TOptionsDeleter {
  void operator()(heif_decoding_options* options) const {
    Api().heif_decoding_options_free(options);
  }
};

}  // namespace

// The file's size is taken first for the data check in Decode, and a stat failure is raised with
// its errno. If reading or finding the primary picture throws, the context is freed here, since a
// constructor that throws runs no destructor.
THeifFile::THeifFile(const std::string& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) throw EFOpenError(path, errno);
  file_size_ = static_cast<uint64_t>(info.st_size);
  context_ = Api().heif_context_alloc();
  if (!context_) RaiseOutOfMemory();
  // Set before reading, so the limit is in force while the file is parsed.
  Api().heif_context_set_maximum_image_size_limit(context_, kMaxSide);
  try {
    Check(Api().heif_context_read_from_file(context_, path.c_str(), nullptr));
    Check(Api().heif_context_get_primary_image_handle(context_, &handle_));
  } catch (...) {
    Api().heif_context_free(context_);
    throw;
  }
}

// The handle is released before the context it came from.
THeifFile::~THeifFile() {
  if (handle_) Api().heif_image_handle_release(handle_);
  Api().heif_context_free(context_);
}

// Sizes and alpha come from the primary picture's handle, without decoding any pixels.
TPictureProbe THeifFile::Probe() const {
  TPictureProbe probe;
  probe.Width = Api().heif_image_handle_get_width(handle_);
  probe.Height = Api().heif_image_handle_get_height(handle_);
  probe.HasAlpha = Api().heif_image_handle_has_alpha_channel(handle_) != 0;
  return probe;
}

// Counts the file's top-level pictures; the other methods read only the primary one.
int THeifFile::Pictures() const {
  return Api().heif_context_get_number_of_top_level_images(context_);
}

// Gives the luma bit depth as stored; Decode still delivers 8 bits per channel.
int THeifFile::Depth() const {
  return Api().heif_image_handle_get_luma_bits_per_pixel(handle_);
}

// An ICC profile is copied when its size lies between 1 byte and 16 MiB (kMaxExifBytes times 16).
// A failed fetch leaves it empty rather than a zeroed buffer. The nclx code points are taken
// alongside it, so a description can hold both, and SourceProfile uses the ICC profile first.
TColourDescription THeifFile::Colours() const {
  TColourDescription colours;
  const size_t size = Api().heif_image_handle_get_raw_color_profile_size(handle_);
  if (size > 0 && size <= kMaxExifBytes * 16) {
    colours.Icc.resize(size);
    if (Api().heif_image_handle_get_raw_color_profile(handle_, colours.Icc.data()).code !=
        heif_error_Ok)
      colours.Icc.clear();
  }
  heif_color_profile_nclx* nclx = nullptr;
  if (Api().heif_image_handle_get_nclx_color_profile(handle_, &nclx).code == heif_error_Ok &&
      nclx) {
    colours.Nclx = TNclx{static_cast<int>(nclx->color_primaries),
                         static_cast<int>(nclx->transfer_characteristics)};
    // The library's copy is freed once its two codes are taken.
    Api().heif_nclx_color_profile_free(nclx);
  }
  return colours;
}

// Only the first block listed under "Exif" is asked for. An absent, tiny, oversized or unreadable
// block yields an empty vector.
std::vector<uint8_t> THeifFile::Exif() const {
  heif_item_id id = 0;
  if (Api().heif_image_handle_get_list_of_metadata_block_IDs(handle_, "Exif", &id, 1) != 1)
    return {};
  const size_t size = Api().heif_image_handle_get_metadata_size(handle_, id);
  if (size < 4 || size > kMaxExifBytes) return {};
  std::vector<uint8_t> block(size);
  if (Api().heif_image_handle_get_metadata(handle_, id, block.data()).code != heif_error_Ok)
    return {};
  // The block starts with the offset of the TIFF header past these four bytes.
  const uint32_t offset =
      uint32_t{block[0]} << 24 | uint32_t{block[1]} << 16 | uint32_t{block[2]} << 8 | block[3];
  // Size is at least 4 here, so size - 4 cannot wrap. With bytes 00 00 00 06 the offset is 6, and
  // the returned TIFF data starts at block[10]; an offset of exactly size - 4 returns nothing.
  if (offset > size - 4) return {};
  return std::vector<uint8_t>(block.begin() + 4 + offset, block.end());
}

// Checks the picture's size against the pixel cap and the file's length before any decoding, with
// the product saturating rather than wrapping, so a header claiming a huge picture is refused
// cheaply.
std::unique_ptr<TBitmap> THeifFile::Decode() const {
  const TPictureProbe probe = Probe();
  CheckPixelCount(probe.Width, probe.Height);
  if (!DataCanHold(SaturatingProduct(static_cast<uint64_t>(probe.Width),
                                     static_cast<uint64_t>(probe.Height)),
                   file_size_, kHeifPixelsPerByte))
    throw EHeif("not enough data for a picture of " + std::to_string(probe.Width) + " x " +
                std::to_string(probe.Height) + " pixels");
  // The tiles of a grid picture are decoded on helper threads, as many as the budget lends.
  THelperThreads helpers(kTileThreads);
  // Set before decoding, as the number of threads the library may use for this context.
  Api().heif_context_set_max_decoding_threads(context_, helpers.Count());
  std::unique_ptr<heif_decoding_options, TOptionsDeleter> options(
      Api().heif_decoding_options_alloc());
  if (!options) RaiseOutOfMemory();
  // Deeper pictures are reduced to 8 bits per channel, which the check below insists on.
  options->convert_hdr_to_8bit = 1;
  const bool alpha = probe.HasAlpha;
  heif_image* decoded = nullptr;
  // Interleaved RGB gives 3 bytes per pixel and RGBA gives 4, in red, green, blue order.
  Check(Api().heif_decode_image(handle_, &decoded, heif_colorspace_RGB,
                                alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB,
                                options.get()));
  // Owned from here, so the decoded picture is released even when the checks below throw.
  const std::unique_ptr<heif_image, TImageDeleter> image(decoded);
  const int width = Api().heif_image_get_width(decoded, heif_channel_interleaved);
  const int height = Api().heif_image_get_height(decoded, heif_channel_interleaved);
  int stride = 0;
  const uint8_t* plane =
      Api().heif_image_get_plane_readonly(decoded, heif_channel_interleaved, &stride);
  // The bitmap is sized from the decoded picture, so it must match the probe that passed the pixel
  // cap and the data check.
  if (!plane || width != probe.Width || height != probe.Height ||
      Api().heif_image_get_bits_per_pixel_range(decoded, heif_channel_interleaved) != 8)
    throw EHeif("the decoded picture is not the one the file describes");
  const bool premultiplied = alpha && Api().heif_image_handle_is_premultiplied_alpha(handle_);
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->Allocate32(width, height);
  const int channels = alpha ? 4 : 3;
  for (int y = 0; y < height; ++y) {
    // Rows are stepped by the library's stride, which may exceed width times channels.
    const uint8_t* in = plane + static_cast<size_t>(y) * static_cast<size_t>(stride);
    uint8_t* out = bitmap->ScanLine(y);
    for (int x = 0; x < width; ++x, in += channels, out += 4) {
      // Pictures without alpha come out opaque.
      const uint8_t a = alpha ? in[3] : 255;
      // Premultiplied colour is divided back by alpha with rounding, capped at 255, and written in
      // reverse order: red 100 at alpha 128 gives (25500 + 64) / 128 = 199. Alpha 0 and 255 copy
      // the values as they are, which also avoids dividing by zero.
      if (premultiplied && a != 0 && a != 255) {
        for (int c = 0; c < 3; ++c)
          out[2 - c] = static_cast<uint8_t>(std::min(255, (in[c] * 255 + a / 2) / a));
      } else {
        // Red and blue swap places to give the bitmap's blue, green, red order.
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
      }
      // The fourth byte carries alpha as decoded.
      out[3] = a;
    }
  }
  return bitmap;
}

}  // namespace kestrune
