// The made-up SON recording that Scripts/build leaves in build/samples, written by the filing
// library itself: two seconds of a nerve with its spikes, a temperature, the stimulus, a gate,
// key presses, each spike's shape and peak, and notes, one channel of each kind.
#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Builders/Samples.h"
#include "Common/Text.h"
#include "Son/Filing/SonFiling.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr std::int32_t kDivide = 100;  // 100 us a sample with 1 us ticks
constexpr int kSamples = 20000;
constexpr int kShapePoints = 32;
constexpr int kShapeBefore = 8;

// The numbers are zero-based and stay below the 32 channels asked for in SONNewFileWithChannels;
// creating and writing a channel must use the same one.
enum SampleChannel : SONChannel {
  kNerve = 0,
  kTemperature = 1,
  kSpikes = 2,
  kStimulusOff = 3,
  kGate = 4,
  kKeys = 5,
  kShapes = 6,
  kPeaks = 7,
  kNotes = 8,
};

// A slow wave with a spike every 100 ms, in millivolts.
double Nerve(int sample) {
  // kDivide is in microseconds, so sample 1000 gives t = 0.1 s.
  const double t = sample * kDivide * 1e-6;
  double millivolts = 0.4 * std::sin(2 * kPi * 3.0 * t);
  const int phase = sample % 1000;
  // The spike fills the first 20 samples (2 ms) of each 1000: one decaying sine cycle, up for ten
  // samples and then down for ten.
  if (phase < 20) millivolts += 2.5 * std::exp(-phase / 4.0) * std::sin(kPi * phase / 10.0);
  return millivolts;
}

// ADC units of a channel whose scale is 2 mV per 6553.6 units.
std::int16_t ToAdc(double millivolts) {
  // 1 mV becomes 3276.8 and rounds to 3277. The cast doesn't clamp, so input must stay within
  // about 10 mV either way; Nerve stays under 2 mV.
  return static_cast<std::int16_t>(std::lround(millivolts * 6553.6 / 2.0));
}

// The type of value decides how many bytes are written, so callers cast to the exact field type.
// The item must already hold at + sizeof value bytes; memcpy lets at be unaligned.
template <typename T>
void Put(std::vector<std::uint8_t>& item, std::size_t at, T value) {
  std::memcpy(item.data() + at, &value, sizeof value);
}

bool Check(std::int32_t status) { return status >= 0; }

// Creates every channel first, then writes waveforms, then builds the event and marker lists in
// one loop and writes each in a single call. Once ok turns false, the && chains skip the remaining
// creates and writes. The caller keeps ownership of the handle and closes it.
bool WriteSample(SONHandle handle) {
  SONSetFileComment(handle, 0, "Made-up nerve recording");
  SONSetFileComment(handle, 1, "Written by the SON filing library");
  const SONTimeDate date{0, 0, 30, 9, 14, 6, 2025};
  bool ok = Check(SONAccessCreationDate(handle, nullptr, &date));
  ok = ok && Check(SONSetTimeUnits(handle, 1, 1));
  ok = ok && Check(SONCreateAdcChannel(handle, kNerve, 0, kDivide, 4096, "Extracellular", "Nerve",
                                       2.0f, 0.0f, "mV"));
  // One sample each 1000 ticks, a tenth of the nerve's rate, so 2000 samples cover the same two
  // seconds.
  ok = ok && Check(SONCreateRealWaveChannel(handle, kTemperature, 1, 10 * kDivide, 4096, "Bath",
                                            "Temp", 1.0f, 0.0f, "C"));
  ok = ok && Check(SONCreateEventChannel(handle, kSpikes, 0, 1024, "Spike peaks", "Spikes", 10.0f,
                                         kSonEventRise));
  ok = ok && Check(SONCreateEventChannel(handle, kStimulusOff, 2, 1024, "Stimulus ends", "StimOff",
                                         5.0f, kSonEventFall));
  ok = ok && Check(SONCreateEventChannel(handle, kGate, 3, 1024, "Gate open and shut", "Gate", 4.0f,
                                         kSonEventBoth));
  ok = ok && Check(SONCreateEventChannel(handle, kKeys, 4, 1024, "Keys pressed", "Keys", 1.0f,
                                         kSonMarker));
  ok = ok &&
       Check(SONCreateAdcMarkChannel(handle, kShapes, 0, kDivide, 4096, "Spike shapes", "Shapes",
                                     10.0f, 2.0f, 0.0f, "mV", kShapePoints, kShapeBefore, 1));
  ok = ok && Check(SONCreateRealMarkChannel(handle, kPeaks, 0, 1024, "Spike peaks", "Peaks", 10.0f,
                                            0.0f, 3.0f, "mV", 1));
  ok = ok &&
       Check(SONCreateTextMarkChannel(handle, kNotes, 5, 1024, "Notes", "Notes", 1.0f, "", 32));
  ok = ok && Check(SONSetBuffering(handle, -1, 64 * 1024));
  // The item sizes read below belong to channels created above, so stop here if one is missing.
  if (!ok) return false;

  // The waveforms in runs of 1000 samples, each run continuing the last: no gaps.
  std::vector<std::int16_t> nerve(kSamples);
  for (int i = 0; i < kSamples; ++i) nerve[i] = ToAdc(Nerve(i));
  // Run start times are in ticks: from = 1000 starts at 100000. kSamples must stay a multiple of
  // 1000, or the last run would read past the vector.
  for (int from = 0; ok && from < kSamples; from += 1000) {
    ok = Check(SONWriteAdcSamples(handle, kNerve, nerve.data() + from, 1000, from * kDivide));
  }
  std::vector<float> temperature(kSamples / 10);
  for (std::size_t i = 0; i < temperature.size(); ++i) {
    temperature[i] = static_cast<float>(21.0 + 0.25 * std::sin(2 * kPi * i / 2000.0));
  }
  ok = ok && Check(SONWriteRealSamples(handle, kTemperature, temperature.data(),
                                       static_cast<std::int32_t>(temperature.size()), 0));

  std::vector<std::int32_t> spikes;
  std::vector<std::int32_t> stimulusOff;
  std::vector<std::int32_t> gate;
  std::vector<SONMarker> keys;
  std::vector<std::uint8_t> shapes;
  std::vector<std::uint8_t> peaks;
  std::vector<std::uint8_t> notes;
  // The library gives the full size of an item, so the packed bytes below advance by the stride it
  // expects.
  const int shapeSize = SONItemSize(handle, kShapes);
  const int peakSize = SONItemSize(handle, kPeaks);
  const int noteSize = SONItemSize(handle, kNotes);
  for (int spike = 0; spike < kSamples / 1000; ++spike) {
    // Spike 1 gives sample 1002 and time 100200, the time that the other events are offset from.
    const int peak = spike * 1000 + 2;
    const std::int32_t time = peak * kDivide;
    spikes.push_back(time);
    stimulusOff.push_back(time + 5000);
    gate.push_back(time + 1000);
    // The gate shuts 60 ms after the spike, before the next spike 100 ms on, so the times stay
    // ascending and open and shut alternate.
    gate.push_back(time + 60000);
    // Spikes 1, 5, 9, 13 and 17 give the keys 'a' to 'e', each 20 ms after its spike.
    if (spike % 4 == 1)
      keys.push_back({time + 20000, {static_cast<std::uint8_t>('a' + spike / 4), 0, 0, 0}});

    // Items start zero-filled, so marker bytes not set below stay 0. The time sits at byte 0, the
    // marker codes from byte 4 and the data from byte 8.
    std::vector<std::uint8_t> shape(static_cast<std::size_t>(shapeSize));
    // A shape is stamped with its first sample, not the spike time: spike 1 starts at 994, tick
    // 99400. Spike 0 would start at -6, so it is held at 0.
    const int firstSample = peak - kShapeBefore < 0 ? 0 : peak - kShapeBefore;
    Put(shape, 0, static_cast<std::int32_t>(firstSample * kDivide));
    shape[4] = static_cast<std::uint8_t>(spike);
    for (int j = 0; j < kShapePoints; ++j) Put(shape, 8 + 2 * j, nerve[firstSample + j]);
    shapes.insert(shapes.end(), shape.begin(), shape.end());

    std::vector<std::uint8_t> value(static_cast<std::size_t>(peakSize));
    Put(value, 0, time);
    // Stored in millivolts straight from Nerve, without the rounding to ADC units that the shape's
    // points have.
    Put(value, 8, static_cast<float>(Nerve(peak)));
    peaks.insert(peaks.end(), value.begin(), value.end());

    if (spike % 5 == 0) {
      std::vector<std::uint8_t> note(static_cast<std::size_t>(noteSize));
      Put(note, 0, time);
      note[4] = static_cast<std::uint8_t>(spike / 5 + 1);
      const std::string text = "Spike " + std::to_string(spike + 1);
      // Spikes 0, 5, 10 and 15 give "Spike 1", "Spike 6", "Spike 11" and "Spike 16". The zero fill
      // ends the string, so the text must stay shorter than the channel's 32 bytes.
      std::memcpy(note.data() + 8, text.data(), text.size());
      notes.insert(notes.end(), note.begin(), note.end());
    }
  }
  const auto count = [](const auto& items) { return static_cast<std::int32_t>(items.size()); };
  ok = ok && Check(SONWriteEventTimes(handle, kSpikes, spikes.data(), count(spikes)));
  ok =
      ok && Check(SONWriteEventTimes(handle, kStimulusOff, stimulusOff.data(), count(stimulusOff)));
  ok = ok && Check(SONWriteEventTimes(handle, kGate, gate.data(), count(gate)));
  ok = ok && Check(SONWriteMarkers(handle, kKeys, keys.data(), count(keys)));
  // shapes is a flat byte vector, so its count is divided by the item size to give whole items,
  // here 20.
  ok = ok && Check(SONWriteMarkerItems(handle, kShapes, shapes.data(), count(shapes) / shapeSize));
  ok = ok && Check(SONWriteMarkerItems(handle, kPeaks, peaks.data(), count(peaks) / peakSize));
  ok = ok && Check(SONWriteMarkerItems(handle, kNotes, notes.data(), count(notes) / noteSize));
  return ok;
}

// Once the file is open it is closed even if writing failed, and a failed close also makes the
// result false.
bool WriteSonSample(const std::wstring& path) {
  const SONHandle handle = SONNewFileWithChannels(Narrow(path).c_str(), 32, 0);
  if (handle < 0) return false;
  const bool written = WriteSample(handle);
  const std::int16_t closed = SONClose(handle);
  return written && closed == 0;
}

// WriteSonSample is reached through this object, which pairs it with the sample's file name.
const SampleRegistration kSonSample{"sample.smr", WriteSonSample};

}  // namespace
