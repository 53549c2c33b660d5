// SPDX-License-Identifier: MIT
// TGIFWriter: the data sub-block writer of the encoders (the writing twin of
// TGIFSubBlockReader). Bytes handed to it collect in a 256-byte buffer
// (a length byte and up to 255 data bytes) and reach the output stream one whole sub-block
// at a time, through the stream's checked write.
//
//   TGIFWriter writer(output);
//   writer.PutByte(b);          // or WriteBlockBytes(bytes, n)
//   writer.Finish();            // writes the last, partial sub-block (never an empty one)
//
// TGIFStream is the stream face of it: reading and seeking make no sense on a sub-block
// writer and raise Exception "Invalid stream operation"; so does writing on a bare
// TGIFStream.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/Streams.h"

namespace kestrune {

class TGIFStream : public TStream {
 public:
  explicit TGIFStream(TStream& output) : Output(output) {}

  size_t Read(void* buffer, size_t count) override;
  size_t Write(const void* buffer, size_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;

 protected:
  TStream& Output;
};

class TGIFWriter final : public TGIFStream {
 public:
  static constexpr int kBlockCapacity = 255;

  explicit TGIFWriter(TStream& output) : TGIFStream(output) {}
  // Writes what is pending when Finish() was not called; a failure here is dropped, since
  // the writer only goes without Finish() while another exception is on its way.
  ~TGIFWriter() override;

  size_t Write(const void* buffer, size_t count) override { return WriteBlockBytes(buffer, count); }
  size_t WriteBlockBytes(const void* bytes, size_t count);
  void PutByte(uint8_t byte) {
    buffer_[fill_++] = byte;
    if (fill_ == sizeof(buffer_)) FlushBlock();
  }
  // Writes the buffered bytes as one sub-block (length byte, then data).
  void FlushBlock();
  // Flushes the last sub-block when bytes are pending.
  void Finish() {
    if (fill_ > 1) FlushBlock();
  }

 private:
  uint8_t buffer_[kBlockCapacity + 1];
  size_t fill_ = 1;  // next free byte; byte 0 is the length
};

}  // namespace kestrune
