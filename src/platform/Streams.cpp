// SPDX-License-Identifier: MIT
#include "platform/Streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/Exceptions.h"
#include "platform/FileOps.h"

namespace kestrune {

namespace {

// Size of TFileStream's read-ahead buffer, and also the threshold: a remainder this large or
// larger skips the buffer and is read straight into the caller's memory.
constexpr size_t kReadAhead = 64 * 1024;

// Reads until `count` bytes or the end of the file, retrying on interruption and short
// counts. A failed read is not the end of the file: it raises EReadError.
size_t ReadFully(int fd, uint8_t* data, size_t count) {
  // Loops because read may move fewer bytes than asked. For example, a count of 100 where read
  // returns 60 and then 0 gives 60, which can only happen at the end of the file.
  size_t done = 0;
  while (done < count) {
    ssize_t got = ::read(fd, data + done, count - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw EReadError();
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  return done;
}

}  // namespace

// ---- TStream

int64_t TStream::Size() {
  // Saves the position, takes the offset of the end as the size, then restores the position. The
  // stream really moves during the call.
  int64_t here = Position();
  int64_t end = Seek(0, TSeekOrigin::soEnd);
  SetPosition(here);
  return end;
}

// Read may return short before the end, so only a 0 stops the loop. For example, a stream handing
// out 13 bytes at a time with count 30 yields 13, 13 and 4.
size_t TStream::ReadUpTo(void* buffer, size_t count) {
  auto* out = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  while (done < count) {
    const size_t got = Read(out + done, count - done);
    if (got == 0) break;
    done += got;
  }
  return done;
}

void TStream::ReadBuffer(void* buffer, size_t count) {
  // On failure the bytes that did arrive are already in `buffer` and the position has moved past
  // them.
  if (ReadUpTo(buffer, count) != count) throw EReadError();
}

void TStream::WriteBuffer(const void* buffer, size_t count) {
  // A zero count never calls Write, so an empty write does not raise even on a read-only stream.
  // RaiseWriteError is virtual so a file stream can add its path and reason.
  if (count != 0 && Write(buffer, count) != count) RaiseWriteError();
}

void TStream::RaiseWriteError() {
  throw EWriteError();
}

uint8_t TStream::ReadByte() {
  // Left uninitialised because ReadBuffer either fills the byte or throws.
  uint8_t value;
  ReadBuffer(&value, 1);
  return value;
}

// ---- TMemoryStream

size_t TMemoryStream::Read(void* buffer, size_t count) {
  // Seek allows positions past the end; reading there gives 0. For example, with 10 bytes at
  // position 4, a count of 100 copies 6.
  if (position_ >= bytes_.size()) return 0;
  size_t n = std::min(count, bytes_.size() - position_);
  std::memcpy(buffer, bytes_.data() + position_, n);
  position_ += n;
  return n;
}

size_t TMemoryStream::Write(const void* buffer, size_t count) {
  if (count == 0) return 0;
  // Grows the vector to the end of this write. After a seek past the end the gap is zero-filled by
  // resize: with size 10, position 12 and 3 bytes written, the size becomes 15 and bytes 10 and 11
  // are zero.
  if (position_ + count > bytes_.size()) bytes_.resize(position_ + count);
  std::memcpy(bytes_.data() + position_, buffer, count);
  position_ += count;
  return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t base = origin == TSeekOrigin::soBeginning ? 0
                 : origin == TSeekOrigin::soCurrent ? static_cast<int64_t>(position_)
                                                    : static_cast<int64_t>(bytes_.size());
  int64_t target = base + offset;
  // Only negative targets are clamped. With size 10, soEnd and -15, the position becomes 0; there
  // is no upper clamp.
  position_ = static_cast<size_t>(std::max<int64_t>(0, target));
  return static_cast<int64_t>(position_);
}

void TMemoryStream::Clear() {
  bytes_.clear();
  position_ = 0;
}

void TMemoryStream::LoadFromFile(const std::string& path) {
  TFileStream file(path);
  int64_t size = file.Size();
  // The size comes from fstat before reading. If the file shrinks meanwhile, ReadBuffer raises
  // EReadError.
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  file.ReadBuffer(bytes.data(), bytes.size());
  // Assigned only after the whole read succeeded, so on any exception the previous content and
  // position stay untouched.
  bytes_ = std::move(bytes);
  position_ = 0;
}

// ---- TFileStream

TFileStream::TFileStream(const std::string& path) : path_(path) {
  bool not_regular = false;
  fd_ = OpenRegularFileForReading(path, &not_regular);
  // Checked before errno, because a refused FIFO, socket or device gets kNotRegularFileText as its
  // reason instead of the system's text.
  if (fd_ < 0 && not_regular) throw EFOpenError(path, std::string(kNotRegularFileText));
  if (fd_ < 0) throw EFOpenError(path, errno);
}

TFileStream::~TFileStream() {
  if (fd_ >= 0) ::close(fd_);
}

size_t TFileStream::Read(void* buffer, size_t count) {
  auto* out = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  // Bytes already in the read-ahead buffer are served first. If they don't cover `count`, the
  // buffer is now fully consumed.
  size_t buffered = std::min(count, buffer_end_ - buffer_begin_);
  if (buffered) {
    std::memcpy(out, buffer_.data() + buffer_begin_, buffered);
    buffer_begin_ += buffered;
    done = buffered;
  }
  if (done == count) return done;
  // A large remainder goes directly into the caller's memory, costing no copy.
  if (count - done >= kReadAhead) {
    size_t got = ReadFully(fd_, out + done, count - done);
    file_position_ += static_cast<int64_t>(got);
    return done + got;
  }
  if (buffer_.size() != kReadAhead) buffer_.resize(kReadAhead);
  // One refill per call, up to 64 KiB. A short `got` means the file ended, so the call comes up
  // short only at the end. For example, count 10 on a 100-byte file reads 100, takes 10 and leaves
  // begin 10, end 100.
  size_t got = ReadFully(fd_, buffer_.data(), kReadAhead);
  file_position_ += static_cast<int64_t>(got);
  buffer_begin_ = 0;
  buffer_end_ = got;
  size_t take = std::min(count - done, got);
  std::memcpy(out + done, buffer_.data(), take);
  buffer_begin_ = take;
  return done + take;
}

size_t TFileStream::Write(const void*, size_t) {
  // Always returns 0, so WriteBuffer with any count above 0 raises.
  return 0;
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  // The descriptor sits at the end of the buffered data, so unread buffered bytes are subtracted.
  // For example, file_position_ 100, end 100 and begin 10 give 10.
  int64_t logical = file_position_ - static_cast<int64_t>(buffer_end_ - buffer_begin_);
  int64_t target;
  switch (origin) {
    case TSeekOrigin::soBeginning:
      target = offset;
      break;
    case TSeekOrigin::soCurrent:
      target = logical + offset;
      break;
    default:
      // The end is taken from fstat via Size, not from the descriptor.
      target = Size() + offset;
      break;
  }
  if (target < 0) target = 0;
  if (target == logical) return logical;
  // Stay inside the read-ahead buffer when the target is in it.
  int64_t buffer_start = file_position_ - static_cast<int64_t>(buffer_end_);
  // A target inside the bytes last read only moves buffer_begin_, with no system call. Continuing
  // the example, seeking to 50 sets begin to 50.
  if (target >= buffer_start && target <= file_position_) {
    buffer_begin_ = static_cast<size_t>(target - buffer_start);
    return target;
  }
  off_t moved = ::lseek(fd_, target, SEEK_SET);
  // If lseek fails, nothing changes and the old logical position is returned.
  if (moved < 0) return logical;
  file_position_ = moved;
  buffer_begin_ = buffer_end_ = 0;
  return moved;
}

int64_t TFileStream::Size() {
  struct stat st;
  // If fstat fails, the size is reported as 0.
  if (::fstat(fd_, &st) != 0) return 0;
  return st.st_size;
}

}  // namespace kestrune
