// Each finished format registers, from a file of TVX_SAMPLE_SOURCES, the small made-up
// recording that Scripts/build leaves in build/samples, and the seeds of its fuzz target:
//   static const SampleRegistration kSample{"sample.abf", [](const std::wstring& path) { ... }};
//   static const SeedRegistration kSeed{"abf", "two-channels", [] { return bytes; }};
// A seed of a file set is its files joined by "\n--part--\n" (see Tests/Fuzz/FuzzInput.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using SampleWriterFunction = bool (*)(const std::wstring& path);
using SeedFunction = std::vector<std::uint8_t> (*)();

struct SampleWriterEntry {
  const char* fileName;
  SampleWriterFunction write;
};

struct SeedEntry {
  const char* target;  // the fuzz target's name: fuzz_abf is "abf"
  const char* name;
  SeedFunction make;
};

std::vector<SampleWriterEntry>& SampleWriters();
std::vector<SeedEntry>& FuzzSeeds();

struct SampleRegistration {
  SampleRegistration(const char* fileName, SampleWriterFunction write) {
    SampleWriters().push_back({fileName, write});
  }
};

struct SeedRegistration {
  SeedRegistration(const char* target, const char* name, SeedFunction make) {
    FuzzSeeds().push_back({target, name, make});
  }
};
