// SPDX-License-Identifier: MIT
#include <cstring>
#include <exception>

#include "convert/FitPlan.h"
#include "convert/FormatBranches.h"
#include "convert/PhotoTime.h"
#include "formats/png/PngPortrait.h"
#include "formats/png/PngReader.h"
#include "formats/png/PngWriter.h"
#include "picture/Orientation.h"
#include "picture/Resample.h"
#include "picture/Transform.h"

namespace kestrune {

namespace {

// Rows decoded and turned at a time (see BmpBranch.cpp).
constexpr int kBandRows = 16;

// `decode` run, and libpng's warnings of the decoding handed on, also when it fails.
template <typename TDecode>
void DecodeAndWarn(TPngReader& reader, const TJobWarnings& warn, const TDecode& decode) {
  try {
    decode();
  } catch (...) {
    warn.PassLibrary(reader.TakeWarnings());
    throw;
  }
  warn.PassLibrary(reader.TakeWarnings());
}

// The picture decoded band by band straight into its place in `pixels` (rows `row_bytes`
// apart) as `total` puts it: the quarter turn, after the eXIf orientation if any.
void Decode(TPngReader& reader, const TJobWarnings& warn, TOrientation total, uint8_t* pixels,
            size_t row_bytes) {
  const int width = reader.Width(), height = reader.Height();
  DecodeAndWarn(reader, warn, [&] {
    reader.ReadBands(kBandRows, [&](const TPixelBand& band) {
      PlaceBand(band, width, height, total, pixels, row_bytes);
    });
  });
}

// Whether the file's pixels carry any transparency.
bool HasAlpha(const TPngSampleFormat& format) {
  return (format.ColourType & PNG_COLOR_MASK_ALPHA) != 0 || !format.PaletteAlpha.empty() ||
         format.HasTransparentColour;
}

// The picture shrunk to `width` x `height` (in its stored orientation) while it is decoded:
// band by band, or for an interlaced file, whose passes each cover the whole picture, from
// the whole decoded picture. Transparent pixels lend no colour to their neighbours.
std::unique_ptr<TBitmap> DecodeShrunk(TPngReader& reader, const TJobWarnings& warn, int width,
                                      int height) {
  const TResampleChannels channels = HasAlpha(reader.SampleFormat())
                                         ? TResampleChannels::Premultiplied
                                         : TResampleChannels::Colour;
  std::unique_ptr<TBitmap> small;
  DecodeAndWarn(reader, warn, [&] {
    if (reader.Interlaced()) {
      TBitmap whole;
      reader.Read(whole);
      small = ResampleBitmap(whole, width, height, channels);
      return;
    }
    TResampler shrink(reader.Width(), reader.Height(), width, height, channels);
    reader.ReadBands(kBandRows, [&](const TPixelBand& band) { shrink.Push(band); });
    small = shrink.Finish();
  });
  return small;
}

}  // namespace

// Only the header's sizes decide portrait; the pixels of a portrait file are decoded
// straight into the turned picture, so that no upright copy is made. Normally the turned
// picture is written in the smallest 8-bit colour type that holds it; in the lossless mode
// it keeps the file's own colour type, bit depth, palette and transparency. With the
// auto-orient switch, an eXIf chunk's orientation is applied first: the portrait test looks
// at the picture as shown, and the output is that picture upright, turned (the eXIf chunk is
// not written, so nothing turns it again; with --keep-date an eXIf of the date tags alone,
// orientation 1, is). A picture to shrink is reduced while it is decoded
// and written in 8 bits as the default road writes (a road with a fit has no lossless turn).
TBranchResult ConvertPngBranch(const TFilePlan& file, const TJobWarnings& warn) {
  const TFileRoad& road = file.Road;
  const TFitPlan& plan = file.Picture;
  // A landscape picture, or a file that is no PNG, is copied without being read further.
  if (!plan.Written) return TBranchResult::CopyStep;

  TFileStream stream(road.InputPath);
  const bool lossless = road.Options.Lossless;
  // An opaque 8-bit RGB or grey file turned on the default road is held in its own samples,
  // 3 or 1 bytes a pixel instead of 4, and written as the 32-bit picture would be.
  const TPngForm form = lossless                         ? TPngForm::Own
                        : !plan.Shrinks && !file.Colours ? TPngForm::OwnIfOpaque8
                                                         : TPngForm::Bgra8;
  TPngReader reader(stream, form);
  RequireProbedSize(file, reader.Width(), reader.Height());
  warn.PassLibrary(reader.TakeWarnings());
  const bool own_samples = !lossless && reader.Form() == TPngForm::Own;
  const TOrientation total = plan.Total;
  TPngColourChunks chunks = reader.Chunks();
  if (total.transpose) chunks.SwapPhysicalAxes();
  if (file.Colours) {
    // The pixels are made sRGB: nothing that describes other colours goes out.
    chunks.HasIccProfile = chunks.HasChromaticities = chunks.HasGamma = chunks.HasSrgb = false;
    chunks.IccProfile = {};
  }
  // --keep-date: the input's date tags alone, orientation 1, as for JPEG files.
  if (road.Options.KeepDate) chunks.Exif = DatesOnlyExifOf(road);
  if (plan.Shrinks) {
    const std::unique_ptr<TBitmap> small =
        DecodeShrunk(reader, warn, plan.StoredWidth, plan.StoredHeight);
    std::unique_ptr<TBitmap> output;
    TransformBitmap(small.get(), output, total);
    if (file.Colours) file.Colours->Apply(*output);
    WritePng(*output, road.OutputPath, chunks);
    return TBranchResult::Turned;
  }
  const int width = reader.Width(), height = reader.Height();
  const int out_width = total.transpose ? height : width;
  const int out_height = total.transpose ? width : height;
  if (lossless || own_samples) {
    TPngSamples turned;
    turned.Width = out_width;
    turned.Height = out_height;
    turned.Format = reader.SampleFormat();
    turned.RowBytes =
        static_cast<size_t>(out_width) * static_cast<size_t>(turned.Format.PixelBytes());
    turned.Pixels = AllocatePixelMemory(turned.RowBytes * static_cast<size_t>(out_height));
    Decode(reader, warn, total, turned.Pixels.get(), turned.RowBytes);
    if (lossless)
      WritePngSamples(turned, road.OutputPath, chunks);
    else
      WritePngOpaque8(turned, road.OutputPath, chunks);
  } else {
    TBitmap turned;
    turned.Allocate32(out_width, out_height);
    Decode(reader, warn, total, turned.Bits(), turned.RowBytes());
    if (file.Colours) file.Colours->Apply(turned);
    WritePng(turned, road.OutputPath, chunks);
  }
  return TBranchResult::Turned;
}

}  // namespace kestrune
