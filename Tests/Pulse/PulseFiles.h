// A made-up Pulse set on disk for one test, removed when the test ends.
#pragma once

#include <string>

#include "Builders/PulseBuilder.h"
#include "Builders/TempFile.h"
#include "Pulse/PulseReader.h"

class PulseFiles {
 public:
  explicit PulseFiles(const pulsebuild::FileSet& set) : pul_(".pul") {
    pulsebuild::WriteSet(set, Base());
  }
  ~PulseFiles() {
    for (const char* extension : {".dat", ".pgf", ".sol"}) RemoveFile(With(extension));
  }
  const std::wstring& Path() const { return pul_.Path(); }
  std::wstring Base() const { return pul_.WithExtension(""); }
  std::wstring With(const char* extension) const { return pul_.WithExtension(extension); }

 private:
  TempFile pul_;
};

// A handle for one test, destroyed when it ends.
struct PulseReaderHandle {
  PulseReaderHandle() { PulseCreate(&handle); }
  ~PulseReaderHandle() { PulseDestroy(handle); }
  operator PulseHandle*() const { return handle; }
  PulseHandle* handle = nullptr;
};
