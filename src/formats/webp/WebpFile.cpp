// SPDX-License-Identifier: MIT
#include "formats/webp/WebpFile.h"
#include "platform/LoadedLibrary.h"

#include <webp/decode.h>
#include <webp/demux.h>

#include <cstring>
#include <string>

#include "formats/metadata/Exif.h"
#include "picture/PixelLimits.h"
#include "platform/Streams.h"

namespace kestrune {

namespace {

// The library's functions, loaded when a file of its format is first read
// (platform/LoadedLibrary.h).
struct TApi {
  // Each pointer is declared with decltype of the libwebp function it is named after, so calls
  // keep that signature; all stay null until Api() fills them.
  decltype(&::WebPDecode) WebPDecode = nullptr;
  decltype(&::WebPDemuxDelete) WebPDemuxDelete = nullptr;
  decltype(&::WebPDemuxGetChunk) WebPDemuxGetChunk = nullptr;
  decltype(&::WebPDemuxGetFrame) WebPDemuxGetFrame = nullptr;
  decltype(&::WebPDemuxGetI) WebPDemuxGetI = nullptr;
  decltype(&::WebPDemuxInternal) WebPDemuxInternal = nullptr;
  decltype(&::WebPDemuxReleaseChunkIterator) WebPDemuxReleaseChunkIterator = nullptr;
  decltype(&::WebPDemuxReleaseIterator) WebPDemuxReleaseIterator = nullptr;
  decltype(&::WebPFreeDecBuffer) WebPFreeDecBuffer = nullptr;
  decltype(&::WebPGetFeaturesInternal) WebPGetFeaturesInternal = nullptr;
  decltype(&::WebPInitDecoderConfigInternal) WebPInitDecoderConfigInternal = nullptr;
  std::string Error;  // why the library could not be loaded
};

// Loads libwebp, then libwebpdemux, once, on first use. The first library's failure is kept over
// the second's, and every call after a failure throws the same EWebp text. Both library objects
// are static, so they outlive the lambda and the pointers taken from them.
const TApi& Api() {
  static const TApi loaded = [] {
    TApi api;
    static TLoadedLibrary webp(KESTRUNE_WEBP_LIBRARY);
    webp.Find("WebPDecode", api.WebPDecode);
    webp.Find("WebPFreeDecBuffer", api.WebPFreeDecBuffer);
    webp.Find("WebPGetFeaturesInternal", api.WebPGetFeaturesInternal);
    webp.Find("WebPInitDecoderConfigInternal", api.WebPInitDecoderConfigInternal);
    if (api.Error.empty()) api.Error = webp.Error();
    static TLoadedLibrary demux(KESTRUNE_WEBPDEMUX_LIBRARY);
    demux.Find("WebPDemuxDelete", api.WebPDemuxDelete);
    demux.Find("WebPDemuxGetChunk", api.WebPDemuxGetChunk);
    demux.Find("WebPDemuxGetFrame", api.WebPDemuxGetFrame);
    demux.Find("WebPDemuxGetI", api.WebPDemuxGetI);
    demux.Find("WebPDemuxInternal", api.WebPDemuxInternal);
    demux.Find("WebPDemuxReleaseChunkIterator", api.WebPDemuxReleaseChunkIterator);
    demux.Find("WebPDemuxReleaseIterator", api.WebPDemuxReleaseIterator);
    if (api.Error.empty()) api.Error = demux.Error();
    return api;
  }();
  if (!loaded.Error.empty()) throw EWebp(loaded.Error);
  return loaded;
}

// libwebp's status as words.
const char* StatusText(VP8StatusCode status) {
  switch (status) {
    case VP8_STATUS_OK:
      return "ok";
    case VP8_STATUS_OUT_OF_MEMORY:
      return "out of memory";
    case VP8_STATUS_INVALID_PARAM:
      return "invalid parameter";
    case VP8_STATUS_BITSTREAM_ERROR:
      return "bitstream error";
    case VP8_STATUS_UNSUPPORTED_FEATURE:
      return "unsupported feature";
    case VP8_STATUS_SUSPENDED:
      return "decoding suspended";
    case VP8_STATUS_USER_ABORT:
      return "decoding aborted";
    case VP8_STATUS_NOT_ENOUGH_DATA:
      return "not enough data";
  }
  // Values outside the listed codes fall through to this text.
  return "unknown error";
}

// A file larger than this is refused before it is read: RIFF sizes stop at 4 GiB, and no
// picture under the pixel cap needs more.
constexpr int64_t kMaxFileBytes = int64_t{1} << 30;

}  // namespace

// The whole file is read into data_, which must stay alive as long as demux_, because the demuxer
// reads from that memory.
TWebpFile::TWebpFile(const std::string& path) {
  TFileStream stream(path);
  const int64_t size = stream.Size();
  if (size > kMaxFileBytes) throw EWebp("file too large");
  data_.resize(static_cast<size_t>(size));
  stream.ReadBuffer(data_.data(), data_.size());
  WebPBitstreamFeatures features;
  // WebPGetFeatures rejects a header that is not WebP, or is damaged, with libwebp's status before
  // any demuxer is built.
  const VP8StatusCode status = Api().WebPGetFeaturesInternal(data_.data(), data_.size(), &features,
                                                             WEBP_DECODER_ABI_VERSION);
  if (status != VP8_STATUS_OK) throw EWebp(StatusText(status));
  const WebPData whole = {data_.data(), data_.size()};
  // A null state and flags 0 ask for a complete file; partial or inconsistent chunks give null.
  demux_ = Api().WebPDemuxInternal(&whole, 0, nullptr, WEBP_DEMUX_ABI_VERSION);
  if (!demux_) throw EWebp("the file's chunks do not hold together");
  probe_.Width = Api().WebPDemuxGetI(demux_, WEBP_FF_CANVAS_WIDTH);
  probe_.Height = Api().WebPDemuxGetI(demux_, WEBP_FF_CANVAS_HEIGHT);
  frames_ = static_cast<int>(Api().WebPDemuxGetI(demux_, WEBP_FF_FRAME_COUNT));
  WebPIterator frame;
  // Frames are numbered from 1. Without a first frame the demuxer is deleted here, since a
  // throwing constructor never reaches the destructor.
  if (!Api().WebPDemuxGetFrame(demux_, 1, &frame)) {
    Api().WebPDemuxDelete(demux_);
    throw EWebp("no frame");
  }
  // Transparency is reported when the frame has alpha or does not cover the canvas exactly: an 80
  // × 80 frame at (10, 10) on a 100 × 100 canvas leaves a transparent border.
  probe_.HasAlpha = frame.has_alpha || frame.x_offset != 0 || frame.y_offset != 0 ||
                    frame.width != probe_.Width || frame.height != probe_.Height;
  Api().WebPDemuxReleaseIterator(&frame);
  const std::vector<uint8_t> exif = Exif();
  // Without an EXIF chunk the orientation is 1.
  probe_.Orientation = exif.empty() ? 1 : TExif(exif).Orientation();
}

TWebpFile::~TWebpFile() {
  Api().WebPDemuxDelete(demux_);
}

// Returns a copy of the first chunk with this four-character code, or empty when there is none;
// the iterator is released either way.
std::vector<uint8_t> TWebpFile::Chunk(const char* fourcc) const {
  WebPChunkIterator chunk;
  std::vector<uint8_t> bytes;
  if (Api().WebPDemuxGetChunk(demux_, fourcc, 1, &chunk))
    bytes.assign(chunk.chunk.bytes, chunk.chunk.bytes + chunk.chunk.size);
  Api().WebPDemuxReleaseChunkIterator(&chunk);
  return bytes;
}

TColourDescription TWebpFile::Colours() const {
  TColourDescription colours;
  colours.Icc = Chunk("ICCP");
  return colours;
}

std::vector<uint8_t> TWebpFile::Exif() const {
  std::vector<uint8_t> exif = Chunk("EXIF");
  // Some writers put JPEG's "Exif\0\0" header in front of the TIFF data.
  if (exif.size() >= 6 && std::memcmp(exif.data(), "Exif\0\0", 6) == 0)
    exif.erase(exif.begin(), exif.begin() + 6);
  return exif;
}

std::unique_ptr<TBitmap> TWebpFile::Decode() const {
  // The pixel cap and the data test run before the canvas is allocated. The saturating product
  // keeps width × height from wrapping.
  CheckPixelCount(probe_.Width, probe_.Height);
  if (!DataCanHold(SaturatingProduct(static_cast<uint64_t>(probe_.Width),
                                     static_cast<uint64_t>(probe_.Height)),
                   data_.size(), kWebpPixelsPerByte))
    throw EWebp("not enough data for a picture of " + std::to_string(probe_.Width) + " x " +
                std::to_string(probe_.Height) + " pixels");
  WebPIterator frame;
  // The frame is looked up again. Its fragment points into data_, so it stays valid after the
  // iterator is released.
  if (!Api().WebPDemuxGetFrame(demux_, 1, &frame)) throw EWebp("no frame");
  const WebPData fragment = frame.fragment;
  const int x = frame.x_offset, y = frame.y_offset, width = frame.width, height = frame.height;
  Api().WebPDemuxReleaseIterator(&frame);
  // The offsets and sizes are compared in 64-bit arithmetic, so x + width cannot overflow int
  // first.
  if (x < 0 || y < 0 || width <= 0 || height <= 0 || x + int64_t{width} > probe_.Width ||
      y + int64_t{height} > probe_.Height)
    throw EWebp("the first frame lies outside the canvas");
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->Allocate32(static_cast<int>(probe_.Width), static_cast<int>(probe_.Height));
  // What the frame leaves uncovered is transparent.
  if (width != probe_.Width || height != probe_.Height)
    std::memset(bitmap->Bits(), 0, bitmap->RowBytes() * static_cast<size_t>(probe_.Height));
  WebPDecoderConfig config;
  if (!Api().WebPInitDecoderConfigInternal(&config, WEBP_DECODER_ABI_VERSION))
    throw EWebp("library version mismatch");
  // MODE_BGRA gives the bitmap's byte order, with alpha last and not premultiplied.
  config.output.colorspace = MODE_BGRA;
  // libwebp decodes straight into the bitmap. Output starts at the frame's offset: x = 10, y = 5
  // with 400-byte rows is byte 5 × 400 + 10 × 4 = 2040. Each row steps by a full bitmap row.
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba =
      bitmap->Bits() + static_cast<size_t>(y) * bitmap->RowBytes() + static_cast<size_t>(x) * 4;
  config.output.u.RGBA.stride = static_cast<int>(bitmap->RowBytes());
  config.output.u.RGBA.size = bitmap->RowBytes() * static_cast<size_t>(height);
  const VP8StatusCode status = Api().WebPDecode(fragment.bytes, fragment.size, &config);
  // Called before the status check, so both outcomes release the decoder's output state; as
  // external memory, the bitmap's pixels are left alone.
  Api().WebPFreeDecBuffer(&config.output);
  if (status != VP8_STATUS_OK) throw EWebp(StatusText(status));
  return bitmap;
}

}  // namespace kestrune
