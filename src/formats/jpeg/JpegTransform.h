// SPDX-License-Identifier: MIT
// Lossless transforms of JPEG files with libjpeg-turbo's TurboJPEG transformer: the DCT
// coefficients are moved to their new places, never decoded to pixels, so the picture loses
// nothing and no quality setting applies.
//
//   TFileStream input("in.jpg");
//   TJpegLosslessTransform transform(input, TJpegTransform::Rotate90);
//   if (transform.Run()) {
//     WriteJpegWithSegments(out, transform.Data(), transform.Size(), segments);
//   } else {
//     ... transform.Obstacle() says why it cannot be done; convert another way ...
//   }
//
// Only perfect transforms are made: the picture is coded in blocks (MCUs) of 8 or 16 pixels,
// and a partial block on an edge that the transform would move to the top or left cannot be
// moved. Such a picture gets an obstacle (its height, 61, is not a multiple of its block
// height, 16) and keeps every pixel, as nothing is trimmed.
//
// The cost is bounded as decoding bounds it. The header passes the same checkpoint
// (TJpegDecompressor::CheckFrame: EOutOfMemory past the pixel cap, EJPEG for data too short
// to hold the picture). The transformer keeps the coefficients of the whole picture twice
// (source and destination), the file and its transformed copy: past the decoder's working
// memory budget that is an obstacle. Before the transformer reads a byte, the scans of the
// file are counted from its markers, each with the blocks of its components: past the
// decoder's scan budget (kJpegMaxScans, kJpegMaxScanBlocks) that is an obstacle too, so no
// file can make the transform cost more than decoding it would.
//
// The output has the markers the library writes (JFIF or Adobe) and no others: the caller
// adds the metadata it wants (WriteJpegWithSegments). A progressive file stays progressive,
// a baseline one baseline.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Streams.h"

namespace kestrune {

// The transforms, in TurboJPEG's order (TJXOP_*).
enum class TJpegTransform {
  None,
  FlipHorizontal,  // columns mirrored
  FlipVertical,    // rows mirrored
  Transpose,       // across the top-left to bottom-right diagonal
  Transverse,      // across the top-right to bottom-left diagonal
  Rotate90,        // clockwise
  Rotate180,
  Rotate270,  // counter-clockwise
};

// Why a transform cannot be made.
struct TJpegObstacle {
  enum TKind {
    kNone,      // it can
    kEdges,     // a partial block on an edge the transform moves (the sizes below)
    kMemory,    // it would need more memory than allowed
    kScans,     // the file has more scans than allowed
    kNoOutput,  // the transformer made no output
    kLibrary,   // the transformer failed: Text is its reason
  };
  TKind Kind = kNone;
  // kEdges: the width and its block width, both 0 when the width is no obstacle; the same for
  // the height.
  int Width = 0, BlockWidth = 0, Height = 0, BlockHeight = 0;
  std::string Text;
  bool None() const { return Kind == kNone; }
};

class TJpegLosslessTransform {
 public:
  // Reads the header of the JPEG data in `input`, from its position to its end (EJPEG, or
  // EOutOfMemory past the pixel cap, as decoding would raise them), and judges the transform.
  // `input` must outlive the object.
  TJpegLosslessTransform(TStream& input, TJpegTransform transform);
  ~TJpegLosslessTransform();
  TJpegLosslessTransform(const TJpegLosslessTransform&) = delete;
  TJpegLosslessTransform& operator=(const TJpegLosslessTransform&) = delete;

  // Why the transform cannot be made; None() while it can.
  const TJpegObstacle& Obstacle() const { return obstacle_; }

  // Reads the data and transforms it. False, with Obstacle() saying why, when the scans are
  // past the budget or the transformer fails; the data may then still decode (damaged data
  // that the decoder completes, say).
  bool Run();

  // The transformed file, after a successful Run.
  const uint8_t* Data() const { return output_.get(); }
  size_t Size() const { return output_size_; }
  // What the transformer warned about (data that ends early, say), in its own words, each
  // text once.
  const std::vector<std::string>& Warnings() const { return warnings_; }

 private:
  struct TComponent {
    int id;
    uint64_t blocks;
  };
  struct TFree {
    void operator()(unsigned char* buffer) const;
  };
  bool ScansWithinBudget(const uint8_t* data, size_t size) const;

  TStream& input_;
  TJpegTransform transform_;
  TJpegObstacle obstacle_;
  uint64_t data_size_ = 0;
  bool progressive_ = false;
  bool arithmetic_ = false;
  std::vector<TComponent> components_;
  std::unique_ptr<unsigned char, TFree> output_;
  size_t output_size_ = 0;
  std::vector<std::string> warnings_;
};

}  // namespace kestrune
