// SPDX-License-Identifier: MIT
// Faults the pages of a fresh buffer in on a second thread while this one goes on, for a
// buffer about to be written from its start at a pace slower than the system can supply
// zeroed pages (a decoder filling its raster). The writer then mostly finds its pages
// present: the system's clearing of them leaves the critical path for the other core.
//
//   TPixelMemory raster = AllocateZeroedPixelMemory(size);
//   {
//     TPageFaultAhead ahead(raster.get(), size);
//     Decode(raster.get());
//   }  // the helper is stopped and joined here, before the buffer can be freed
//
// Faulting a page in does not change what it reads (zero, or what the writer put there), so
// the writer needs no synchronisation with the helper. Small buffers, a system without
// MADV_POPULATE_WRITE, or a thread that cannot be started: nothing happens, and the writer
// faults its pages in itself as before.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>

namespace kestrune {

class TPageFaultAhead {
 public:
  TPageFaultAhead(uint8_t* memory, size_t size);
  ~TPageFaultAhead();
  TPageFaultAhead(const TPageFaultAhead&) = delete;
  TPageFaultAhead& operator=(const TPageFaultAhead&) = delete;

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace kestrune
