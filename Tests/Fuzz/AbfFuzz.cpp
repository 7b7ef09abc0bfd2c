// Opens each input as an ABF file and asks it everything the import and the queries ask: lists,
// sweeps, samples from several starts, stimulus and its epochs, tags, deltas, annotations and
// the per-channel and per-DAC settings, with indices just past the ends as well; and every
// line of the dialog's lists and the writers' reads of whole sweeps.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Abf/AbfReader.h"
#include "Fuzz/FuzzInput.h"

namespace {

// The results are scratch and mostly overwritten unread; only the user list, delta and annotation
// counts steer later calls.
void AskFile(ABFHandle* h) {
  char text[256];
  wchar_t wide[256];
  std::uint8_t signature[16];
  std::uint64_t time = 0;
  std::int64_t size = 0;
  int a = 0, b = 0, c = 0, d = 0;
  double x = 0, y = 0;
  ABFGetFileSignature(h, signature);
  ABFGetFileTime(h, &time);
  ABFGetFileSize(h, &size);
  ABFGetVersionText(h, wide, 256);
  ABFGetSampleInterval(h, &x);
  ABFGetSecondInterval(h, &x, &a);
  ABFGetOperationMode(h, &a);
  ABFGetFileComment(h, text, sizeof text);
  ABFGetCreatorInfo(h, text, sizeof text);
  ABFGetExperimentType(h, &a);
  for (int id = 0; id <= 3; ++id) ABFGetCellID(h, id, &x);
  ABFGetTriggerInfo(h, &a, &x, &b, &c, &y);
  ABFGetAverageCount(h, &a);
  ABFGetAveraging(h, &a, &x);
  ABFGetRunStartToStart(h, &x);
  ABFGetSignalType(h, &a);
  ABFGetDigitalOutput(h, &a, &b);
  ABFGetLTPType(h, &a);
  ABFGetADCLevelCount(h, &a);
  ABFGetDACLevelCount(h, &a);
  ABFGetDACRange(h, &x, &y);
  ABFGetPNPosition(h, &a);
  ABFGetPNSettlingTime(h, &x);
  ABFGetPNInterpulse(h, &x);
  for (int list = -1; list <= 4; ++list) {
    int count = 0;
    ABFGetUserList(h, list, &a, &b, &count, &d);
    // The count comes from the file, so it is held to 0 to 1024 before it sizes anything: 5000
    // asks for 1024 values, -5 for none. The extra element keeps data() pointing at real storage
    // when the count is 0.
    std::vector<double> values(static_cast<std::size_t>(std::clamp(count, 0, 1024)) + 1);
    ABFGetUserListValues(h, list, values.data(), std::clamp(count, 0, 1024));
  }
  int deltas = 0, annotations = 0;
  ABFGetDeltaCount(h, &deltas);
  // With 3 deltas this asks for 0 to 3, the last one past the end; with 40 it stops after index
  // 16, which bounds the time a large count can take.
  for (int n = 0; n < std::min(deltas, 16) + 1; ++n) ABFGetDelta(h, n, &x, &a, &y);
  ABFGetAnnotationCount(h, &annotations);
  for (int n = 0; n < std::min(annotations, 16) + 1; ++n) {
    const char* annotation = nullptr;
    ABFGetAnnotation(h, n, &annotation);
  }
}

void AskChannels(ABFHandle* h, int channels) {
  char text[256];
  int a = 0;
  double x = 0, y = 0;
  // Two channels give -1, 0, 1 and 2, so both ends are overstepped by one; the cap of 17 holds
  // however many channels the file claims.
  for (int channel = -1; channel <= std::min(channels, 17); ++channel) {
    ABFGetChannelName(h, channel, text, sizeof text);
    ABFGetChannelUnits(h, channel, text, sizeof text);
    ABFGetChannelNumber(h, channel, &a);
    ABFGetChannelUnitPrefix(h, channel, &a);
    ABFGetChannelRange(h, channel, &x, &y);
    ABFGetLowpassFilter(h, channel, &a, &x);
    ABFGetHighpassFilter(h, channel, &a, &x);
  }
}

void AskDacs(ABFHandle* h) {
  char text[256];
  int a = 0, b = 0, c = 0, d = 0, e = 0, f = 0;
  double x = 0, y = 0;
  for (int dac = -1; dac <= 8; ++dac) {
    ABFCheckDACNumber(h, dac);
    ABFGetDACName(h, dac, text, sizeof text);
    ABFGetDACUnitPrefix(h, dac, &a);
    ABFGetDACUnits(h, dac, text, sizeof text);
    ABFGetWaveformSource(h, dac, &a);
    ABFGetHoldingLevel(h, dac, &x);
    ABFGetPostEpochLevel(h, dac, &x);
    ABFGetSamplesBeforeEpochs(h, dac, &a);
    ABFGetSamplesAfterEpochs(h, dac, &a);
    ABFHasSimpleStimulus(h, dac, &a);
    // Every DAC index, even one the reader refuses, is paired with all 52 epoch indices, so
    // refusals are exercised in combination too.
    for (int epoch = -1; epoch <= 50; ++epoch) {
      ABFGetEpoch(h, dac, epoch, &a, &b, &x, &c);
      ABFGetEpochDefinition(h, dac, epoch, &a, &x, &y, &b, &c, &d, &e);
    }
    ABFGetConditioningPulseCount(h, dac, &a);
    ABFGetConditioningBaseline(h, dac, &x, &y);
    ABFGetConditioningStep(h, dac, &x, &y);
    ABFGetConditioningPostTrain(h, dac, &x, &y);
    ABFGetPNPulseCount(h, dac, &a);
    ABFGetPNPolarity(h, dac, &a);
    ABFGetPNHoldingLevel(h, dac, &x);
    ABFGetLTPUsage(h, dac, &a);
    ABFGetLTPPresynapticPulses(h, dac, &f);
  }
}

// What the import dialog asks for every line of its lists and for the longest sweep, and what
// the writers read: each chosen sweep's data in blocks and its whole stimulus.
void AskLikeDialogAndWriters(ABFHandle* h, int channels, int sweeps) {
  char text[256];
  int a = 0;
  double x = 0;
  for (int channel = 0; channel < channels; ++channel) {
    ABFGetChannelName(h, channel, text, sizeof text);
    ABFGetChannelUnits(h, channel, text, sizeof text);
  }
  // Grows only from lengths that were read successfully, and later sizes the stimulus buffer. The
  // sweep calls take no sweep number: they work on the one selected last on the handle.
  int longest = 0;
  for (int sweep = 1; sweep <= sweeps; ++sweep) {
    int length = 0;
    ABFSelectSweep(h, sweep);
    ABFGetSweepStartTime(h, &x);
    if (ABFGetSweepLength(h, &length) == kAbfOk) longest = std::max(longest, length);
  }
  int tags = 0;
  ABFGetTagCount(h, &tags);
  // Unlike the capped probe in the entry point, this goes through every tag, as filling a list
  // would.
  for (int tag = 0; tag < tags; ++tag) {
    ABFGetTagTime(h, tag, &x);
    ABFGetTagType(h, tag, &a);
    ABFGetTagComment(h, tag, text, sizeof text);
  }
  std::vector<double> stimulus(static_cast<std::size_t>(std::max(longest, 0)) + 1);
  // With a single sweep the list is 1, 2, 1: the first is read twice, and 2 is passed over if the
  // reader refuses it.
  for (const int sweep : {1, 2, sweeps}) {
    int length = 0;
    if (ABFSelectSweep(h, sweep) != kAbfOk || ABFGetSweepLength(h, &length) != kAbfOk) continue;
    for (int channel = 0; channel < channels; ++channel) {
      // A sweep of 150000 samples arrives as blocks of 65536, 65536 and 18928. A failing block
      // ends this channel only; the next one still starts from 0.
      ReadLikeWriter<double>(0, length, [&](int first, int count, double* out) {
        return ABFReadData(h, channel, first, count, out);
      });
    }
    // ABFReadStimulus is given no buffer size, so the sweep's length must fit what was allocated
    // from the longest one. At least DAC 0 is asked, even when there are no channels.
    for (int dac = 0; dac < std::max(channels, 1) && length <= longest; ++dac)
      ABFReadStimulus(h, dac, stimulus.data());
  }
}

}  // namespace

// Each input gets its own handle, destroyed whether or not the file opened, so no reader state
// carries over to the next. The counts start at 0, so a getter that fails without writing leaves
// the loops little to do.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ABFHandle* h = nullptr;
  if (ABFCreate(&h) != kAbfOk) return 0;
  if (ABFOpen(h, FuzzFile(".abf", data, size).c_str()) == kAbfOk) {
    int channels = 0, sweeps = 0, tags = 0;
    ABFGetChannelCount(h, &channels);
    ABFGetSweepCount(h, &sweeps);
    AskFile(h);
    AskChannels(h, channels);
    AskDacs(h);
    AskLikeDialogAndWriters(h, channels, sweeps);
    std::vector<double> values;
    // The first sweeps, the last and one past it.
    std::vector<int> chosen;
    for (int sweep = 0; sweep <= std::min(sweeps, 4); ++sweep) chosen.push_back(sweep);
    // Ten sweeps give 0 to 4, then 10 and 11.
    if (sweeps > 4) chosen.insert(chosen.end(), {sweeps, sweeps + 1});
    for (int sweep : chosen) {
      int length = 0;
      double seconds = 0;
      // Selects again because the dialog pass left its own last sweep selected; everything below
      // reads from this one.
      if (ABFSelectSweep(h, sweep) != kAbfOk) continue;
      ABFGetSweepStartTime(h, &seconds);
      ABFGetSweepDuration(h, &seconds);
      if (ABFGetSweepLength(h, &length) != kAbfOk || length < 1) continue;
      // One element more than the sweep, because the last read below asks for two samples: a sweep
      // of length 1 needs room for 2.
      values.assign(static_cast<std::size_t>(length) + 1, 0.0);
      for (int channel = -1; channel <= channels; ++channel) {
        ABFReadData(h, channel, 0, length, values.data());
        // The second half, rounded up: length 5 reads 3 samples from index 2 and ends exactly at
        // the sweep's end.
        ABFReadData(h, channel, length / 2, length - length / 2, values.data());
        // Starts on the last sample and asks for one beyond it.
        ABFReadData(h, channel, length - 1, 2, values.data());
      }
      // Relies on the buffer having been sized for the sweep that is still selected.
      for (int dac = -1; dac <= 8; ++dac) ABFReadStimulus(h, dac, values.data());
    }
    ABFGetTagCount(h, &tags);
    char text[256];
    for (int tag = 0; tag < std::min(tags, 16) + 1; ++tag) {
      int value = 0;
      double seconds = 0;
      ABFGetTagComment(h, tag, text, sizeof text);
      ABFGetTagTime(h, tag, &seconds);
      ABFGetTagType(h, tag, &value);
      ABFGetTagIndex(h, tag, &value);
    }
  }
  ABFDestroy(h);
  return 0;
}
