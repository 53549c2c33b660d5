#include "convert/ConvertFile.h"

#include "convert/FormatBranches.h"
#include "convert/OutputNaming.h"
#include "platform/FileOps.h"

namespace kestrune {

void ConvertFile(const std::string& path, IJobSettings& settings, IJobLog& log) {
  const TPathParts parts = SplitPath(path);
  const std::string extension = LowerAscii(parts.Extension);
  const std::string folder =
      settings.RadioButton1Checked() ? parts.Folder : settings.txtOutputDirText();
  const std::string output_path =
      JoinOutputPath(folder, OutputName(parts, settings.cmbAddPSPIndex()));
  const bool clockwise = settings.cmbDirectionIndex() == 0;
  const TJobFile file{path, output_path, clockwise, settings,
                      [&log](const std::string& text) { log.Warn(text); }};

  TBranchResult result = TBranchResult::NotHandled;
  if (extension == ".bmp")
    result = ConvertBmpBranch(file);
  else if (extension == ".jpg")
    result = ConvertJpegBranch(file);
  else if (extension == ".png")
    result = ConvertPngBranch(file);
  else if (extension == ".gif")
    result = ConvertGifBranch(file);

  switch (result) {
    case TBranchResult::Turned:
      log.AddLog(kLogTurned + parts.FileName + ")");
      break;
    case TBranchResult::CopyStep:
      log.AddLog((CopyFileNoOverwrite(path, output_path) ? kLogCopied : kLogCopyFailed) +
                 parts.FileName + ")");
      break;
    case TBranchResult::NotHandled:
      log.AddLog(kLogNotHandled + parts.FileName + ")");
      break;
  }
}

}  // namespace kestrune
