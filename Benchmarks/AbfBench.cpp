// Reading a long ABF sweep of 16-bit samples as values, against a plain loop that reads and
// scales the same bytes.
#include <vector>

#include "Abf/AbfReader.h"
#include "Bench.h"
#include "Builders/AbfBuilder.h"
#include "Builders/TempFile.h"
#include "Floors.h"

namespace {

constexpr int kSamples = 4000000;

const BenchRegistration kRead{
    "ABF reader, 4,000,000 16-bit samples", 1.5, [](Bench& bench) {
      AbfRecording recording;
      recording.samples.resize(kSamples);
      for (std::size_t i = 0; i < recording.samples.size(); ++i) {
        recording.samples[i] = std::int16_t(i % 30000);
      }
      TempFile file(".abf", BuildAbf(recording));
      ABFHandle* reader = nullptr;
      BenchRequire(ABFCreate(&reader) == 0, "ABF create");
      BenchRequire(ABFOpen(reader, file.Path().c_str()) == 0, "ABF open");
      BenchRequire(ABFSelectSweep(reader, 1) == 0, "ABF select");
      std::vector<double> values(kSamples);
      bench.Compare(
          [&] {
            BenchRequire(ABFReadData(reader, 0, 0, kSamples, values.data()) == 0, "ABF read");
          },
          [&] { ReadScaledSamples(file.Path(), kSamples, values.data()); });
      ABFDestroy(reader);
    }};

}  // namespace
