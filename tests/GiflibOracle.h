// giflib as the independent decoder of the encoder and writer suites (link with `gif`).
#pragma once

#include <gif_lib.h>

#include <cstring>
#include <string>
#include <vector>

namespace kestrune::test {

// One image of the file as giflib read it: `pixels` holds one colour-table index per byte, width x
// height of them, with no colours looked up.
struct GiflibFrame {
  int width = 0, height = 0;
  bool interlaced = false;
  std::vector<uint8_t> pixels;  // rows top to bottom, de-interlaced
};

// `ok` is false, with `error` set from GifErrorString, when the header or any image cannot be
// read; the screen size and frames are then left empty.
struct GiflibResult {
  bool ok = false;
  std::string error;
  std::string version;  // "87a" or "89a"
  int screen_width = 0, screen_height = 0;
  std::vector<GiflibFrame> frames;
};

// Decodes a whole GIF held in memory with DGifSlurp.
inline GiflibResult GiflibDecode(const std::vector<uint8_t>& file) {
  // The read position within the vector, handed to giflib through UserData so that the callback
  // can find it.
  struct Source {
    const std::vector<uint8_t>* bytes;
    size_t at;
  } source{&file, 0};
  // Copies at most n bytes and fewer at the end of the data: with 10 bytes left and n = 16 it
  // copies 10 and returns 10, so giflib sees a short read. `at` never passes the size, so the
  // subtraction cannot wrap.
  auto read = [](GifFileType* gif, GifByteType* out, int n) -> int {
    auto* s = static_cast<Source*>(gif->UserData);
    const size_t take = std::min(static_cast<size_t>(n), s->bytes->size() - s->at);
    std::memcpy(out, s->bytes->data() + s->at, take);
    s->at += take;
    return static_cast<int>(take);
  };
  GiflibResult result;
  int error = 0;
  // On failure DGifOpen returns null with the reason in `error`, and nothing is left to close.
  GifFileType* gif = DGifOpen(&source, read, &error);
  if (!gif) {
    result.error = GifErrorString(error);
    return result;
  }
  if (DGifSlurp(gif) != GIF_OK) {
    result.error = GifErrorString(gif->Error);
  } else {
    result.ok = true;
    result.screen_width = gif->SWidth;
    result.screen_height = gif->SHeight;
    for (int i = 0; i < gif->ImageCount; ++i) {
      const SavedImage& image = gif->SavedImages[i];
      GiflibFrame frame;
      frame.width = image.ImageDesc.Width;
      frame.height = image.ImageDesc.Height;
      frame.interlaced = image.ImageDesc.Interlace;
      // The product is taken in size_t so that a large width times height does not overflow int.
      frame.pixels.assign(image.RasterBits,
                          image.RasterBits + static_cast<size_t>(frame.width) * frame.height);
      result.frames.push_back(std::move(frame));
    }
  }
  // The version is bytes 3 to 5 of the signature ("GIF89a" gives "89a"). It is taken from the raw
  // bytes even when decoding failed, and stays empty for files under 6 bytes.
  if (file.size() >= 6) result.version.assign(file.begin() + 3, file.begin() + 6);
  DGifCloseFile(gif, &error);
  return result;
}

}  // namespace kestrune::test
