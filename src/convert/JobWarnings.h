// SPDX-License-Identifier: MIT
// The one channel a file's warnings take inside the job: a warning at a time (Warnings.h), to
// the job, which tells each once per file in the order they come. The formats report in their
// own ways; they meet the channel here and nowhere else:
//
//   TJobWarnings warn([&](const TWarning& warning) { log.Warn(warning); });
//   warn({TWarningId::GifTransparencyDropped});  // the job's own
//   reader.WarningHandler = warn.Handler();      // a reader that calls a handler as it reads
//   image->WarningHandler = warn.GifHandler();   // the GIF codec, which words its warnings
//   warn.PassLibrary(png_reader.TakeWarnings()); // a library's own texts, handed back as a list
//
// A default channel drops every warning.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/Warnings.h"

namespace kestrune {

class TJobWarnings {
 public:
  // Without a sink (or with nullptr) every warning is dropped; any callable that takes a
  // warning serves as a sink, so a lambda is a channel where one is asked for.
  TJobWarnings() = default;
  TJobWarnings(std::nullptr_t) {}
  template <class F,
            class = std::enable_if_t<std::is_invocable_v<F&, const TWarning&> &&
                                     !std::is_same_v<std::remove_cvref_t<F>, TJobWarnings>>>
  TJobWarnings(F&& sink) : sink_(std::forward<F>(sink)) {}

  void operator()(const TWarning& warning) const {
    if (sink_) sink_(warning);
  }
  // Texts in a library's own words.
  void PassLibrary(const std::vector<std::string>& texts) const {
    for (const std::string& text : texts) (*this)(LibraryWarning(text));
  }
  // The channel in the form of a picture reader's handler (Warnings.h); it must not outlive
  // the channel.
  TWarningHandler Handler() const;
  // The channel in the form of the GIF codec's handler, whose warnings are its fixed texts:
  // each becomes its code (GifWarningOf).
  std::function<void(const void*, int, const std::string&)> GifHandler() const;

 private:
  std::function<void(const TWarning&)> sink_;
};

// The code of one of the GIF codec's warning texts; a text it does not know stays text.
TWarning GifWarningOf(const std::string& text);
// The GIF codec's own text of one of its codes ("Premature end of data"); "" for another code.
const char* GifCodecText(TWarningId id);

}  // namespace kestrune
