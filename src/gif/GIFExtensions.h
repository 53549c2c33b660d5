// The extension blocks of a frame: Graphic Control, Plain Text, Comment and Application
// Extensions (the looping extension and unknown ones held as raw data sub-blocks).
//
// Extension "classes" are values too: the reader looks a label up in ExtensionRegistry(),
// asks the class to ResolveClass by peeking further into the block, and constructs the
// answer. A TGIFExtensionClass is that class value: its name, a factory and its resolver.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "gif/GIFItem.h"
#include "gif/GIFStreamIO.h"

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
// The rule all application extensions share: a 10- or 11-byte identifier block picks the
// registered class of the identifier or TGIFUnknownAppExtension (GIFReader.cpp).
const TGIFExtensionClass* ResolveAppExtensionClass(const TGIFExtensionClass* self, TStream& stream);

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
};

// Packed, exactly as stored: read the 16-bit fields by value; do not bind references or
// pointers to them (they may be misaligned).
#pragma pack(push, 1)
struct TGIFControlBlock {
  uint8_t ControlBlockSize = 4;
  uint8_t ControlFlags = 0;  // bits 4-2 disposal, bit 1 user input, bit 0 transparency
  uint16_t DelayHundredths = 0;
  uint8_t TransparentIndex = 0;
  uint8_t ControlTerminator = 0;
};
struct TGIFTextBlock {
  uint8_t TextBlockSize = 12;
  uint16_t GridLeft = 0;
  uint16_t GridTop = 0;
  uint16_t GridWidth = 0;
  uint16_t GridHeight = 0;
  uint8_t CharCellWidth = 0;
  uint8_t CharCellHeight = 0;
  uint8_t TextForeIndex = 0;
  uint8_t TextBackIndex = 0;
};
#pragma pack(pop)
static_assert(sizeof(TGIFControlBlock) == 6);
static_assert(sizeof(TGIFTextBlock) == 13);

class TGIFGraphicControlExtension : public TGIFExtension {
 public:
  static constexpr uint8_t kLabel = 0xF9;
  static const TGIFExtensionClass* StaticClass();
  // Becomes the frame's ControlExtension when the frame has none yet.
  explicit TGIFGraphicControlExtension(TGIFSubImage* owner_frame);
  // Clears the frame's ControlExtension (when it is this) and, when this extension marks
  // transparency, the frame's HasTransparency.
  ~TGIFGraphicControlExtension() override;

  uint8_t ExtensionLabel() const override { return kLabel; }
  const TGIFExtensionClass* Class() const override { return StaticClass(); }
  void LoadFromStream(TStream& stream) override;  // GIFReader.cpp
  void SaveToStream(TStream& stream) override;    // GIFWriter.cpp

  bool Transparent() const { return ControlBlock.ControlFlags & 0x01; }
  void SetTransparent(bool transparent);  // also sets the frame's HasTransparency
  uint8_t TransparentIndex() const { return ControlBlock.TransparentIndex; }
  // Checked against the frame's EffectiveColorMap: out of range warns and stores 0.
  void SetTransparentIndex(uint8_t index);
  bool UserInput() const { return ControlBlock.ControlFlags & 0x02; }
  void SetUserInput(bool user_input);
  int Disposal() const { return (ControlBlock.ControlFlags >> 2) & 0x07; }
  void SetDisposal(int disposal);
  uint16_t Delay() const { return ControlBlock.DelayHundredths; }
  void SetDelay(uint16_t hundredths) { ControlBlock.DelayHundredths = hundredths; }

  TGIFControlBlock ControlBlock;
};

class TGIFTextExtension : public TGIFExtension {
 public:
  static constexpr uint8_t kLabel = 0x01;
  static const TGIFExtensionClass* StaticClass();
  using TGIFExtension::TGIFExtension;

  uint8_t ExtensionLabel() const override { return kLabel; }
  const TGIFExtensionClass* Class() const override { return StaticClass(); }
  void LoadFromStream(TStream& stream) override;  // GIFReader.cpp
  void SaveToStream(TStream& stream) override;    // GIFWriter.cpp

  TStringList TextLines;
  TGIFTextBlock TextBlock;
};

class TGIFCommentExtension : public TGIFExtension {
 public:
  static constexpr uint8_t kLabel = 0xFE;
  static const TGIFExtensionClass* StaticClass();
  using TGIFExtension::TGIFExtension;

  uint8_t ExtensionLabel() const override { return kLabel; }
  const TGIFExtensionClass* Class() const override { return StaticClass(); }
  void LoadFromStream(TStream& stream) override;  // GIFReader.cpp
  void SaveToStream(TStream& stream) override;    // GIFWriter.cpp

  TStringList CommentLines;
};

using TGIFAppIdent = std::array<uint8_t, 11>;  // 8-byte identifier, 3-byte authentication

class TGIFApplicationExtension : public TGIFExtension {
 public:
  static constexpr uint8_t kLabel = 0xFF;
  // The base class: refines to the registered class of the identifier. Constructed as it
  // stands (an identifier block of another size), it makes a TGIFUnknownAppExtension, which
  // holds the data as raw sub-blocks.
  static const TGIFExtensionClass* StaticClass();
  using TGIFExtension::TGIFExtension;

  uint8_t ExtensionLabel() const override { return kLabel; }
  // Common block of all application extensions, then ReadAppData (GIFReader.cpp).
  void LoadFromStream(TStream& stream) override;
  // Label, identifier block, then WriteAppData (GIFWriter.cpp).
  void SaveToStream(TStream& stream) override;
  virtual void WriteAppData(TStream& stream) = 0;
  virtual void ReadAppData(TStream& stream) = 0;

  TGIFAppIdent AppIdent{};
};

// One raw data sub-block.
class TGIFBlock {
 public:
  explicit TGIFBlock(uint8_t length)
      : BlockLength(length), BlockBytes(std::make_unique<uint8_t[]>(length)) {}
  void LoadFromStream(TStream& stream);  // ReadExact of BlockLength bytes
  void SaveToStream(TStream& stream);    // GIFWriter.cpp

  uint8_t BlockLength;
  std::unique_ptr<uint8_t[]> BlockBytes;
};

class TGIFUnknownAppExtension : public TGIFApplicationExtension {
 public:
  static const TGIFExtensionClass* StaticClass();
  using TGIFApplicationExtension::TGIFApplicationExtension;

  const TGIFExtensionClass* Class() const override { return StaticClass(); }
  void WriteAppData(TStream& stream) override;  // GIFWriter.cpp
  void ReadAppData(TStream& stream) override;   // GIFReader.cpp

  std::vector<std::unique_ptr<TGIFBlock>> RawBlocks;
};

class TGIFAppExtNSLoop : public TGIFApplicationExtension {
 public:
  static const TGIFExtensionClass* StaticClass();
  // Sets AppIdent to "NETSCAPE2.0".
  explicit TGIFAppExtNSLoop(TGIFSubImage* owner_frame);

  const TGIFExtensionClass* Class() const override { return StaticClass(); }
  void WriteAppData(TStream& stream) override;  // GIFWriter.cpp
  void ReadAppData(TStream& stream) override;   // GIFReader.cpp

  uint16_t LoopCount = 0;
  uint32_t BufferBytes = 0;
};

}  // namespace kestrune
