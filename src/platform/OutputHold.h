// SPDX-License-Identifier: MIT
// Outputs held back from their names. While a TOutputHold lives on a thread, every output
// that thread completes with TFileCreateStream::Commit() is handed to the hold, complete and
// still unnamed, instead of being put in place; its owner names them later (in an order of its
// choosing) or drops them:
//
//   std::vector<TOutputFile> held;
//   {
//     TOutputHold hold(held);
//     picture.SaveToFile("/out/a_PSP.bmp");     // written, not yet in place
//   }
//   for (TOutputFile& file : held) file.PutInPlace(TPlacement::Replace);
//
// Holds nest: the innermost one on the thread receives the outputs. Other threads are not
// affected.
#pragma once

#include <vector>

#include "platform/OutputFile.h"

namespace kestrune {

class TOutputHold {
 public:
  explicit TOutputHold(std::vector<TOutputFile>& into);
  ~TOutputHold();
  TOutputHold(const TOutputHold&) = delete;
  TOutputHold& operator=(const TOutputHold&) = delete;

  // Moves `file` into the calling thread's hold and returns true, or returns false (the file
  // untouched) when the thread holds nothing.
  static bool Keep(TOutputFile& file);

 private:
  std::vector<TOutputFile>& into_;
  TOutputHold* outer_;
};

}  // namespace kestrune
