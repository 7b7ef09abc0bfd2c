// A Korvane file made for a test and opened through the access functions.
#pragma once

#include <cstdint>
#include <vector>

#include "Builders/KorvaneBuilder.h"
#include "Builders/TempFile.h"
#include "Korvane/KorvaneAccess.h"

// Puts the bytes in a TempFile, creates a handle and opens that path with it, keeping the status
// for the test to check.
class OpenedKorvane {
 public:
  explicit OpenedKorvane(const std::vector<std::uint8_t>& bytes) : file_(".dat", bytes) {
    KorvaneCreate(&handle_);
    status_ = KorvaneOpen(handle_, file_.Path().c_str());
  }
  OpenedKorvane(const KorvaneRecording& recording, int layout)
      : OpenedKorvane(BuildKorvaneFile(recording, layout)) {}
  OpenedKorvane(const OpenedKorvane&) = delete;
  OpenedKorvane& operator=(const OpenedKorvane&) = delete;
  // The body runs before the members are destroyed, so the handle is gone before file_ is.
  ~OpenedKorvane() { KorvaneDestroy(handle_); }

  KorvaneHandle* operator*() const { return handle_; }
  KorvaneStatus OpenStatus() const { return status_; }

 private:
  TempFile file_;
  KorvaneHandle* handle_ = nullptr;
  KorvaneStatus status_ = 0;
};
