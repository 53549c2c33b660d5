// SPDX-License-Identifier: MIT
#include "gif/GIFRegistry.h"

#include <memory>

#include "gif/GIFAppExtNSLoop.h"
#include "gif/GIFCommentExtension.h"
#include "gif/GIFGraphicControlExtension.h"
#include "gif/GIFTextExtension.h"

namespace kestrune {

// Duplicates are kept; ClassForKey searches from the end, so a later pair for the same label takes
// over from an earlier one.
void TExtensionList::RegisterEntry(uint8_t label, const TGIFExtensionClass* cls) {
  Entries.push_back({label, cls});
}

const TGIFExtensionClass* TExtensionList::ClassForKey(uint8_t label) const {
  for (auto it = Entries.rbegin(); it != Entries.rend(); ++it)
    if (it->Label == label) return it->Class;
  // An unregistered label gives null, which makes the extension reader raise an error.
  return nullptr;
}

void TAppExtensionList::RegisterEntry(const TGIFAppIdent& ident, const TGIFExtensionClass* cls) {
  Entries.push_back({ident, cls});
}

const TGIFExtensionClass* TAppExtensionList::ClassForKey(const TGIFAppIdent& ident) const {
  for (auto it = Entries.rbegin(); it != Entries.rend(); ++it)
    if (it->Ident == ident) return it->Class;
  // Null here makes ResolveAppExtensionClass fall back to the unknown application class.
  return nullptr;
}

// Copies ident.size() characters byte for byte, from the start of the literal.
TGIFAppIdent MakeAppIdent(const char (&text)[12]) {
  TGIFAppIdent ident{};
  for (size_t i = 0; i < ident.size(); ++i) ident[i] = static_cast<uint8_t>(text[i]);
  return ident;
}

TExtensionList& ExtensionRegistry() {
  // A function-local static is built once, on the first call, and C++ makes that initialisation
  // thread-safe; later calls reuse the filled list.
  static const std::unique_ptr<TExtensionList> registry = [] {
    auto list = std::make_unique<TExtensionList>();
    list->RegisterEntry(TGIFTextExtension::kLabel, TGIFTextExtension::StaticClass());
    list->RegisterEntry(TGIFGraphicControlExtension::kLabel,
                        TGIFGraphicControlExtension::StaticClass());
    list->RegisterEntry(TGIFCommentExtension::kLabel, TGIFCommentExtension::StaticClass());
    list->RegisterEntry(TGIFApplicationExtension::kLabel, TGIFApplicationExtension::StaticClass());
    return list;
  }();
  return *registry;
}

TAppExtensionList& AppExtensionRegistry() {
  static const std::unique_ptr<TAppExtensionList> registry = [] {
    auto list = std::make_unique<TAppExtensionList>();
    // Both identifiers map to the same class, so both are read as loop blocks.
    list->RegisterEntry(MakeAppIdent("NETSCAPE2.0"), TGIFAppExtNSLoop::StaticClass());
    list->RegisterEntry(MakeAppIdent("ANIMEXTS1.0"), TGIFAppExtNSLoop::StaticClass());
    return list;
  }();
  return *registry;
}

}  // namespace kestrune
