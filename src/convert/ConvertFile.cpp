#include "convert/ConvertFile.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>

#include "convert/FormatBranches.h"
#include "convert/OutputNaming.h"
#include "platform/Exceptions.h"
#include "platform/FileOps.h"

namespace kestrune {

namespace {

using TBranch = TBranchResult (*)(const TJobFile&);

TBranch BranchFor(const std::string& extension) {
  if (extension == ".bmp") return ConvertBmpBranch;
  if (extension == ".jpg") return ConvertJpegBranch;
  if (extension == ".png") return ConvertPngBranch;
  if (extension == ".gif") return ConvertGifBranch;
  return nullptr;
}

// An input that cannot be opened is an error whatever its format, with the same message:
// none of them is ever taken for a picture that merely could not be copied.
void RequireReadableInput(const std::string& path) {
  int fd = OpenRegularFileForReading(path);
  if (fd < 0) throw EFOpenError(path, errno);
  ::close(fd);
}

}  // namespace

void ConvertFile(const std::string& path, IJobSettings& settings, IJobLog& log) {
  const TPathParts parts = SplitPath(path);
  const std::string extension = LowerAscii(parts.Extension);
  const std::string folder =
      settings.RadioButton1Checked() ? parts.Folder : settings.txtOutputDirText();
  const std::string output_name = OutputName(parts, settings.cmbAddPSPIndex());
  const std::string output_path = JoinOutputPath(folder, output_name);
  const bool clockwise = settings.cmbDirectionIndex() == 0;

  const TBranch branch = BranchFor(extension);
  if (!branch) {
    log.AddLog(kLogNotHandled + parts.FileName + ")");
    return;
  }
  // An empty folder would put the output at the root: it names no folder, so the output
  // cannot be created.
  if (folder.empty()) throw EFCreateError(output_name, ENOENT);
  RequireReadableInput(path);

  std::set<std::string> warned;  // each warning text once per file
  const TJobFile file{path, output_path, clockwise, settings, [&](const std::string& text) {
                        if (warned.insert(text).second) log.Warn(text);
                      }};
  switch (branch(file)) {
    case TBranchResult::Turned:
      log.AddLog(kLogTurned + parts.FileName + ")");
      break;
    case TBranchResult::CopyStep: {
      const int error_number = CopyFileNoReplace(path, output_path);
      log.AddLog((error_number == 0 ? kLogCopied : kLogCopyFailed) + parts.FileName + ")");
      // An existing output is the copy's ordinary refusal; anything else is worth its reason.
      if (error_number != 0 && error_number != EEXIST)
        log.CopyFailed(output_path, std::strerror(error_number));
      break;
    }
    case TBranchResult::NotHandled:
      log.AddLog(kLogNotHandled + parts.FileName + ")");
      break;
  }
}

}  // namespace kestrune
