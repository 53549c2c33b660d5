// SPDX-License-Identifier: MIT
// giflib as the independent GIF decoder and encoder of the GIF suites (link with GIF::GIF):
// decode a whole file held in memory, and write a one-frame picture that Kestrune then reads.
#pragma once

#include <gif_lib.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace kestrune::test {

using GiflibColor = std::array<uint8_t, 3>;  // red, green, blue

struct GiflibFrame {
  int left = 0, top = 0;
  int width = 0, height = 0;
  int delay = 0, disposal = 0;  // of the Graphic Control Extension (0 without one)
  int transparent = -1;         // the transparent index, -1 for none
  bool interlaced = false;
  std::vector<uint8_t> pixels;           // rows top to bottom, de-interlaced
  std::vector<GiflibColor> local_table;  // empty when the frame has none
};

struct GiflibResult {
  bool ok = false;
  std::string error;
  std::string version;  // "87a" or "89a"
  int screen_width = 0, screen_height = 0;
  std::vector<GiflibColor> global_table;  // empty when the file has none
  std::vector<GiflibFrame> frames;
  std::vector<int> loop_counts;  // of every NETSCAPE2.0 extension, in file order
};

inline std::vector<GiflibColor> GiflibTable(const ColorMapObject* map) {
  std::vector<GiflibColor> table;
  if (map)
    for (int i = 0; i < map->ColorCount; ++i)
      table.push_back({map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue});
  return table;
}

// giflib's text for an error code (it has none for some codes).
inline std::string GiflibError(int code) {
  const char* text = GifErrorString(code);
  return text ? text : "giflib error " + std::to_string(code);
}

// Appends the loop count of each NETSCAPE2.0 extension among `blocks`.
inline void GiflibLoopCounts(const ExtensionBlock* blocks, int count, std::vector<int>& out) {
  for (int b = 0; b + 1 < count; ++b)
    if (blocks[b].Function == APPLICATION_EXT_FUNC_CODE && blocks[b].ByteCount == 11 &&
        std::memcmp(blocks[b].Bytes, "NETSCAPE2.0", 11) == 0 && blocks[b + 1].ByteCount >= 3 &&
        blocks[b + 1].Bytes[0] == 1)
      out.push_back(blocks[b + 1].Bytes[1] | blocks[b + 1].Bytes[2] << 8);
}

// Decodes a whole GIF held in memory with DGifSlurp.
inline GiflibResult GiflibDecode(const std::vector<uint8_t>& file) {
  struct Source {
    const std::vector<uint8_t>* bytes;
    size_t at;
  } source{&file, 0};
  auto read = [](GifFileType* gif, GifByteType* out, int n) -> int {
    auto* s = static_cast<Source*>(gif->UserData);
    const size_t take = std::min(static_cast<size_t>(n), s->bytes->size() - s->at);
    std::memcpy(out, s->bytes->data() + s->at, take);
    s->at += take;
    return static_cast<int>(take);
  };
  GiflibResult result;
  int error = 0;
  GifFileType* gif = DGifOpen(&source, read, &error);
  if (!gif) {
    result.error = GiflibError(error);
    return result;
  }
  if (DGifSlurp(gif) != GIF_OK) {
    result.error = GiflibError(gif->Error);
  } else {
    result.ok = true;
    result.screen_width = gif->SWidth;
    result.screen_height = gif->SHeight;
    result.global_table = GiflibTable(gif->SColorMap);
    for (int i = 0; i < gif->ImageCount; ++i) {
      const SavedImage& image = gif->SavedImages[i];
      GiflibFrame frame;
      frame.left = image.ImageDesc.Left;
      frame.top = image.ImageDesc.Top;
      GraphicsControlBlock control{};
      if (DGifSavedExtensionToGCB(gif, i, &control) == GIF_OK) {
        frame.delay = control.DelayTime;
        frame.disposal = control.DisposalMode;
        frame.transparent = control.TransparentColor;
      }
      GiflibLoopCounts(image.ExtensionBlocks, image.ExtensionBlockCount, result.loop_counts);
      frame.width = image.ImageDesc.Width;
      frame.height = image.ImageDesc.Height;
      frame.interlaced = image.ImageDesc.Interlace;
      frame.local_table = GiflibTable(image.ImageDesc.ColorMap);
      frame.pixels.assign(image.RasterBits,
                          image.RasterBits + static_cast<size_t>(frame.width) * frame.height);
      result.frames.push_back(std::move(frame));
    }
    GiflibLoopCounts(gif->ExtensionBlocks, gif->ExtensionBlockCount, result.loop_counts);
  }
  if (file.size() >= 6) result.version.assign(file.begin() + 3, file.begin() + 6);
  DGifCloseFile(gif, &error);
  return result;
}

// Writes one width x height frame of `raster` with a global table of `table` (at most 256
// colours, padded with black to 256) as a GIF file, with giflib's encoder.
inline bool GiflibWrite(const std::string& path, int width, int height,
                        std::vector<GiflibColor> table, const std::vector<uint8_t>& raster) {
  table.resize(256, GiflibColor{0, 0, 0});
  std::vector<GifColorType> colours;
  for (const GiflibColor& c : table) colours.push_back({c[0], c[1], c[2]});
  int error = 0;
  GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
  if (!gif) return false;
  ColorMapObject* map = GifMakeMapObject(256, colours.data());
  bool ok = EGifPutScreenDesc(gif, width, height, 8, 0, map) == GIF_OK &&
            EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr) == GIF_OK;
  for (int y = 0; ok && y < height; ++y)
    ok = EGifPutLine(gif, const_cast<uint8_t*>(raster.data()) + static_cast<size_t>(y) * width,
                     width) == GIF_OK;
  GifFreeMapObject(map);
  return EGifCloseFile(gif, &error) == GIF_OK && ok;
}

}  // namespace kestrune::test
