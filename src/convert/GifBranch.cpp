#include "convert/FormatBranches.h"

namespace kestrune {

// This format is not handled yet: the job logs the file as not handled.
TBranchResult ConvertGifBranch(const TJobFile&) {
  return TBranchResult::NotHandled;
}

}  // namespace kestrune
