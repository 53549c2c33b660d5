// SPDX-License-Identifier: MIT
#include "convert/RunSummary.h"

#include <numeric>

namespace kestrune {

// Each outcome adds one file to exactly one count; a refused or failed copy counts as Failed, like
// a file an error stopped.
void TRunSummary::Outcome(TOutcome outcome) {
  switch (outcome) {
    case TOutcome::Turned:
      return Add(TFileCount::Turned, 1);
    case TOutcome::Copied:
      return Add(TFileCount::Copied, 1);
    case TOutcome::CopyFailed:
      return Add(TFileCount::Failed, 1);
    case TOutcome::NotHandled:
      return Add(TFileCount::NotHandled, 1);
  }
}

// Sums every kind, Skipped and UpToDate included; warnings are kept apart and never added here.
size_t TRunSummary::Files() const {
  return std::accumulate(counts_.begin(), counts_.end(), size_t(0));
}

}  // namespace kestrune
