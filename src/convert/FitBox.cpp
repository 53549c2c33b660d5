// SPDX-License-Identifier: MIT
#include "convert/FitBox.h"

#include <cstdint>

#include "convert/OutputNaming.h"

namespace kestrune {

const std::vector<TNamedFitBox>& NamedFitBoxes() {
  static const std::vector<TNamedFitBox> boxes = {
      {"psp", {480, 272}}, {"vita", {960, 544}}, {"720p", {1280, 720}}, {"1080p", {1920, 1080}}};
  return boxes;
}

namespace {

// A side in decimal digits only, 1 to kMaxFitSide.
std::optional<int> ParseSide(const std::string& text) {
  if (text.empty() || text.size() > 5) return std::nullopt;
  int value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value < 1 || value > kMaxFitSide) return std::nullopt;
  return value;
}

}  // namespace

std::optional<TFitBox> ParseFitBox(const std::string& text) {
  const std::string lower = LowerAscii(text);
  for (const TNamedFitBox& named : NamedFitBoxes())
    if (lower == named.Name) return named.Box;
  const std::size_t x = lower.find('x');
  if (x == std::string::npos) return std::nullopt;
  const std::optional<int> width = ParseSide(lower.substr(0, x));
  const std::optional<int> height = ParseSide(lower.substr(x + 1));
  if (!width || !height) return std::nullopt;
  return TFitBox{*width, *height};
}

std::string FitBoxText(TFitBox box) {
  return std::to_string(box.Width) + "x" + std::to_string(box.Height);
}

TFitBox FittedSize(int width, int height, TFitBox box) {
  if (!box.On() || (width <= box.Width && height <= box.Height)) return {width, height};
  // The side that meets its edge of the box first sets the scale; the other is rounded to
  // the nearest pixel, in integers so that every platform gives the same size.
  const std::int64_t w = width, h = height;
  if (w * box.Height >= h * box.Width) {
    const std::int64_t other = (h * box.Width * 2 + w) / (w * 2);
    return {box.Width, static_cast<int>(other < 1 ? 1 : other)};
  }
  const std::int64_t other = (w * box.Height * 2 + h) / (h * 2);
  return {static_cast<int>(other < 1 ? 1 : other), box.Height};
}

}  // namespace kestrune
