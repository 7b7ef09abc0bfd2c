// A made-up ABF file on disk, opened by the reader for the length of a test.
#pragma once

#include <doctest.h>

#include <vector>

#include "Abf/AbfReader.h"
#include "Builders/AbfBuilder.h"
#include "Builders/TempFile.h"

class AbfTestFile {
 public:
  explicit AbfTestFile(const std::vector<std::uint8_t>& bytes) : file_(".abf", bytes) {
    REQUIRE(ABFCreate(&handle_) == kAbfOk);
    status_ = ABFOpen(handle_, file_.Path().c_str());
  }
  explicit AbfTestFile(const AbfRecording& recording) : AbfTestFile(BuildAbf(recording)) {}
  AbfTestFile(const AbfTestFile&) = delete;
  AbfTestFile& operator=(const AbfTestFile&) = delete;
  ~AbfTestFile() { ABFDestroy(handle_); }

  ABFHandle* Handle() const { return handle_; }
  int OpenStatus() const { return status_; }
  const TempFile& File() const { return file_; }

  // The selected sweep of one channel, whole.
  std::vector<double> Sweep(int sweep, int channel) const {
    REQUIRE(ABFSelectSweep(handle_, sweep) == kAbfOk);
    int length = 0;
    REQUIRE(ABFGetSweepLength(handle_, &length) == kAbfOk);
    std::vector<double> values(static_cast<std::size_t>(length));
    REQUIRE(ABFReadData(handle_, channel, 0, length, values.data()) == kAbfOk);
    return values;
  }
  // The stimulus of a DAC for a sweep, or the status that refused it.
  int Stimulus(int sweep, int dac, std::vector<double>* values) const {
    REQUIRE(ABFSelectSweep(handle_, sweep) == kAbfOk);
    int length = 0;
    REQUIRE(ABFGetSweepLength(handle_, &length) == kAbfOk);
    values->assign(std::size_t(length), -999.0);
    return ABFReadStimulus(handle_, dac, values->data());
  }

 private:
  TempFile file_;
  ABFHandle* handle_ = nullptr;
  int status_ = kAbfOk;
};
