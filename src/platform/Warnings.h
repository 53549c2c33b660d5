// SPDX-License-Identifier: MIT
// Warnings: what a reader reports about damaged input that it still reads (pixel data that
// ends early, say). A picture object carries an optional handler; when none is set, warnings
// are dropped. The handler runs on the reader's thread, after the reader has left any C
// library it uses, so it may throw.
//
//   picture.WarningHandler = [](const void* sender, int severity, const std::string& text) {
//     std::cerr << "warning: " << text << "\n";
//   };
#pragma once

#include <functional>
#include <string>

namespace kestrune {

// Severity of a warning: the reading goes on.
inline constexpr int kWarningSeverity = 1;

using TWarningHandler =
    std::function<void(const void* sender, int severity, const std::string& text)>;

}  // namespace kestrune
