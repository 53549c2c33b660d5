// SPDX-License-Identifier: MIT
#include "platform/FileCreateStream.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/Exceptions.h"
#include "platform/FileOps.h"
#include "platform/OutputHold.h"

namespace kestrune {

namespace {

// Writes that would overflow this much pending data flush it first. A single write of at least
// this size then goes straight to the descriptor, bypassing buffer_.
constexpr size_t kWriteBehind = 256 * 1024;

}  // namespace

TFileCreateStream::TFileCreateStream(const std::string& path) : path_(path) {
  if (int error_number = file_.Create(path, NewFileMode())) throw EFCreateError(path, error_number);
}

size_t TFileCreateStream::Read(void*, size_t) {
  return 0;
}

void TFileCreateStream::FlushBuffer() {
  // Once failed_ is set, pending bytes are dropped rather than written, so error_number_ keeps the
  // reason for the first refused write.
  if (buffer_.empty() || failed_) return;
  if (WriteFully(file_.Descriptor(), buffer_.data(), buffer_.size(), error_number_) !=
      buffer_.size())
    failed_ = true;
  buffer_.clear();
}

size_t TFileCreateStream::Write(const void* data, size_t count) {
  if (!file_.IsOpen() || failed_) return 0;
  const auto* bytes = static_cast<const uint8_t*>(data);
  // Flushing before a write that does not fit keeps the bytes in file order: what is pending must
  // reach the file before the new bytes, whether they are buffered or written directly.
  if (buffer_.size() + count > kWriteBehind) {
    FlushBuffer();
    if (failed_) return 0;
  }
  if (count >= kWriteBehind) {
    size_t put = WriteFully(file_.Descriptor(), bytes, count, error_number_);
    if (put != count) failed_ = true;
    // position_ advances by what was actually written, even when the write came up short.
    position_ += static_cast<int64_t>(put);
    size_ = std::max(size_, position_);
    return put;
  }
  if (buffer_.capacity() < kWriteBehind) buffer_.reserve(kWriteBehind);
  buffer_.insert(buffer_.end(), bytes, bytes + count);
  position_ += static_cast<int64_t>(count);
  size_ = std::max(size_, position_);
  return count;
}

int64_t TFileCreateStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t target = origin == TSeekOrigin::soBeginning ? offset
                   : origin == TSeekOrigin::soCurrent ? position_ + offset
                                                      : size_ + offset;
  if (target < 0) target = 0;
  // When there is no move, pending bytes stay buffered, so a seek to the current position costs no
  // write.
  if (target == position_) return position_;
  // The pending bytes belong before the old position, so they go out before the descriptor moves.
  // A failed lseek leaves position_ as it was and returns it.
  FlushBuffer();
  if (!file_.IsOpen() || ::lseek(file_.Descriptor(), target, SEEK_SET) < 0) return position_;
  position_ = target;
  return position_;
}

int64_t TFileCreateStream::Size() {
  return size_;
}

TOutputFile TFileCreateStream::Finish() {
  // After a first Finish has moved file_ out, it is no longer open, so a second Finish or Commit
  // raises a plain EWriteError.
  if (!file_.IsOpen()) throw EWriteError();
  FlushBuffer();
  if (failed_) {
    file_.Discard();
    RaiseWriteError();
  }
  return std::move(file_);
}

void TFileCreateStream::RaiseWriteError() {
  if (error_number_ == 0) throw EWriteError();  // no write was refused: the file is gone
  throw EWriteError(path_, error_number_);
}

void TFileCreateStream::Commit() {
  TOutputFile file = Finish();
  // On a thread that holds its outputs, Keep takes the finished file, and nothing is put in place
  // here.
  if (TOutputHold::Keep(file)) return;
  if (int error_number = file.PutInPlace(TPlacement::Replace))
    throw EFCreateError(path_, error_number);
}

}  // namespace kestrune
