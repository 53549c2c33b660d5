// SPDX-License-Identifier: MIT
#include "gif/GIFWriter.h"

#include <algorithm>
#include <cstring>

#include "gif/GIFMessages.h"
#include "platform/Exceptions.h"

namespace kestrune {

size_t TGIFStream::Read(void*, size_t) {
  throw Exception(gif::kInvalidStreamOperationText);
}

size_t TGIFStream::Write(const void*, size_t) {
  throw Exception(gif::kInvalidStreamOperationText);
}

int64_t TGIFStream::Seek(int64_t, TSeekOrigin) {
  throw Exception(gif::kInvalidStreamOperationText);
}

TGIFWriter::~TGIFWriter() {
  try {
    Finish();
  } catch (...) {
    // Another exception is already leaving the encoder; it is the one the caller sees.
  }
}

size_t TGIFWriter::WriteBlockBytes(const void* bytes, size_t count) {
  const uint8_t* from = static_cast<const uint8_t*>(bytes);
  size_t left = count;
  while (left > 0) {
    const size_t n = std::min(sizeof(buffer_) - fill_, left);
    std::memcpy(buffer_ + fill_, from, n);
    fill_ += n;
    from += n;
    left -= n;
    if (fill_ == sizeof(buffer_)) FlushBlock();
  }
  return count;
}

void TGIFWriter::FlushBlock() {
  const size_t size = fill_;
  buffer_[0] = static_cast<uint8_t>(size - 1);
  fill_ = 1;  // the block counts as written even when the stream refuses part of it
  Output.WriteBuffer(buffer_, size);
}

}  // namespace kestrune
