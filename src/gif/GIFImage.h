// SPDX-License-Identifier: MIT
// Kestrune's GIF codec: the chief header. Include this one header to use the codec.
//
//   TGIFImage image;
//   image.WarningHandler = [](const void*, int, const std::string& text) { ... };  // optional
//   image.LoadFromFile("in.gif");           // GIFException on broken block structure
//   int w = image.Width(), h = image.Height();  // the logical screen
//   TBitmap copy;
//   image.AssignTo(copy);                    // frame 0 on the logical screen, 8-bit DIB
//
// An image is a tree that mirrors the file: TGIFHeader (Logical Screen Descriptor and global
// colour table), TGIFImageList of TGIFSubImage frames, and per frame a TGIFExtensionList, a
// local colour table, the Image Descriptor and the raster. Parents own their children
// through std::unique_ptr; back links (OwnerImage, OwnerHeader, OwnerFrame,
// ControlExtension) are plain pointers and never own. Errors raise GIFException with a text
// of GIFMessages.h; warnings (severity 1) go through ReportWarning to NotifyWarning and on to
// the optional WarningHandler, and the operation goes on.
//
// How src/gif/ is laid out, and the one rule every file follows: README.md beside this file.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "gif/GIFAppExtNSLoop.h"
#include "gif/GIFApplicationExtension.h"
#include "gif/GIFBlock.h"
#include "gif/GIFColorMap.h"
#include "gif/GIFCommentExtension.h"
#include "gif/GIFException.h"
#include "gif/GIFExtension.h"
#include "gif/GIFExtensionList.h"
#include "gif/GIFGlobalColorMap.h"
#include "gif/GIFGraphicControlExtension.h"
#include "gif/GIFHeader.h"
#include "gif/GIFImageList.h"
#include "gif/GIFItem.h"
#include "gif/GIFList.h"
#include "gif/GIFLocalColorMap.h"
#include "gif/GIFMessages.h"
#include "gif/GIFProgress.h"
#include "gif/GIFRegistry.h"
#include "gif/GIFSettings.h"
#include "gif/GIFStreamIO.h"
#include "gif/GIFSubImage.h"
#include "gif/GIFTextExtension.h"
#include "gif/GIFTrailer.h"
#include "gif/GIFUnknownAppExtension.h"
#include "picture/Bitmap.h"
#include "picture/PixelLimits.h"
#include "platform/Palette.h"
#include "platform/Streams.h"

namespace kestrune {

// Sender (the image, a frame, a list or a colour map), severity (always 1), message.
using TGIFWarning = std::function<void(const void* sender, int severity, const std::string&)>;
using TGIFNotifyEvent = std::function<void(const void* sender)>;

class TGIFImage {
 public:
  TGIFImage();
  virtual ~TGIFImage();
  TGIFImage(const TGIFImage&) = delete;
  TGIFImage& operator=(const TGIFImage&) = delete;

  // The logical screen size, not the size of any frame.
  int Width() const { return ScreenHeader->ScreenDescriptor.LogicalWidth; }
  int Height() const { return ScreenHeader->ScreenDescriptor.LogicalHeight; }
  // Raise "Image width/height too small for contained frames" below a frame's edge.
  void SetWidth(int width);
  void SetHeight(int height);
  bool Empty() const { return Frames->ItemCount() == 0; }
  bool Equals(const TGIFImage& other) const { return this == &other; }

  void Reset();
  int RequiredVersion() const;
  int ColorBits() const;
  int ResolutionBits() const;
  TColor BackgroundRGB() { return ScreenHeader->BackgroundRGB(); }
  TGIFSubImage* Frame(int index) const { return Frames->Frame(index); }
  int FrameCount() const { return Frames->ItemCount(); }

  // Reading: the whole image from the stream's position (header, the frame loop of
  // TGIFImageList, trailer); on error the stream goes back to where loading began, and what
  // was read stays in the image.
  virtual void LoadFromStream(TStream& stream);
  void LoadFromFile(const std::string& path);
  // Writing: header, frames, trailer at the stream's position. The model is written as it
  // stands; only the packed flag bytes are rebuilt. Bytes written before an error stay.
  virtual void SaveToStream(TStream& stream);
  void SaveToFile(const std::string& path);

  // Passes the warning to WarningHandler when one is set.
  virtual void NotifyWarning(const void* sender, int severity, const std::string& message);
  void Progress(const void* sender, TProgressStage stage, int percent, bool redraw,
                const std::string& message);
  void Changed();
  // Drops CachedPalette and, when RenderedBitmap carries a palette, RenderedBitmap too.
  void SetPaletteToNone();
  // Copies the settings an image copy carries: PaintOptions, ReductionMethod, DitherKind,
  // AnimationPriority and PaintBackground (not ReductionBitCount, EncoderKind or
  // AnimationSpeed).
  void CopySettingsFrom(const TGIFImage& source);

  // Bitmap import. ImportBitmap replaces the whole content: from another
  // image (a deep copy), from a bitmap or a frame (one frame), or nothing (Reset). A bitmap
  // source that is not 1, 4 or 8 bits per pixel is brought to 24 bits in place and reduced
  // onto a palette by ReductionMethod, DitherKind and ReductionBitCount.
  void ImportBitmap(TGIFImage* source);
  void ImportBitmap(TBitmap& source);
  void ImportBitmap(TGIFSubImage& source);
  // The same frame as ImportBitmap(TBitmap&), taking the bitmap over instead of copying it
  // (TGIFSubImage::FillFromGraphic(std::unique_ptr<TBitmap>)).
  void ImportBitmap(std::unique_ptr<TBitmap> source);
  // Appends a frame (a new one filled from the bitmap, or the frame given) and returns its
  // index.
  int AddFrame(TBitmap& source);
  int AddFrame(std::unique_ptr<TGIFSubImage> frame);

  // Rendering.
  TBitmap* RenderToBitmap();
  bool WantsDither() const;
  const TPalette* ImagePalette();
  // The copy-to hook: `destination` takes its content from RenderToBitmap (emptied when the
  // image has no frames).
  void AssignTo(TBitmap& destination);

  // What the rasters of all frames hold together: a raster is taken from it when allocated
  // and given back when released. Declared first, so that it outlives the frames.
  TFramesMemory RasterMemory;
  // The pixels the frames of one file may hold beyond what their image data can fill (a
  // megapixel for the whole file), taken by each frame as it is read.
  TDataAllowance UnbackedPixels;
  // What loading keeps of the file beside the rasters (frames, extensions, their lines and
  // sub-blocks as objects), within kMaxKeptBlockBytes: each block is charged as it is read
  // and given back when it is not kept, so that only what stays counts.
  TFramesMemory KeptBlocks{kMaxKeptBlockBytes};
  // Set before loading. When false, loading reads and checks every block as it always does,
  // with the same warnings and errors, but keeps only what rendering the first frame needs:
  // the first frame, and of its extensions the graphic control ones. The frames read are
  // counted either way: FramesRead all of them, PixelFramesRead those that hold pixels.
  bool KeepsAllBlocks = true;
  int FramesRead = 0;
  int PixelFramesRead = 0;
  bool PaintingFlag = false;
  bool InPaletteQuery = false;
  std::unique_ptr<TGIFImageList> Frames;
  std::unique_ptr<TGIFHeader> ScreenHeader;
  TPaletteHandle CachedPalette;
  struct TPainterList {  // display only: running animation painters
    std::mutex Lock;
    std::vector<void*> Painters;
  };
  std::unique_ptr<TPainterList> ActivePainters;
  uint16_t PaintOptions = kDefaultPaintOptions;
  uint8_t ReductionMethod = kDefaultReductionMethod;
  int32_t ReductionBitCount = kDefaultReductionBitCount;
  uint8_t DitherKind = kDefaultDitherKind;
  uint8_t EncoderKind = kDefaultEncoderKind;
  TGIFWarning WarningHandler;
  std::unique_ptr<TBitmap> RenderedBitmap;
  void* Painter = nullptr;  // display only
  uint8_t AnimationPriority = kDefaultAnimationPriority;
  int32_t AnimationSpeed = kDefaultAnimationSpeed;
  TColor PaintBackground = kDefaultPaintBackground;
  TGIFNotifyEvent OnStartPaint, OnPaint, OnAfterPaint, OnLoop, OnEndPaint;  // display only

  // What the platform graphic base carries: progress and change notifications and the
  // palette-modified flag.
  TProgressEvent OnProgress;
  TGIFNotifyEvent OnChange;
  bool PaletteModified = false;

 private:
  void StopPainters();
  TPaletteHandle bitmap_palette_;  // the palette of RenderedBitmap's colour table
  int saving_color_bits_ = -1;     // ColorBits while SaveToStream runs, -1 otherwise
};

}  // namespace kestrune
