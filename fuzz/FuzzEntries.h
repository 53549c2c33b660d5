// SPDX-License-Identifier: MIT
// The fuzzing entry points: one per reader and one for the whole job. Each takes any bytes,
// must never crash, hang or allocate without bound, and lets only the readers' own errors
// (kestrune::Exception) through, which it swallows. The libFuzzer targets in fuzz/ call
// them, and the regression suite replays the corpus and every kept reproducer through them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kestrune::fuzz {

using TEntry = void (*)(const uint8_t* data, size_t size);

struct TTarget {
  const char* name;  // also the folder of its reproducers under tests/data/fuzz-regressions
  TEntry entry;
  const char* seeds;  // corpus sub-folder its seeds come from
};

const std::vector<TTarget>& Targets();

void FuzzBmp(const uint8_t* data, size_t size);
void FuzzJpeg(const uint8_t* data, size_t size);
void FuzzPng(const uint8_t* data, size_t size);
void FuzzGif(const uint8_t* data, size_t size);
// The LZW decoder on its own, without a GIF file around the code stream.
void FuzzLzw(const uint8_t* data, size_t size);
// The readers --other-formats adds, each on a file of the bytes.
void FuzzHeif(const uint8_t* data, size_t size);
void FuzzWebp(const uint8_t* data, size_t size);
void FuzzTiff(const uint8_t* data, size_t size);
void FuzzJob(const uint8_t* data, size_t size);
// A colour description (an ICC profile, nclx, chromaticities) converted into sRGB.
void FuzzColour(const uint8_t* data, size_t size);

}  // namespace kestrune::fuzz
