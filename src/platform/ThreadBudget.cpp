// SPDX-License-Identifier: MIT
#include "platform/ThreadBudget.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

namespace kestrune {

namespace {

int MachineCores() {
  // hardware_concurrency may report 0 when unknown; the max makes the count at least 1.
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

struct TBudget {
  std::mutex mutex;
  int size = MachineCores();
  int lent = 0;  // helper threads borrowed and not yet given back
};

TBudget& Budget() {
  static TBudget budget;
  return budget;
}

std::atomic<int> at_work{0};
std::atomic<int> peak_at_work{0};
thread_local int work_depth = 0;

}  // namespace

void SetThreadBudget(int jobs) {
  TBudget& budget = Budget();
  std::lock_guard lock(budget.mutex);
  // Never below the cores. With 8 cores, jobs 3 gives 8 and jobs 12 gives 12.
  budget.size = std::max(jobs, MachineCores());
}

int ThreadBudget() {
  TBudget& budget = Budget();
  std::lock_guard lock(budget.mutex);
  return budget.size;
}

THelperThreads::THelperThreads(int wanted) {
  if (wanted <= 0) return;
  TBudget& budget = Budget();
  std::lock_guard lock(budget.mutex);
  // One of the budget is the thread that first asked (the process's own).
  const int free = std::max(0, budget.size - 1 - budget.lent);
  count_ = std::min(wanted, free);
  budget.lent += count_;
}

THelperThreads::~THelperThreads() {
  if (count_ == 0) return;
  TBudget& budget = Budget();
  std::lock_guard lock(budget.mutex);
  budget.lent -= count_;
}

TThreadAtWork::TThreadAtWork() {
  // Only the outermost object on a thread counts.
  if (work_depth++ > 0) return;
  const int now = at_work.fetch_add(1) + 1;
  int peak = peak_at_work.load();
  // The compare-exchange reloads `peak` on failure and stops once another thread has stored a
  // value at least as high.
  while (now > peak && !peak_at_work.compare_exchange_weak(peak, now)) {
  }
}

TThreadAtWork::~TThreadAtWork() {
  if (--work_depth == 0) at_work.fetch_sub(1);
}

int PeakThreadsAtWork() {
  return peak_at_work.load();
}

void ResetPeakThreadsAtWork() {
  // Resets to the threads at work now, not to 0, so those still working stay counted.
  peak_at_work.store(at_work.load());
}

}  // namespace kestrune
