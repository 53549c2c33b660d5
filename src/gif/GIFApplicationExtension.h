// SPDX-License-Identifier: MIT
// TGIFApplicationExtension (label 0xFF): the base of the Application Extensions. The
// identifier block (8-byte application identifier, 3-byte authentication code) is read and
// written here; each subclass reads and writes its own data sub-blocks (ReadAppData,
// WriteAppData): TGIFAppExtNSLoop the looping extension, TGIFUnknownAppExtension any other
// as raw sub-blocks.
#pragma once

#include <array>
#include <cstdint>

#include "gif/GIFExtension.h"

namespace kestrune {

using TGIFAppIdent = std::array<uint8_t, 11>;  // 8-byte identifier, 3-byte authentication

// The rule all application extensions share: a 10- or 11-byte identifier block picks the
// registered class of the identifier or TGIFUnknownAppExtension; any other size keeps
// `self`; a stream that ends in the identifier block gives none.
const TGIFExtensionClass* ResolveAppExtensionClass(const TGIFExtensionClass* self, TStream& stream);

class TGIFApplicationExtension : public TGIFExtension {
 public:
  static constexpr uint8_t kLabel = 0xFF;
  // The base class: refines to the registered class of the identifier. Constructed as it
  // stands (an identifier block of another size), it makes a TGIFUnknownAppExtension, which
  // holds the data as raw sub-blocks.
  static const TGIFExtensionClass* StaticClass();
  using TGIFExtension::TGIFExtension;

  uint8_t ExtensionLabel() const override { return kLabel; }
  // The identifier block (size 10: the last byte of AppIdent is 0; below 10: "Unsupported
  // Application Extension block size"; above 11: the rest skipped), then ReadAppData.
  void LoadFromStream(TStream& stream) override;
  // Label, the 11-byte identifier block, then WriteAppData.
  void SaveToStream(TStream& stream) override;
  virtual void WriteAppData(TStream& stream) = 0;
  virtual void ReadAppData(TStream& stream) = 0;

  TGIFAppIdent AppIdent{};
};

}  // namespace kestrune
