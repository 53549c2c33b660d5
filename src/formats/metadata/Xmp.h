// SPDX-License-Identifier: MIT
// XMP packets, edited in place: the bytes of the packet alone, whatever file carries it (a
// JPEG's APP1 segment after its namespace identifier, say).
#pragma once

#include <cstdint>

namespace kestrune {

// Sets the packet's tiff:Orientation to 1 in place, wherever it holds one: as an attribute
// (white space allowed around its equal sign and its digit), as an element's text (white
// space allowed around the digit) or its rdf:value, under "tiff:" or any prefix the packet
// binds to the TIFF namespace. Only the digit changes, so the packet keeps its size. One pass
// over the packet, whatever the number of prefixes.
void ResetXmpPacketOrientation(uint8_t* begin, uint8_t* end);

}  // namespace kestrune
