// Opening a long SON waveform, whose segments are found from its block heads, and reading all
// its samples, each against reading the file's bytes.
#include <memory>
#include <string>
#include <vector>

#include "Bench.h"
#include "Builders/SonBuilder.h"
#include "Builders/TempFile.h"
#include "Common/File.h"
#include "Common/Text.h"
#include "Floors.h"
#include "Son/Filing/SonFiling.h"
#include "Son/SONReader.h"

namespace {

constexpr int kSamples = 2000000;

std::vector<std::uint8_t> LongWaveform() {
  SonFileBuilder builder(3);
  SonBuilderChannel& adc = builder.Channel(0, kSonAdc);
  adc.divide = 10;
  adc.blockSize = 8192;
  std::vector<std::int16_t> samples(kSamples);
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = std::int16_t(i % 30000);
  builder.AddSamples(0, 0, samples);
  return builder.Build();
}

// The floor is what finding the segments by reading every sample, in runs of 10,000, costs.
const BenchRegistration kOpen{
    "SON reader, opening a waveform of 2,000,000 samples", 0.5, [](Bench& bench) {
      const std::vector<std::uint8_t> bytes = LongWaveform();
      TempFile file(".smr", bytes);
      const std::string path = Narrow(file.Path());
      std::vector<std::int16_t> run(10000);
      bench.Compare(
          [&] {
            SONReader reader;
            BenchRequire(reader.Open(path.c_str()) == 0, "SON open");
            int segments = 0;
            int samples = 0;
            double start = 0;
            BenchRequire(reader.GetSegmentCount(0, &segments) == 0 && segments == 1 &&
                             reader.GetSegmentInfo(0, 0, &start, &samples) == 0 &&
                             samples == kSamples,
                         "SON open found the one segment of every sample");
          },
          [&] {
            const SONHandle handle = SONOpenFile(path.c_str(), kSonOpenReadOnly);
            std::int32_t time = 0;
            for (;;) {
              std::int32_t first = 0;
              const std::int32_t n = SONReadAdcSamples(handle, 0, run.data(), 10000, time,
                                                       kSonMaxTime, &first, nullptr);
              if (n < 10000) break;
              time = first + n * 10;
            }
            SONClose(handle);
          });
    }};

// The floor reads the samples' bytes in one piece and scales them with a plain loop.
const BenchRegistration kRead{
    "SON reader, 2,000,000 16-bit samples", 2.0, [](Bench& bench) {
      const std::vector<std::uint8_t> bytes = LongWaveform();
      TempFile file(".smr", bytes);
      const std::string path = Narrow(file.Path());
      SONReader reader;
      BenchRequire(reader.Open(path.c_str()) == 0, "SON open");
      std::vector<float> values(kSamples);
      bench.Compare(
          [&] {
            BenchRequire(reader.GetSegmentSamples(0, 0, 0, kSamples, values.data()) == 0,
                         "SON read");
          },
          [&] { ReadScaledSamples(file.Path(), kSamples, values.data()); });
    }};

}  // namespace
