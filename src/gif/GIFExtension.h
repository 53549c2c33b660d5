// SPDX-License-Identifier: MIT
// TGIFExtension: the base of the extension blocks of a frame (0x21, a label byte, a body).
// Each kind lives in its own file: GIFGraphicControlExtension, GIFTextExtension,
// GIFCommentExtension, GIFApplicationExtension with GIFUnknownAppExtension and
// GIFAppExtNSLoop.
//
// Extension "classes" are values too: the reader looks a label up in ExtensionRegistry()
// (GIFRegistry.h), asks the class to ResolveClass by peeking further into the block, and
// constructs the answer. A TGIFExtensionClass is that class value: its name, a factory and
// its resolver.
#pragma once

#include <cstdint>
#include <memory>

#include "gif/GIFItem.h"
#include "platform/Streams.h"

namespace kestrune {

class TGIFExtension;

struct TGIFExtensionClass {
  const char* Name;
  // Constructs an extension of this class owned (through its list) by `frame`.
  std::unique_ptr<TGIFExtension> (*Create)(TGIFSubImage* frame);
  // Refines this class by looking further into the block; the stream stands just after the
  // label for the first question. Returns this class when there is nothing to refine.
  const TGIFExtensionClass* (*ResolveClass)(const TGIFExtensionClass* self, TStream& stream);
};

// The class itself, for every class that has nothing to refine.
const TGIFExtensionClass* ResolveToSelf(const TGIFExtensionClass* self, TStream& stream);

// The factory of a TGIFExtensionClass.
template <class T>
std::unique_ptr<TGIFExtension> MakeExtension(TGIFSubImage* frame) {
  return std::make_unique<T>(frame);
}

class TGIFExtension : public TGIFItem {
 public:
  explicit TGIFExtension(TGIFSubImage* owner_frame);
  // Takes the extension out of its frame's list when it is still there.
  ~TGIFExtension() override;

  int RequiredVersion() const override { return 2; }
  virtual uint8_t ExtensionLabel() const = 0;
  virtual const TGIFExtensionClass* Class() const = 0;

  TGIFSubImage* OwnerFrame;  // not owned

 protected:
  // Reads 0x21 and the label; raises on a wrong introducer or label.
  void ReadIntroducer(TStream& stream);
  // Writes 0x21 and the label.
  void WriteIntroducer(TStream& stream);
};

}  // namespace kestrune
