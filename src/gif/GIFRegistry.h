// SPDX-License-Identifier: MIT
// The two registries of extension classes: label byte to class, and 11-byte application
// identifier to class. Each is created on first use, filled with the codec's own classes;
// ClassForKey searches from the newest pair to the oldest.
#pragma once

#include <cstdint>
#include <vector>

#include "gif/GIFApplicationExtension.h"

namespace kestrune {

class TExtensionList {
 public:
  struct TEntry {
    uint8_t Label;
    const TGIFExtensionClass* Class;
  };
  void RegisterEntry(uint8_t label, const TGIFExtensionClass* cls);
  const TGIFExtensionClass* ClassForKey(uint8_t label) const;
  std::vector<TEntry> Entries;
};

class TAppExtensionList {
 public:
  struct TEntry {
    TGIFAppIdent Ident;
    const TGIFExtensionClass* Class;
  };
  void RegisterEntry(const TGIFAppIdent& ident, const TGIFExtensionClass* cls);
  const TGIFExtensionClass* ClassForKey(const TGIFAppIdent& ident) const;
  std::vector<TEntry> Entries;
};

TExtensionList& ExtensionRegistry();
TAppExtensionList& AppExtensionRegistry();

// An identifier from its 11-character text ("NETSCAPE2.0").
TGIFAppIdent MakeAppIdent(const char (&text)[12]);

}  // namespace kestrune
