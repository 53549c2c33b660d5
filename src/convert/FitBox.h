// SPDX-License-Identifier: MIT
// The box a picture is shrunk to fit, keeping its aspect, after its orientation and its turn:
// a named screen ("psp" 480x272, "vita" 960x544, "720p" 1280x720, "1080p" 1920x1080) or
// "WxH" in pixels. A box of 0 x 0 means no fitting, which is the default.
//
//   ParseFitBox("psp");      // {480, 272}
//   ParseFitBox("800x480");  // {800, 480}
//   ParseFitBox("0x10");     // nullopt: both sides from 1 to kMaxFitSide
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kestrune {

struct TFitBox {
  int Width = 0;
  int Height = 0;
  bool On() const { return Width > 0 && Height > 0; }
  bool operator==(const TFitBox&) const = default;
};

// The largest side a box may have: larger than any picture a reader accepts is pointless.
inline constexpr int kMaxFitSide = 65535;

struct TNamedFitBox {
  const char* Name;
  TFitBox Box;
};
// The named boxes, in the order menus and help list them.
const std::vector<TNamedFitBox>& NamedFitBoxes();

// A name (any letter case) or "WxH" ("x" or "X"); nullopt for anything else.
std::optional<TFitBox> ParseFitBox(const std::string& text);
// "WxH", as ParseFitBox reads it back.
std::string FitBoxText(TFitBox box);

// The size a picture of width x height takes to fit within the box, keeping its aspect and
// never enlarging it; each side at least 1. The picture's own size when it already fits.
TFitBox FittedSize(int width, int height, TFitBox box);

}  // namespace kestrune
