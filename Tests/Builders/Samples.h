// Each finished format registers the small made-up recording that Scripts/build leaves in
// build/samples, from a file of TVX_SAMPLE_SOURCES:
//   static const SampleRegistration kAbf{"sample.abf", [](const std::wstring& path) { ... }};
#pragma once

#include <string>
#include <vector>

using SampleWriterFunction = bool (*)(const std::wstring& path);

struct SampleWriterEntry {
  const char* fileName;
  SampleWriterFunction write;
};

std::vector<SampleWriterEntry>& SampleWriters();

struct SampleRegistration {
  SampleRegistration(const char* fileName, SampleWriterFunction write) {
    SampleWriters().push_back({fileName, write});
  }
};
