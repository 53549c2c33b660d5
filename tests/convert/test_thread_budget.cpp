// SPDX-License-Identifier: MIT
// The thread budget: helpers lent only while free, and the threads at work at once (counted
// by the sites themselves) never more than the budget, for a batch of PNG writes under -j 4
// and for one file; the deflated bytes are the one-thread bytes whatever the helpers.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "JobTestSupport.h"
#include "convert/OrderedBatch.h"
#include "formats/png/PngImageData.h"
#include "formats/png/PngWriter.h"
#include "platform/ThreadBudget.h"

namespace kestrune {
namespace {

// A picture of about 4 MiB of rows (four or five deflate pieces), different for each seed.
struct TPicture {
  explicit TPicture(uint32_t seed) : pixels(kRowBytes * kHeight) {
    uint32_t state = 2463534242u ^ seed;
    for (size_t i = 0; i < pixels.size(); ++i) {
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      pixels[i] = static_cast<uint8_t>((i / 7 + (state & 3)) & 0xFF);
    }
  }
  TPngRows Rows() const {
    TPngRows rows;
    rows.Height = kHeight;
    rows.RowBytes = kRowBytes;
    rows.BytesPerPixel = 4;
    rows.Pack = [this](int y, uint8_t* out) {
      std::memcpy(out, pixels.data() + static_cast<size_t>(y) * kRowBytes, kRowBytes);
    };
    return rows;
  }
  std::vector<uint8_t> Deflated(int threads) const {
    std::vector<uint8_t> bytes;
    DeflateImageData(
        Rows(), kPngPhotoCompression,
        [&](const uint8_t* data, size_t size) { bytes.insert(bytes.end(), data, data + size); },
        threads);
    return bytes;
  }

  static constexpr size_t kRowBytes = 2048 * 4;
  static constexpr int kHeight = 512;
  std::vector<uint8_t> pixels;
};

TEST(ThreadBudget, HelpersAreLentOnlyWhileFree) {
  SetThreadBudget(1);
  const int cores = ThreadBudget();
  ASSERT_GE(cores, 1);
  {
    THelperThreads all(1000);
    EXPECT_EQ(all.Count(), cores - 1);
    THelperThreads none(1);
    EXPECT_EQ(none.Count(), 0);
  }
  THelperThreads one(1);
  EXPECT_EQ(one.Count(), cores > 1 ? 1 : 0);
  SetThreadBudget(cores + 3);  // -j above the cores: the budget is the jobs
  EXPECT_EQ(ThreadBudget(), cores + 3);
  THelperThreads rest(1000);
  EXPECT_EQ(rest.Count(), cores + 3 - 1 - one.Count());
  SetThreadBudget(1);
}

// With every helper taken, a parallel site works on the calling thread alone, to the same
// bytes.
TEST(ThreadBudget, SiteWithNothingFreeWorksAlone) {
  SetThreadBudget(1);
  const TPicture picture(1);
  const std::vector<uint8_t> alone = picture.Deflated(1);
  const THelperThreads all(1000);
  ResetPeakThreadsAtWork();
  EXPECT_EQ(picture.Deflated(0), alone);
  EXPECT_EQ(PeakThreadsAtWork(), 1);
}

// Four files at once, each written with as many helpers as it can get: never more threads
// at work than -j 4's budget, nor than the machine's cores for one file (the default); the
// bytes are always the one-thread bytes.
TEST(ThreadBudget, ThreadsAtWorkStayWithinTheBudget) {
  constexpr size_t kFiles = 8;
  std::vector<TPicture> pictures;
  std::vector<std::vector<uint8_t>> alone;
  for (size_t i = 0; i < kFiles; ++i) {
    pictures.emplace_back(static_cast<uint32_t>(i));
    alone.push_back(pictures.back().Deflated(1));
  }
  for (int jobs : {4, 1}) {
    SCOPED_TRACE(jobs);
    SetThreadBudget(jobs);
    ResetPeakThreadsAtWork();
    std::vector<std::vector<uint8_t>> written(kFiles);
    RunInOrder(
        kFiles, jobs, {}, [&](size_t i) { written[i] = pictures[i].Deflated(0); },
        [&](size_t i) {
          EXPECT_EQ(written[i], alone[i]) << "file " << i;
          return true;
        });
    EXPECT_GE(PeakThreadsAtWork(), 1);
    EXPECT_LE(PeakThreadsAtWork(), ThreadBudget());
    if (jobs == 1) {
      ResetPeakThreadsAtWork();
      EXPECT_EQ(pictures[0].Deflated(0), alone[0]);
      EXPECT_LE(PeakThreadsAtWork(), ThreadBudget());
    }
  }
  SetThreadBudget(1);
}

}  // namespace
}  // namespace kestrune
