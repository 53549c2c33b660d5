// SPDX-License-Identifier: MIT
// What the conversion job needs from its front end (the window or kestrune-cli): the
// settings, read afresh for every file, and the log.
#pragma once

#include <string>

#include "convert/FitBox.h"
#include "platform/Warnings.h"

namespace kestrune {

// The settings controls, named after them. The job reads each of them at most once for each
// file, all before the file is opened (ReadFileRoad, FileRoad.h), in this order:
// RadioButton1Checked; txtOutputDirText (only when RadioButton1Checked is false);
// cmbAddPSPIndex; cmbDirectionIndex; then for a handled extension the modes its format uses:
// ".jpg" JpegQuality (by default cmbJpegCompLevelIndex), Lossless, KeepMetadata, AutoOrient;
// ".png" Lossless, AutoOrient; ".gif" Lossless; then Fit for every handled extension.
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
  // Modes beyond the default conversion, off unless a front end offers and sets them; with
  // all three off every output is the default one.
  // Lossless: turn without re-encoding where the format allows it (JPEG in the DCT domain,
  // every GIF frame index for index, palette PNGs kept as palettes).
  virtual bool Lossless() { return false; }
  // KeepMetadata: carry EXIF, XMP and comments into turned JPEG files.
  virtual bool KeepMetadata() { return false; }
  // AutoOrient: apply the EXIF orientation first, so the portrait test and the turn see the
  // picture as it is displayed.
  virtual bool AutoOrient() { return false; }
  // Fit: shrink the picture as shown, after its turn, to fit within the box (never enlarging
  // it); a landscape picture larger than the box is fitted instead of copied. Off (0 x 0)
  // unless a front end sets it.
  virtual TFitBox Fit() { return {}; }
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
