// SPDX-License-Identifier: MIT
// RunInOrder: work on several threads, effects in index order, a stop that drops the rest,
// and a file whose input an earlier file makes starting only after that file's effects.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "JobTestSupport.h"
#include "convert/OrderedBatch.h"
#include "platform/ThreadBudget.h"

namespace kestrune {
namespace {

// A gate that work items wait at until it is opened.
class TGate {
 public:
  void Open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  // False when not opened within a generous bound (the test then fails, not hangs).
  bool Wait() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20), [this] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
};

// File 0 is held until the three after it have done their work: they finish first, yet
// their effects come after file 0's, in index order, each seeing its own work's result.
TEST(OrderedBatch, EffectsInIndexOrderWhateverOrderTheWorkEnds) {
  constexpr size_t kCount = 8;
  std::vector<int> result(kCount, -1);
  std::vector<size_t> work_ended, effects;
  std::mutex mutex;
  std::atomic<int> later_done{0};
  TGate first_may_end;
  std::atomic<bool> gate_held{true};
  SetThreadBudget(4);  // as -j 4 sets it: four workers whatever the machine's cores
  RunInOrder(
      kCount, 4, {},
      [&](size_t i) {
        if (i == 0) gate_held = first_may_end.Wait();
        result[i] = static_cast<int>(i) * 10;
        {
          std::lock_guard lock(mutex);
          work_ended.push_back(i);
        }
        if (i >= 1 && i <= 3 && ++later_done == 3) first_may_end.Open();
      },
      [&](size_t i) {
        EXPECT_EQ(result[i], static_cast<int>(i) * 10);
        effects.push_back(i);
        return true;
      });
  EXPECT_TRUE(gate_held);
  ASSERT_EQ(work_ended.size(), kCount);
  EXPECT_NE(work_ended.front(), 0u);  // the work did end out of order
  EXPECT_EQ(effects, (std::vector<size_t>{0, 1, 2, 3, 4, 5, 6, 7}));
  SetThreadBudget(1);
}

// Finish returning false ends the batch: no later effect, and the files still waiting are
// never started. At most 2 x jobs files are in hand beyond the last effect.
TEST(OrderedBatch, StopEndsTheBatchAndWorkAheadIsBounded) {
  constexpr size_t kCount = 100;
  constexpr int kJobs = 3;
  std::atomic<size_t> started{0};
  std::atomic<size_t> effects_done{0};
  std::atomic<size_t> most_ahead{0};
  std::vector<size_t> effects;
  RunInOrder(
      kCount, kJobs, {},
      [&](size_t i) {
        ++started;
        const size_t ahead = i + 1 - effects_done.load();
        size_t seen = most_ahead.load();
        while (ahead > seen && !most_ahead.compare_exchange_weak(seen, ahead)) {
        }
      },
      [&](size_t i) {
        effects.push_back(i);
        ++effects_done;
        return i != 4;
      });
  EXPECT_EQ(effects, (std::vector<size_t>{0, 1, 2, 3, 4}));
  EXPECT_LE(most_ahead.load(), size_t{2 * kJobs});
  EXPECT_LE(started.load(), 5 + size_t{2 * kJobs});
}

// An exception from Finish stops the batch as false does and reaches the caller once the
// workers have ended.
TEST(OrderedBatch, ExceptionFromFinishReachesTheCaller) {
  std::vector<size_t> effects;
  EXPECT_THROW(RunInOrder(
                   20, 2, {}, [](size_t) {},
                   [&](size_t i) {
                     if (i == 3) throw std::runtime_error("cannot write");
                     effects.push_back(i);
                     return true;
                   }),
               std::runtime_error);
  EXPECT_EQ(effects, (std::vector<size_t>{0, 1, 2}));
}

// A file that waits for an earlier one starts only after that one's effect, even when the
// earlier one is slow; a later index to wait for holds nothing back.
TEST(OrderedBatch, WaitingFileStartsAfterTheEffectOfItsSource) {
  constexpr size_t kCount = 6;
  std::vector<size_t> waits_for{kNoWait, 0, kNoWait, 1, 5, kNoWait};
  std::atomic<size_t> effects_done{0};
  std::vector<size_t> effects_at_start(kCount, 0);
  RunInOrder(
      kCount, 4, waits_for,
      [&](size_t i) {
        effects_at_start[i] = effects_done.load();
        if (i == 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      },
      [&](size_t) {
        ++effects_done;
        return true;
      });
  EXPECT_GE(effects_at_start[1], 1u);  // after file 0's effect
  EXPECT_GE(effects_at_start[3], 2u);  // after file 1's effect
}

}  // namespace
}  // namespace kestrune
