// SPDX-License-Identifier: MIT
// Byte streams: the abstract TStream with unchecked Read/Write (they return how much was
// moved) and checked ReadBuffer/WriteBuffer (they raise EReadError/EWriteError when short),
// a growable in-memory stream, a buffered file reader and the create-anew file writer
// (TFileCreateStream, in FileCreateStream.h).
//
//   TFileStream in("a.bmp");             // EFOpenError when it cannot be opened
//   in.ReadBuffer(header, 14);           // EReadError when the file ends first
//   size_t got = in.ReadUpTo(buf, n);    // fewer than n only at the end of the data
//
// Reading contract, for every stream and every reader of one:
//   - Read(buffer, count) moves at most `count` bytes and returns how many. It may return
//     fewer than asked before the end of the data (a stream over a pipe does, and the test
//     streams that hand out 1, 13 or 255 bytes at a time do); it returns 0, for a count
//     above 0, only at the end of the data.
//   - A failure of the source (a disk error, say) is never a short count: Read raises
//     EReadError, and the position afterwards is unspecified.
//   - A reader that needs n bytes asks ReadUpTo (fewer than n: the data ended) or
//     ReadBuffer (EReadError when the data end first). A short count from Read alone says
//     nothing about the end. Whether the end of the data is an error is the format's call.
//   - TMemoryStream and TFileStream happen to return short counts only at the end.
//
//   TFileCreateStream out("b.bmp");      // EFCreateError when it cannot be created
//   out.WriteBuffer(data, size);         // EWriteError when the disk refuses
//   out.Commit();                        // only now does b.bmp appear (or get replaced)
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kestrune {

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream {
 public:
  virtual ~TStream() = default;
  TStream() = default;
  TStream(const TStream&) = delete;
  TStream& operator=(const TStream&) = delete;

  // Unchecked transfer: returns the number of bytes actually read or written.
  virtual size_t Read(void* buffer, size_t count) = 0;
  virtual size_t Write(const void* buffer, size_t count) = 0;
  // Moves the position and returns the new one; positions past the end are allowed.
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
  virtual int64_t Size();

  int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
  void SetPosition(int64_t position) { Seek(position, TSeekOrigin::soBeginning); }

  // Calls Read until `count` bytes have arrived or Read returns 0: a result below `count`
  // means the data ended.
  size_t ReadUpTo(void* buffer, size_t count);
  // Checked transfer: raises EReadError / EWriteError when fewer bytes were moved.
  void ReadBuffer(void* buffer, size_t count);
  void WriteBuffer(const void* buffer, size_t count);
  uint8_t ReadByte();

 protected:
  // What WriteBuffer raises when Write came up short: EWriteError, which a stream over a file
  // may give the file's path and the system's reason.
  [[noreturn]] virtual void RaiseWriteError();
};

// A stream over a byte vector it owns; writing past the end grows it.
class TMemoryStream : public TStream {
 public:
  TMemoryStream() = default;
  explicit TMemoryStream(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}

  size_t Read(void* buffer, size_t count) override;
  size_t Write(const void* buffer, size_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override { return static_cast<int64_t>(bytes_.size()); }

  const std::vector<uint8_t>& Bytes() const { return bytes_; }
  std::vector<uint8_t>& Bytes() { return bytes_; }
  uint8_t* Memory() { return bytes_.data(); }
  void Clear();
  // Replaces the content with the whole file (EFOpenError / EReadError on failure).
  void LoadFromFile(const std::string& path);

 private:
  std::vector<uint8_t> bytes_;
  size_t position_ = 0;
};

// A read-only stream over a regular file, with a small read-ahead buffer so that byte-sized
// reads cost no system call each. Folders, FIFOs and devices are refused at open (a FIFO,
// socket or device with kNotRegularFileText as the reason).
class TFileStream : public TStream {
 public:
  explicit TFileStream(const std::string& path);
  ~TFileStream() override;

  size_t Read(void* buffer, size_t count) override;
  size_t Write(const void* buffer, size_t count) override;  // always 0: read-only
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  int fd_ = -1;
  int64_t file_position_ = 0;  // position of the descriptor, i.e. the end of the buffer
  std::vector<uint8_t> buffer_;
  size_t buffer_begin_ = 0;  // next unread byte in buffer_
  size_t buffer_end_ = 0;    // bytes valid in buffer_
};

}  // namespace kestrune

// The create-anew file writer builds on TStream above.
#include "platform/FileCreateStream.h"  // IWYU pragma: export
