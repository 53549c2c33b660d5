// SPDX-License-Identifier: MIT
// The one channel a file's warnings take inside the job: a text at a time, to the job, which
// shows each text once per file in the order they come. The formats report in their own
// ways; they meet the channel here and nowhere else:
//
//   TJobWarnings warn([&](const std::string& text) { log.Warn(text); });
//   warn("transparency is not kept");           // the job's own
//   reader.WarningHandler = warn.Handler();     // a reader that calls a handler as it reads
//   warn.Pass(png_reader.TakeWarnings());       // a reader that hands back a list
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
  // Without a sink (or with nullptr) every warning is dropped; any callable that takes the
  // text serves as a sink, so a lambda is a channel where one is asked for.
  TJobWarnings() = default;
  TJobWarnings(std::nullptr_t) {}
  template <class F,
            class = std::enable_if_t<std::is_invocable_v<F&, const std::string&> &&
                                     !std::is_same_v<std::remove_cvref_t<F>, TJobWarnings>>>
  TJobWarnings(F&& sink) : sink_(std::forward<F>(sink)) {}

  void operator()(const std::string& text) const {
    if (sink_) sink_(text);
  }
  void Pass(const std::vector<std::string>& texts) const {
    for (const std::string& text : texts) (*this)(text);
  }
  // The channel in the form of a picture reader's handler (Warnings.h); it must not outlive
  // the channel.
  TWarningHandler Handler() const {
    if (!sink_) return {};
    return [this](const void*, int, const std::string& text) { (*this)(text); };
  }

 private:
  std::function<void(const std::string&)> sink_;
};

}  // namespace kestrune
