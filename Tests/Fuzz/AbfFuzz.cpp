// Opens each input as an ABF file and asks it what the import asks: lists, sweeps, samples,
// stimulus and tags.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Abf/AbfReader.h"
#include "Fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ABFHandle* h = nullptr;
  if (ABFCreate(&h) != kAbfOk) return 0;
  if (ABFOpen(h, FuzzFile(".abf", data, size).c_str()) == kAbfOk) {
    int channels = 0, sweeps = 0, tags = 0;
    ABFGetChannelCount(h, &channels);
    ABFGetSweepCount(h, &sweeps);
    std::vector<double> values;
    for (int sweep = 1; sweep <= sweeps && sweep <= 4; ++sweep) {
      int length = 0;
      double seconds = 0;
      ABFSelectSweep(h, sweep);
      ABFGetSweepStartTime(h, &seconds);
      ABFGetSweepDuration(h, &seconds);
      if (ABFGetSweepLength(h, &length) != kAbfOk || length < 1) continue;
      values.assign(static_cast<std::size_t>(length), 0.0);
      for (int channel = 0; channel < channels; ++channel) {
        ABFReadData(h, channel, 0, length, values.data());
      }
      for (int dac = 0; dac < 2; ++dac) ABFReadStimulus(h, dac, values.data());
    }
    ABFGetTagCount(h, &tags);
    char text[256];
    for (int tag = 0; tag < tags && tag < 16; ++tag) ABFGetTagComment(h, tag, text, sizeof text);
    ABFGetFileComment(h, text, sizeof text);
    for (int channel = 0; channel < channels; ++channel) {
      ABFGetChannelName(h, channel, text, sizeof text);
      ABFGetChannelUnits(h, channel, text, sizeof text);
    }
  }
  ABFDestroy(h);
  return 0;
}
