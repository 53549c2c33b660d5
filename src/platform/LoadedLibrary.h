// SPDX-License-Identifier: MIT
// A shared library opened when a picture first needs it, not at start: libraries a run may
// never use (the HEIF, AV1 and HEVC decoders, libtiff, libwebp) would cost every run their
// loading.
//
//   TLoadedLibrary library("libwebp.so.7");
//   decltype(&WebPDecode) decode = nullptr;
//   library.Find("WebPDecode", decode);
//   if (!library.Error().empty()) ...  // "libwebp.so.7: cannot open shared object file..."
#pragma once

#include <string>

namespace kestrune {

class TLoadedLibrary {
 public:
  explicit TLoadedLibrary(const char* file);
  TLoadedLibrary(const TLoadedLibrary&) = delete;
  TLoadedLibrary& operator=(const TLoadedLibrary&) = delete;

  // Sets `function` to the library's function `name`; null, and the error noted, when the
  // library or the function is not there.
  template <typename TFunction>
  void Find(const char* name, TFunction& function) {
    function = reinterpret_cast<TFunction>(Symbol(name));
  }
  // The first thing that went wrong, "" when nothing did.
  const std::string& Error() const { return error_; }

 private:
  void* Symbol(const char* name);

  std::string file_;
  void* handle_ = nullptr;  // kept open for the process's life
  std::string error_;
};

}  // namespace kestrune
