// SPDX-License-Identifier: MIT
#include "formats/metadata/Xmp.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <string_view>

namespace kestrune {

namespace {

// Finds `what` in the bytes from `from` on.
const uint8_t* Find(const uint8_t* from, const uint8_t* end, const char* what) {
  const size_t n = std::strlen(what);
  const uint8_t* at = std::search(from, end, what, what + n);
  return at == end ? nullptr : at;
}

// The XMP namespace of TIFF tags, and the start of a namespace declaration.
constexpr char kTiffNamespace[] = "http://ns.adobe.com/tiff/1.0/";
constexpr char kXmlns[] = "xmlns:";

bool IsSpace(uint8_t c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// A byte of an XML name (ASCII letters, digits, '-', '_', '.', and any byte of a multibyte
// character).
bool IsNameByte(uint8_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.' || c >= 0x80;
}

const uint8_t* SkipSpaces(const uint8_t* at, const uint8_t* end) {
  while (at < end && IsSpace(*at)) ++at;
  return at;
}

// The orientation digit of a value that runs from `at` to `stop` (a closing quote or the
// '<' of an end tag): one digit 1 to 8, with white space around it or not; else nullptr.
uint8_t* Digit(const uint8_t* at, const uint8_t* end, uint8_t stop) {
  at = SkipSpaces(at, end);
  if (at >= end || *at < '1' || *at > '8') return nullptr;
  const uint8_t* digit = at;
  at = SkipSpaces(at + 1, end);
  return at < end && *at == stop ? const_cast<uint8_t*>(digit) : nullptr;
}

// After an attribute's name: = "6" or = '6', white space allowed around the equal sign.
uint8_t* AttributeDigit(const uint8_t* at, const uint8_t* end) {
  at = SkipSpaces(at, end);
  if (at >= end || *at != '=') return nullptr;
  at = SkipSpaces(at + 1, end);
  if (at >= end || (*at != '"' && *at != '\'')) return nullptr;
  return Digit(at + 1, end, *at);
}

// After an element's name: its other attributes, then either its text (>6<) or, for an
// empty element, an rdf:value attribute that holds the value (rdf:value="6"/>). A '<' before
// the tag's end, which XML allows nowhere inside a tag, ends the search: every tag is then
// read once, however many names a hostile packet starts inside one.
uint8_t* ElementDigit(const uint8_t* at, const uint8_t* end) {
  const uint8_t* close = at;
  char quote = 0;
  for (; close < end && *close != '<' && (quote || *close != '>'); ++close)
    if (*close == '"' || *close == '\'') quote = quote == *close ? 0 : quote ? quote : *close;
  if (close >= end || *close == '<') return nullptr;
  if (close[-1] != '/') return Digit(close + 1, end, '<');
  const char kValue[] = ":value";
  for (const uint8_t* v = Find(at, close, kValue); v; v = Find(v + 1, close, kValue))
    if (uint8_t* digit = AttributeDigit(v + sizeof kValue - 1, close)) return digit;
  return nullptr;
}

// The prefixes bound to the TIFF namespace in the packet: "tiff", and every name that an
// xmlns:NAME="http://ns.adobe.com/tiff/1.0/" declaration binds.
std::set<std::string, std::less<>> TiffPrefixes(const uint8_t* begin, const uint8_t* end) {
  std::set<std::string, std::less<>> prefixes = {"tiff"};
  for (const uint8_t* at = Find(begin, end, kXmlns); at; at = Find(at + 1, end, kXmlns)) {
    const uint8_t* name = at + sizeof kXmlns - 1;
    const uint8_t* after = name;
    while (after < end && IsNameByte(*after)) ++after;
    const uint8_t* value = SkipSpaces(after, end);
    if (after == name || value >= end || *value != '=') continue;
    value = SkipSpaces(value + 1, end);
    if (value >= end || (*value != '"' && *value != '\'')) continue;
    const size_t n = sizeof kTiffNamespace - 1;
    if (static_cast<size_t>(end - value - 1) <= n ||
        std::memcmp(value + 1, kTiffNamespace, n) != 0 || value[1 + n] != *value)
      continue;
    prefixes.emplace(name, after);
  }
  return prefixes;
}

}  // namespace

void ResetXmpPacketOrientation(uint8_t* const begin, uint8_t* const end) {
  const std::set<std::string, std::less<>> prefixes = TiffPrefixes(begin, end);
  // One pass over the packet, whatever the number of prefixes: each ":Orientation" is taken
  // with the whole name before it, which must be a TIFF prefix.
  constexpr char kLocalName[] = ":Orientation";
  for (const uint8_t* at = Find(begin, end, kLocalName); at; at = Find(at + 1, end, kLocalName)) {
    const uint8_t* name = at;
    while (name > begin && IsNameByte(name[-1])) --name;
    const uint8_t* after = at + sizeof kLocalName - 1;
    if (name == at || (after < end && IsNameByte(*after))) continue;
    const std::string_view prefix(reinterpret_cast<const char*>(name),
                                  static_cast<size_t>(at - name));
    if (prefixes.find(prefix) == prefixes.end()) continue;
    uint8_t* digit = nullptr;
    if (name > begin && name[-1] == '<')
      digit = ElementDigit(after, end);
    else
      digit = AttributeDigit(after, end);
    if (digit) *digit = '1';
  }
}

}  // namespace kestrune
