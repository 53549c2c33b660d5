// SPDX-License-Identifier: MIT
// The reading contract of Streams.h: a short count is the end of the data only from
// ReadUpTo and ReadBuffer, and a failed read is an error, never the end.
#include <gtest/gtest.h>

#include <numeric>

#include "PieceStream.h"
#include "TestSupport.h"
#include "platform/Exceptions.h"
#include "platform/Streams.h"

namespace kestrune {
namespace {

TEST(Streams, ReadUpToAndReadBufferCollectPieces) {
  std::vector<uint8_t> bytes(600);
  std::iota(bytes.begin(), bytes.end(), 0);
  for (size_t piece : test::kPieceSizes) {
    test::PieceStream stream(bytes, piece);
    std::vector<uint8_t> got(500);
    ASSERT_EQ(stream.ReadUpTo(got.data(), got.size()), 500u) << piece;
    EXPECT_TRUE(std::equal(got.begin(), got.end(), bytes.begin())) << piece;
    // 100 bytes left: ReadUpTo stops at the end, ReadBuffer raises.
    EXPECT_EQ(stream.ReadUpTo(got.data(), got.size()), 100u) << piece;
    EXPECT_EQ(stream.ReadUpTo(got.data(), 1), 0u) << piece;
    stream.SetPosition(550);
    EXPECT_THROW(stream.ReadBuffer(got.data(), 51), EReadError) << piece;
    stream.SetPosition(550);
    EXPECT_NO_THROW(stream.ReadBuffer(got.data(), 50)) << piece;
  }
}

// A file whose read fails (here with EIO: /proc/self/mem at address 0 is not mapped) raises
// EReadError instead of reading as an empty file.
TEST(Streams, FailedFileReadIsAnError) {
  TFileStream stream("/proc/self/mem");
  uint8_t byte = 0;
  EXPECT_THROW(stream.Read(&byte, 1), EReadError);
}

TEST(Streams, FileStreamIsShortOnlyAtTheEnd) {
  test::TempDir dir;
  std::vector<uint8_t> bytes(200000);
  std::iota(bytes.begin(), bytes.end(), 0);
  test::WriteFileBytes(dir / "data.bin", bytes);
  TFileStream stream(dir / "data.bin");
  std::vector<uint8_t> got(bytes.size() + 10);
  EXPECT_EQ(stream.Read(got.data(), 70000), 70000u);  // beyond the read-ahead buffer
  EXPECT_EQ(stream.Read(got.data(), 100), 100u);
  EXPECT_EQ(stream.Read(got.data(), got.size()), bytes.size() - 70100);
  EXPECT_EQ(stream.Read(got.data(), 1), 0u);
}

}  // namespace
}  // namespace kestrune
