// SPDX-License-Identifier: MIT
// Writes a file "created anew, replacing an existing file" without ever exposing a partial
// one:
//
//   TFileCreateStream out("b.bmp");      // EFCreateError when it cannot be created
//   out.WriteBuffer(data, size);         // EWriteError, naming b.bmp and the reason, when
//                                        // the disk refuses
//   out.Commit();                        // only now does b.bmp appear (or get replaced)
//
// The bytes go to a file without a name in the target's folder (TOutputFile), which Commit()
// puts in place over the target. Destroying the stream without Commit() removes the file and
// leaves any existing target untouched. The file gets the permissions of a newly created file.
// Finish() stops one step short of Commit(): the complete file stays unnamed in the returned
// TOutputFile until its owner puts it in place.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/OutputFile.h"
#include "platform/Streams.h"

namespace kestrune {

class TFileCreateStream : public TStream {
 public:
  explicit TFileCreateStream(const std::string& path);
  ~TFileCreateStream() override = default;  // an unfinished file is removed with file_

  size_t Read(void* buffer, size_t count) override;  // always 0: write-only
  size_t Write(const void* buffer, size_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override;

  // Flushes and hands over the complete file, not yet in place; raises EWriteError when a
  // write was refused (the file is then removed).
  TOutputFile Finish();
  // Finish(), then put in place over the target; raises EWriteError or EFCreateError. On a
  // thread that holds its outputs (OutputHold.h) the finished file goes to the hold instead.
  void Commit();
  const std::string& Path() const { return path_; }

 protected:
  // EWriteError with the path and the reason the system gave for the first refused write.
  [[noreturn]] void RaiseWriteError() override;

 private:
  void FlushBuffer();

  std::string path_;
  TOutputFile file_;
  bool failed_ = false;   // a write was refused; the file must not be put in place
  int error_number_ = 0;  // why the first refused write was refused
  int64_t position_ = 0;
  int64_t size_ = 0;
  std::vector<uint8_t> buffer_;  // pending bytes at position_ - buffer_.size()
};

}  // namespace kestrune
