// SPDX-License-Identifier: MIT
// What the conversion job needs from its front end (the window or kestrune-cli): the
// settings, read afresh for every file, and the log.
#pragma once

#include <string>

#include "convert/OptionValues.h"
#include "platform/Warnings.h"

namespace kestrune {

// The settings controls, named after them. The job reads each of them at most once for each
// file, all before the file is opened (ReadFileRoad, FileRoad.h), in this order:
// RadioButton1Checked; txtOutputDirText (only when RadioButton1Checked is false);
// cmbAddPSPIndex; cmbDirectionIndex; then for a handled extension JpegQuality (".jpg" only,
// by default cmbJpegCompLevelIndex) and the options beyond the controls (Options), of which
// the road keeps those its kind reads (Options.h says which).
class IJobSettings {
 public:
  virtual ~IJobSettings() = default;
  virtual bool RadioButton1Checked() = 0;      // true: output beside the input
  virtual std::string txtOutputDirText() = 0;  // the output folder otherwise, as typed
  virtual int cmbAddPSPIndex() = 0;            // 0: "PSP_" prefix; other: "_PSP" suffix
  virtual int cmbDirectionIndex() = 0;         // 0: clockwise; other: counter-clockwise
  virtual int cmbJpegCompLevelIndex() = 0;     // JPEG quality = index x 10
  // The JPEG quality 0-100 the ".jpg" branch uses; the window's is index x 10, a front end
  // that offers every value overrides it.
  virtual int JpegQuality() { return cmbJpegCompLevelIndex() * 10; }
  // The modes beyond the default conversion (lossless turns, kept metadata, the EXIF
  // orientation applied, a fit box, ...), every one off unless a front end sets it: with all
  // off every output is the default one.
  virtual TOptionValues Options() { return {}; }
};

// What became of a file: each is one log line (LogMessage, ActivityLog.h).
enum class TOutcome {
  Turned,      // "変換完了 (": turned (or shrunk) and written
  Copied,      // "コピーのみ (": copied byte for byte
  CopyFailed,  // "コピーが失敗しました (": the copy was refused or failed
  NotHandled,  // "対象外ファイル (": not a file the job handles
};

// The activity log. Logged tells a file's outcome with the input's file name, as the log line
// shows it. Warn receives what the readers report about damaged input and what a conversion
// leaves out (each warning once per file, before the file's outcome); the job goes on after a
// warning. CopyFailed follows the outcome of a copy that failed for a reason other than an
// existing output (no space, no permission, no such folder, ...), with the output path and
// the system's errno value; the job goes on with the next file. A front end that shows
// neither keeps the defaults, which drop them. Every call is a typed value: the front end
// alone puts it into words.
class IJobLog {
 public:
  virtual ~IJobLog() = default;
  virtual void Logged(TOutcome outcome, const std::string& file_name) = 0;
  virtual void Warn(const TWarning& /*warning*/) {}
  virtual void CopyFailed(const std::string& /*output_path*/, int /*error_number*/) {}
};

}  // namespace kestrune
