// SPDX-License-Identifier: MIT
#include "platform/LoadedLibrary.h"

#include <dlfcn.h>

namespace kestrune {

TLoadedLibrary::TLoadedLibrary(const char* file) : file_(file) {
  handle_ = ::dlopen(file, RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    const char* error = ::dlerror();
    // The loader's own text is preferred; the fallback names the file when dlerror gives nothing.
    error_ = error ? error : file_ + ": cannot be loaded";
  }
}

void* TLoadedLibrary::Symbol(const char* name) {
  if (!handle_) return nullptr;
  void* symbol = ::dlsym(handle_, name);
  // Only the first failure is recorded: a missing function never overwrites a load error or an
  // earlier missing name.
  if (!symbol && error_.empty()) error_ = file_ + ": no " + name;
  return symbol;
}

}  // namespace kestrune
