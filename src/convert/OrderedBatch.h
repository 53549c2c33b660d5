// SPDX-License-Identifier: MIT
// Runs the files of a batch on several threads with the effects of running them one after
// another:
//
//   RunInOrder(files.size(), 4, waits_for,
//              [&](size_t i) { /* a worker thread: file i's work */ },
//              [&](size_t i) { /* this thread, i = 0, 1, 2, ...: its effects */ return true; });
//
// Work(i) runs on one of `jobs` worker threads (fewer when the thread budget has fewer free:
// the calling thread's share and the helpers it can borrow); files are started in index order.
// Finish(i) runs on the calling thread in index order, each once Work(i) has returned, and whatever
// Work(i) left for it is safe to read there. Finish returning false stops the batch: no file
// starts any more, the files in hand are waited for, and Finish is called for none of them.
//
// At most 2 x jobs files are started and not yet finished, so work done ahead of a slow file
// waits in bounded number. File i starts only once file waits_for[i] has finished, when that
// is an earlier index (kNoWait: no such file; an empty vector: none for any file): its input
// is that file's output, which must be in place first.
//
// Work must not throw. An exception from Finish stops the batch as false does, and is
// rethrown once the workers have ended.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

namespace kestrune {

inline constexpr size_t kNoWait = static_cast<size_t>(-1);

void RunInOrder(size_t count, int jobs, const std::vector<size_t>& waits_for,
                const std::function<void(size_t)>& work, const std::function<bool(size_t)>& finish);

}  // namespace kestrune
