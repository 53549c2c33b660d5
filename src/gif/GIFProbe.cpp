// SPDX-License-Identifier: MIT
#include "gif/GIFProbe.h"

#include "gif/GIFHeader.h"
#include "gif/GIFImage.h"
#include "gif/GIFStreamIO.h"

namespace kestrune {

namespace {

// Skips sub-blocks up to and including the terminator; false when the data end first.
bool SkipSubBlocks(TStream& stream) {
  for (uint8_t length = 0;;) {
    if (!ReadOneByte(stream, &length)) return false;
    if (length == 0) return true;
    const int64_t next = stream.Position() + length;
    if (next > stream.Size()) return false;
    stream.SetPosition(next);
  }
}

// Whether a frame of the blocks from the stream's position holds pixels: a frame the reader
// would give a raster, as its own size or, when that is 0, the screen's.
bool AnyFrameWithPixels(TStream& stream, int screen_width, int screen_height) {
  for (;;) {
    uint8_t byte = 0;
    do {
      if (!ReadOneByte(stream, &byte)) return false;
    } while (byte == 0);
    if (byte == kExtensionIntroducer) {
      uint8_t label = 0;
      if (!ReadOneByte(stream, &label) || !SkipSubBlocks(stream)) return false;
      continue;
    }
    if (byte != kImageSeparator) return false;  // the trailer, or a block the reader stops at
    uint8_t descriptor[9];
    if (stream.ReadUpTo(descriptor, sizeof descriptor) != sizeof descriptor) return false;
    const int width = descriptor[4] | descriptor[5] << 8;
    const int height = descriptor[6] | descriptor[7] << 8;
    if ((width > 0 && height > 0) || (screen_width > 0 && screen_height > 0)) return true;
    if (descriptor[8] & 0x80) {
      const int64_t next = stream.Position() + 3 * (2 << (descriptor[8] & 0x07));
      if (next > stream.Size()) return false;
      stream.SetPosition(next);
    }
    uint8_t min_code_size = 0;
    if (!ReadOneByte(stream, &min_code_size) || !SkipSubBlocks(stream)) return false;
  }
}

}  // namespace

TPictureProbe ProbeGif(TStream& stream, bool walk) {
  TGIFImage image;
  TGIFHeader header(&image);
  header.LoadFromStream(stream);
  TPictureProbe probe;
  probe.Width = header.ScreenDescriptor.LogicalWidth;
  probe.Height = header.ScreenDescriptor.LogicalHeight;
  if (walk)
    probe.HasPicture = AnyFrameWithPixels(stream, header.ScreenDescriptor.LogicalWidth,
                                          header.ScreenDescriptor.LogicalHeight);
  return probe;
}

}  // namespace kestrune
