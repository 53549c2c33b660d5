// SPDX-License-Identifier: MIT
#include "convert/OrderedBatch.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/ThreadBudget.h"

namespace kestrune {

void RunInOrder(size_t count, int jobs, const std::vector<size_t>& waits_for,
                const std::function<void(size_t)>& work,
                const std::function<bool(size_t)>& finish) {
  std::mutex mutex;
  std::condition_variable changed;
  size_t next = 0;      // the next file to start
  size_t finished = 0;  // files whose Finish has returned
  bool stop = false;
  std::vector<bool> done(count, false);
  // The calling thread only waits and runs Finish, so its share of the thread budget goes to
  // the first worker; the others are borrowed, as many as are free.
  const size_t wanted = std::min(count, static_cast<size_t>(std::max(jobs, 1)));
  const THelperThreads helpers(static_cast<int>(wanted) - 1);
  const size_t workers = std::min(count, 1 + static_cast<size_t>(helpers.Count()));
  const size_t ahead = 2 * workers;

  auto may_start = [&] {
    if (next >= finished + ahead) return false;
    const size_t wait = waits_for.empty() ? kNoWait : waits_for[next];
    return wait == kNoWait || wait >= next || wait < finished;
  };
  auto worker = [&] {
    std::unique_lock lock(mutex);
    for (;;) {
      changed.wait(lock, [&] { return stop || next >= count || may_start(); });
      if (stop || next >= count) return;
      const size_t index = next++;
      changed.notify_all();  // the file after it may be free to start as well
      lock.unlock();
      {
        const TThreadAtWork at_work;
        work(index);
      }
      lock.lock();
      done[index] = true;
      changed.notify_all();
    }
  };

  std::vector<std::thread> threads;
  auto end_workers = [&] {
    {
      std::lock_guard lock(mutex);
      stop = true;
    }
    changed.notify_all();
    for (std::thread& thread : threads) thread.join();
  };
  try {
    for (size_t i = 0; i < workers; ++i) {
      try {
        threads.emplace_back(worker);
      } catch (const std::system_error&) {
        if (threads.empty()) throw;  // not one thread: the batch cannot run
        break;                       // fewer threads do the same work
      }
    }
    for (size_t i = 0; i < count; ++i) {
      {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return done[i]; });
      }
      const bool go_on = finish(i);
      {
        std::lock_guard lock(mutex);
        finished = i + 1;
      }
      changed.notify_all();
      if (!go_on) break;
    }
  } catch (...) {
    end_workers();
    throw;
  }
  end_workers();
}

}  // namespace kestrune
