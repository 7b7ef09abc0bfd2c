// Reading one channel of a long four-channel ABF sweep, against reading the sweep's bytes.
#include <memory>
#include <vector>

#include "Abf/AbfReader.h"
#include "Bench.h"
#include "Builders/AbfBuilder.h"
#include "Builders/TempFile.h"
#include "Common/File.h"

namespace {

constexpr int kInstants = 1000000;
constexpr int kChannels = 4;

const BenchRegistration kRead{
    "ABF reader, one channel of a 4 x 1,000,000 sweep", 2.5, [](Bench& bench) {
      AbfRecording recording;
      recording.channels.resize(kChannels);
      for (int c = 0; c < kChannels; ++c) recording.channels[std::size_t(c)].physical = c;
      recording.samples.resize(std::size_t(kInstants) * kChannels);
      for (std::size_t i = 0; i < recording.samples.size(); ++i) {
        recording.samples[i] = std::int16_t(i % 30000);
      }
      TempFile file(".abf", BuildAbf(recording));
      ABFHandle* reader = nullptr;
      ABFCreate(&reader);
      ABFOpen(reader, file.Path().c_str());
      ABFSelectSweep(reader, 1);
      std::vector<double> values(kInstants);
      const std::size_t bytes = std::size_t(kInstants) * kChannels * 2;
      const auto raw = std::make_unique<char[]>(bytes);
      bench.Compare([&] { ABFReadData(reader, 0, 0, kInstants, values.data()); },
                    [&] {
                      FileHandle handle = nullptr;
                      FileOpen(&handle, file.Path().c_str(), kFileReadOnly);
                      FileReadAt(handle, 0, raw.get(), std::uint32_t(bytes));
                      FileClose(handle);
                    });
      ABFDestroy(reader);
    }};

}  // namespace
