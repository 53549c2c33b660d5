// SPDX-License-Identifier: MIT
// The process's one budget of threads at work. Whatever starts threads to share its work (a
// batch's workers, the PNG writer's deflate, the 8-bit GIF turn) borrows them here first, so
// that -j N files at once, each with its own parallel parts, never put more threads to work
// than the budget holds:
//
//   SetThreadBudget(jobs);                 // once, before any work: -j N (1: one file)
//   THelperThreads helpers(wanted);        // up to `wanted` more threads, as many as are free
//   ... start helpers.Count() threads, do a share on this thread too, join them ...
//                                          // the destructor gives them back
//
// The budget is the larger of the machine's cores and the files worked on at once. The
// thread that asks always counts as one of the budget already: a site that gets no helper
// does all of its work on the calling thread, with the same outcome. A batch's calling thread
// lends its share to the first worker while it waits for them.
#pragma once

namespace kestrune {

// Sets the budget for `jobs` files worked on at once (1 or less: one file at a time, the
// machine's cores for its parallel parts). Call it before any thread borrows from the budget.
void SetThreadBudget(int jobs);
// The threads that may work at once.
int ThreadBudget();

// Up to `wanted` helper threads borrowed from the budget for the lifetime of the object:
// Count() of them, fewer or none when the budget has no more free.
class THelperThreads {
 public:
  explicit THelperThreads(int wanted);
  ~THelperThreads();
  THelperThreads(const THelperThreads&) = delete;
  THelperThreads& operator=(const THelperThreads&) = delete;
  int Count() const { return count_; }

 private:
  int count_ = 0;
};

// Marks the calling thread as at work while it lives (nested on one thread, it counts once),
// so that the most threads ever at work at once can be read back: the parallel sites put one
// around each thread's share, and tests compare the peak with the budget.
class TThreadAtWork {
 public:
  TThreadAtWork();
  ~TThreadAtWork();
  TThreadAtWork(const TThreadAtWork&) = delete;
  TThreadAtWork& operator=(const TThreadAtWork&) = delete;
};

// The most threads at work at once since the last ResetPeakThreadsAtWork.
int PeakThreadsAtWork();
void ResetPeakThreadsAtWork();

}  // namespace kestrune
