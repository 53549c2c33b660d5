// SPDX-License-Identifier: MIT
#include "gif/GIFSubBlockReader.h"

#include <algorithm>

#include "gif/GIFException.h"
#include "gif/GIFMessages.h"

namespace kestrune {

int TGIFSubBlockReader::Next(uint8_t* data, size_t& received) {
  received = 0;
  // Once the terminator or the end of the data has been met, every later call returns -1 and
  // leaves `received` at 0.
  if (finished_) return -1;
  uint8_t length = 0;
  if (stream_.ReadUpTo(&length, 1) != 1) {
    finished_ = true;
    return -1;
  }
  if (length == 0) {
    finished_ = true;
    return 0;
  }
  received = stream_.ReadUpTo(data, length);
  // A cut-short sub-block still returns its announced length, so the caller spots the shortfall by
  // comparing it with `received`.
  if (received < length) finished_ = true;
  return length;
}

int TGIFSubBlockReader::NextWhole(uint8_t* data) {
  size_t received = 0;
  const int length = Next(data, received);
  // The terminator (0) and a missing length byte (-1) both come out as 0.
  if (length <= 0) return 0;
  if (received < static_cast<size_t>(length)) RaiseGifError(gif::kPrematureEndText);
  return length;
}

uint64_t TGIFSubBlockReader::CountDataBytes(TStream& stream) {
  const int64_t start = stream.Position();
  const int64_t size = stream.Size();
  uint64_t count = 0;
  for (int64_t at = start;;) {
    uint8_t length = 0;
    if (stream.ReadUpTo(&length, 1) != 1 || length == 0) break;
    ++at;
    if (at >= size) break;
    // Only bytes before the stream's end are counted: a length of 200 with 50 bytes left adds 50.
    count += static_cast<uint64_t>(std::min<int64_t>(length, size - at));
    at = stream.Seek(length, TSeekOrigin::soCurrent);
  }
  // The counting moved the stream, so its position is put back for the real read.
  stream.SetPosition(start);
  return count;
}

void TGIFSubBlockReader::SkipRest() {
  while (!finished_) {
    uint8_t length = 0;
    if (stream_.ReadUpTo(&length, 1) != 1 || length == 0) {
      finished_ = true;
      return;
    }
    stream_.Seek(length, TSeekOrigin::soCurrent);
  }
}

}  // namespace kestrune
