// SPDX-License-Identifier: MIT
#include "formats/jpeg/JpegTransform.h"

#include <turbojpeg.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "formats/jpeg/JpegLibrary.h"
#include "picture/PixelLimits.h"
#include "platform/Exceptions.h"
#include "platform/PixelMemory.h"

namespace kestrune {

namespace {

static_assert(static_cast<int>(TJpegTransform::Rotate270) == TJXOP_ROT270 &&
              static_cast<int>(TJpegTransform::Transpose) == TJXOP_TRANSPOSE);

// Which edges must be whole blocks for the transform to be perfect: those it moves to the
// top or the left of the picture.
struct TEdges {
  bool width;
  bool height;
};

TEdges EdgesThatMove(TJpegTransform transform) {
  switch (transform) {
    case TJpegTransform::FlipHorizontal:
    case TJpegTransform::Rotate270:
      return {true, false};
    case TJpegTransform::FlipVertical:
    case TJpegTransform::Rotate90:
      return {false, true};
    case TJpegTransform::Transverse:
    case TJpegTransform::Rotate180:
      return {true, true};
    default:
      return {false, false};
  }
}

}  // namespace

void TJpegLosslessTransform::TFree::operator()(unsigned char* buffer) const {
  tjFree(buffer);
}

TJpegLosslessTransform::TJpegLosslessTransform(TStream& input, TJpegTransform transform)
    : input_(input), transform_(transform) {
  const int64_t start = input.Position();
  const int64_t size = input.Size() - start;
  TJpegDecompressor header(input);
  header.CheckFrame();
  input.SetPosition(start);
  const jpeg_decompress_struct& cinfo = header.Info();
  data_size_ = size > 0 ? static_cast<uint64_t>(size) : 0;
  progressive_ = cinfo.progressive_mode != FALSE;
  arithmetic_ = cinfo.arith_code != FALSE;
  for (int i = 0; i < cinfo.num_components; ++i) {
    const jpeg_component_info& c = cinfo.comp_info[i];
    components_.push_back({c.component_id, uint64_t{c.width_in_blocks} * c.height_in_blocks});
  }

  // The block (MCU) size: one 8 x 8 block for a single component, else the largest sampling
  // factors' worth.
  const bool single = cinfo.num_components == 1;
  const int block_width = DCTSIZE * (single ? 1 : cinfo.max_h_samp_factor);
  const int block_height = DCTSIZE * (single ? 1 : cinfo.max_v_samp_factor);
  const TEdges edges = EdgesThatMove(transform);
  if (edges.width && cinfo.image_width % block_width != 0) {
    obstacle_.Kind = TJpegObstacle::kEdges;
    obstacle_.Width = static_cast<int>(cinfo.image_width);
    obstacle_.BlockWidth = block_width;
  }
  if (edges.height && cinfo.image_height % block_height != 0) {
    obstacle_.Kind = TJpegObstacle::kEdges;
    obstacle_.Height = static_cast<int>(cinfo.image_height);
    obstacle_.BlockHeight = block_height;
  }
  if (!obstacle_.None()) return;

  // The coefficients of the source and of the destination, the file and its copy.
  const uint64_t working = 2 * header.FrameCost().coefficient_bytes + 2 * data_size_;
  if (!WorkingMemoryAllowed(working, cinfo.image_width, cinfo.image_height) ||
      data_size_ > static_cast<uint64_t>(std::numeric_limits<long>::max()))
    obstacle_.Kind = TJpegObstacle::kMemory;
}

TJpegLosslessTransform::~TJpegLosslessTransform() = default;

// Counts every start-of-scan marker of the data, each with the blocks of the components it
// names, as the decoder's scan budget counts the scans it reads. Every scan the transformer
// could read starts with such a marker, so this is an upper bound of its work.
bool TJpegLosslessTransform::ScansWithinBudget(const uint8_t* data, size_t size) const {
  uint64_t all = 0, largest = 0;
  for (const TComponent& c : components_) all += c.blocks, largest = std::max(largest, c.blocks);
  const uint64_t weight = arithmetic_ ? kJpegArithmeticBlockCost : 1;
  int scans = 0;
  uint64_t blocks = 0;
  for (size_t i = 0; i + 1 < size; ++i) {
    const void* mark = std::memchr(data + i, 0xFF, size - 1 - i);
    if (!mark) break;
    i = static_cast<size_t>(static_cast<const uint8_t*>(mark) - data);
    if (data[i + 1] != 0xDA) continue;
    // FF DA, the length (2 bytes), the number of components, then an id and a table byte each.
    uint64_t scan_blocks = 0;
    const size_t count = i + 4 < size ? data[i + 4] : 0;
    for (size_t k = 0; k < count; ++k) {
      const size_t at = i + 5 + 2 * k;
      if (at >= size) {
        scan_blocks = all;
        break;
      }
      auto c = std::find_if(components_.begin(), components_.end(),
                            [&](const TComponent& c) { return c.id == data[at]; });
      scan_blocks += c == components_.end() ? largest : c->blocks;
    }
    if (count == 0) scan_blocks = all;
    blocks += scan_blocks * weight;
    if (++scans > kJpegMaxScans || blocks > kJpegMaxScanBlocks) return false;
  }
  return true;
}

bool TJpegLosslessTransform::Run() {
  if (!obstacle_.None()) return false;
  TPixelMemory data = AllocatePixelMemory(static_cast<size_t>(data_size_));
  input_.ReadBuffer(data.get(), static_cast<size_t>(data_size_));
  if (!ScansWithinBudget(data.get(), static_cast<size_t>(data_size_))) {
    obstacle_.Kind = TJpegObstacle::kScans;
    return false;
  }

  tjhandle handle = tjInitTransform();
  if (!handle) RaiseOutOfMemory();
  tjtransform request{};
  request.op = static_cast<int>(transform_);
  request.options = TJXOPT_PERFECT | TJXOPT_COPYNONE | (progressive_ ? TJXOPT_PROGRESSIVE : 0);
  unsigned char* output = nullptr;
  unsigned long output_size = 0;
  // The transformer allocates the output itself; it stops past 500 scans as well.
  const int result = tjTransform(handle, data.get(), static_cast<unsigned long>(data_size_), 1,
                                 &output, &output_size, &request, TJFLAG_LIMITSCANS);
  output_.reset(output);
  output_size_ = output_size;
  const std::string message = result == 0 ? "" : tjGetErrorStr2(handle);
  const bool fatal = result != 0 && tjGetErrorCode(handle) != TJERR_WARNING;
  tjDestroy(handle);
  if (fatal || !output_ || output_size_ == 0) {
    obstacle_.Kind = message.empty() ? TJpegObstacle::kNoOutput : TJpegObstacle::kLibrary;
    obstacle_.Text = message;
    output_.reset();
    output_size_ = 0;
    return false;
  }
  if (!message.empty()) warnings_.push_back(message);
  return true;
}

}  // namespace kestrune
