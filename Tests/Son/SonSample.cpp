// The made-up SON recording that Scripts/build leaves in build/samples: a nerve recording in two
// segments, the spikes found in it, each spike's peak, and a note at each segment's start.
#include <bit>
#include <cmath>
#include <vector>

#include "Builders/Samples.h"
#include "Builders/SonBuilder.h"
#include "Builders/TempFile.h"
#include "Son/Filing/SonFormat.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kDivide = 100;  // 100 us a sample with 1 us ticks
constexpr int kSamples = 8000;

// A slow wave with a spike every 100 ms, in ADC units of 1/6553.6 mV.
std::int16_t Nerve(int sample, std::vector<std::int32_t>& spikes, std::vector<float>& peaks,
                   std::int32_t start) {
  const double t = sample * kDivide * 1e-6;
  double millivolts = 0.4 * std::sin(2 * kPi * 3.0 * t);
  const int phase = sample % 1000;
  if (phase < 20) {
    const double spike = 2.5 * std::exp(-phase / 4.0) * std::sin(kPi * phase / 10.0);
    millivolts += spike;
    if (phase == 2) {
      spikes.push_back(start + sample * kDivide);
      peaks.push_back(static_cast<float>(millivolts));
    }
  }
  return static_cast<std::int16_t>(std::lround(millivolts * 6553.6 / 2.0));
}

std::vector<std::uint8_t> SonSampleBytes() {
  SonFileBuilder builder(6);
  builder.Comment(0, "Made-up nerve recording").Comment(1, "Two runs with a pause between");
  builder.Date({0, 0, 30, 9, 14, 6, 0xE9, 0x07});
  SonBuilderChannel& nerve = builder.Channel(0, kSonAdc);
  nerve.title = "Nerve";
  nerve.units = "mV";
  nerve.divide = kDivide;
  nerve.scale = 2.0f;
  nerve.blockSize = 4096;
  SonBuilderChannel& spikes = builder.Channel(1, kSonEventRise);
  spikes.title = "Spikes";
  SonBuilderChannel& peaks = builder.Channel(2, kSonRealMark);
  peaks.title = "Peak";
  peaks.units = "mV";
  peaks.extraBytes = 4;
  SonBuilderChannel& notes = builder.Channel(3, kSonTextMark);
  notes.title = "Notes";
  notes.extraBytes = 32;

  std::vector<std::int32_t> spikeTimes;
  std::vector<float> peakValues;
  std::vector<SonBuilderMarker> noteItems;
  const std::int32_t starts[] = {0, 1000000};
  for (int run = 0; run < 2; ++run) {
    std::vector<std::int16_t> samples;
    samples.reserve(kSamples);
    for (int i = 0; i < kSamples; ++i)
      samples.push_back(Nerve(i, spikeTimes, peakValues, starts[run]));
    builder.AddSamples(0, starts[run], samples);
    const std::string text = run == 0 ? "First run" : "Second run";
    noteItems.push_back({starts[run],
                         {static_cast<std::uint8_t>(run + 1), 0, 0, 0},
                         std::vector<std::uint8_t>(text.begin(), text.end())});
  }
  builder.AddEvents(1, spikeTimes);
  std::vector<SonBuilderMarker> peakItems;
  for (std::size_t i = 0; i < spikeTimes.size(); ++i) {
    const auto bits = std::bit_cast<std::uint32_t>(peakValues[i]);
    peakItems.push_back(
        {spikeTimes[i],
         {},
         {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
          static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 24)}});
  }
  builder.AddMarkers(2, peakItems);
  builder.AddMarkers(3, noteItems);
  return builder.Build();
}

// A version 3 file, as most recordings in the field are, with one channel of each kind that
// version knows, a gap in its waveform and a long chain of small blocks.
std::vector<std::uint8_t> SonOldSeedBytes() {
  SonFileBuilder builder(3);
  builder.AdcTickUnits(4);
  SonBuilderChannel& adc = builder.Channel(0, kSonAdc);
  adc.divide = 8;
  adc.blockSize = 40;
  std::vector<std::int16_t> samples(60);
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::int16_t>(i * 37);
  builder.AddSamples(0, 0, samples);
  builder.AddSamples(0, 1000, samples);
  builder.Channel(1, kSonEventBoth).blockSize = 36;
  builder.AddEvents(1, {5, 9, 9, 9, 40, 41, 90, 200});
  builder.Channel(2, kSonMarker).blockSize = 44;
  builder.AddMarkers(2, {{3, {1, 2, 3, 4}, {}}, {3, {5, 0, 0, 0}, {}}, {70, {9, 0, 0, 0}, {}}});
  return builder.Build();
}

const SeedRegistration kSonSampleSeed{"son", "sample", SonSampleBytes};
const SeedRegistration kSonOldSeed{"son", "version-3", SonOldSeedBytes};

}  // namespace
