// Values that the two header generations keep in different places, and the sweep geometry that
// reading, stimulus and queries share.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "Abf/AbfHandle.h"
#include "Common/StoredSamples.h"
#include "Common/Text.h"

// Channels count from 0 in sampling order. As in the other checks, the handle is tested before its
// header is read, and the early return relies on kAbfOk being 0.
int CheckChannel(const ABFHandle* h, int channel) {
  if (const int status = CheckOpen(h)) return status;
  return channel >= 0 && channel < h->header.adcChannelCount ? kAbfOk : kAbfBadChannel;
}

// Tests against the fixed limit of eight, not the number of DAC records in the file; DacValues
// handles a missing record itself.
int CheckDac(const ABFHandle* h, int dac) {
  if (const int status = CheckOpen(h)) return status;
  return dac >= 0 && dac < kAbfMaxDacs ? kAbfOk : kAbfBadChannel;
}

// Sweep numbers start at 1, which leaves 0 to mean that none is selected.
int CheckSweepSelected(const ABFHandle* h) {
  if (const int status = CheckOpen(h)) return status;
  return h->currentSweep != 0 ? kAbfOk : kAbfNoSweepSelected;
}

int CheckEpisodicDac(const ABFHandle* h, int dac) {
  if (const int status = CheckDac(h, dac)) return status;
  return h->header.operationMode == kAbfEpisodic ? kAbfOk : kAbfStimulusDisabled;
}

// The checks run from the general to the particular: DacValues may only be called once the DAC
// number is known to be in range. The waveform's source is tested here but not its enable flag,
// unlike in EnabledWaveformSource.
int CheckEpochTable(const ABFHandle* h, int dac, bool needsSweep) {
  if (const int status = CheckEpisodicDac(h, dac)) return status;
  if (DacValues(*h, dac).waveformSource != kAbfEpochWaveform) return kAbfNoEpochTable;
  return needsSweep ? CheckSweepSelected(h) : kAbfOk;
}

// Channel must have passed CheckChannel. It is a position in the sampling sequence, and the two
// generations turn it into a record differently.
ABFChannelValues ChannelValues(const ABFHandle& h, int channel) {
  if (h.abf2) {
    // Version 2 records are indexed by the channel position itself; the numbers are byte offsets
    // in the stored record.
    const ByteView adc = h.abf2->Adc(channel);
    return {
        .instrumentScaleFactor = adc.Float32(40),
        .programmableGain = adc.Float32(28),
        .signalGain = adc.Float32(48),
        .instrumentOffset = adc.Float32(44),
        .signalOffset = adc.Float32(52),
        .telegraphEnable = adc.Int16(2),
        .telegraphAdditGain = adc.Float32(6),
    };
  }
  const ABFHeader& a = h.header;
  // Version 1 arrays are indexed by the physical input. If the sequence begins 4, 7, then channel
  // 1 takes its values from element 7, not element 1.
  const int p = a.adcSamplingSeq[channel];
  return {
      .instrumentScaleFactor = a.instrumentScaleFactor[p],
      .programmableGain = a.adcProgrammableGain[p],
      .signalGain = a.signalGain[p],
      .instrumentOffset = a.instrumentOffset[p],
      .signalOffset = a.signalOffset[p],
      .telegraphEnable = a.telegraphEnable[p],
      .telegraphAdditGain = a.telegraphAdditGain[p],
  };
}

// Gathers a DAC's settings in one form, so that callers need not know the file generation. The DAC
// number must lie in 0 to 7, since the version 1 arrays are indexed without a test.
ABFDacValues DacValues(const ABFHandle& h, int d) {
  if (h.abf2) {
    // Files of the first version 2 releases hold records for four DACs only.
    if (d >= h.abf2->dacCount) return {};
    const ByteView dac = h.abf2->Dac(d);
    return {
        .waveformEnable = dac.Int16(40),
        .waveformSource = dac.Int16(42),
        .interEpisodeLevel = dac.Int16(44),
        .holdingLevel = dac.Float32(12),
        .scaleFactor = dac.Float32(8),
        .calibrationFactor = dac.Float32(16),
        .calibrationOffset = dac.Float32(20),
        .fileScale = dac.Float32(46),
        .fileOffset = dac.Float32(50),
        .fileBlock = dac.Int32(32),
        .fileEpisodes = 0,
        .conditEnable = dac.Int16(60),
        .conditNumPulses = dac.Int32(62),
        .baselineDuration = dac.Float32(66),
        .baselineLevel = dac.Float32(70),
        .stepDuration = dac.Float32(74),
        .stepLevel = dac.Float32(78),
        .postTrainPeriod = dac.Float32(82),
        .postTrainLevel = dac.Float32(86),
        .pnPolarity = dac.Int16(94),
        .pnNumPulses = dac.Int16(104),
        .pnHoldingLevel = dac.Float32(96),
        .ltpUsage = dac.Int16(114),
        .ltpPresynapticPulses = dac.Int16(116),
    };
  }
  // In version 1 the P/N polarity and pulse count are single values, which every DAC receives
  // alike; version 2 keeps them per DAC.
  const ABFHeader& a = h.header;
  return {
      .waveformEnable = a.waveformEnable[d],
      .waveformSource = a.waveformSource[d],
      .interEpisodeLevel = a.interEpisodeLevel[d],
      .holdingLevel = a.dacHoldingLevel[d],
      .scaleFactor = a.dacScaleFactor[d],
      .calibrationFactor = a.dacCalibrationFactor[d],
      .calibrationOffset = a.dacCalibrationOffset[d],
      .fileScale = a.dacFileScale[d],
      .fileOffset = a.dacFileOffset[d],
      .fileBlock = a.dacFileBlock[d],
      .fileEpisodes = a.dacFileEpisodes[d],
      .conditEnable = a.conditEnable[d],
      .conditNumPulses = a.conditNumPulses[d],
      .baselineDuration = a.baselineDuration[d],
      .baselineLevel = a.baselineLevel[d],
      .stepDuration = a.stepDuration[d],
      .stepLevel = a.stepLevel[d],
      .postTrainPeriod = a.postTrainPeriod[d],
      .postTrainLevel = a.postTrainLevel[d],
      .pnPolarity = a.pnPolarity,
      .pnNumPulses = a.pnNumPulses,
      .pnHoldingLevel = a.pnHoldingLevel[d],
      .ltpUsage = 0,
      .ltpPresynapticPulses = 0,
  };
}

// Gives a source only for an episodic file with the waveform switched on, so a source left over in
// a disabled DAC counts as none.
int EnabledWaveformSource(const ABFHandle& h, int dac) {
  if (h.header.operationMode != kAbfEpisodic) return kAbfNoWaveform;
  const ABFDacValues values = DacValues(h, dac);
  return values.waveformEnable != 0 ? int(values.waveformSource) : int(kAbfNoWaveform);
}

static ABFEpochValues Version2Epoch(ByteView record) {
  return {
      .number = record.Int16(0),
      .type = record.Int16(4),
      .initLevel = record.Float32(6),
      .levelInc = record.Float32(10),
      .initDuration = record.Int32(14),
      .durationInc = record.Int32(18),
      .pulsePeriod = record.Int32(22),
      .pulseWidth = record.Int32(26),
  };
}

static ABFEpochValues Version1Epoch(const ABFHeader& a, int d, int e) {
  return {
      .number = e,
      .type = a.epochType[d][e],
      .initLevel = a.epochInitLevel[d][e],
      .levelInc = a.epochLevelInc[d][e],
      .initDuration = a.epochInitDuration[d][e],
      .durationInc = a.epochDurationInc[d][e],
      .pulsePeriod = 0,
      .pulseWidth = 0,
  };
}

// The result is empty when the DAC has no such epoch. The search goes by the stored number because
// version 2 epochs can have gaps or stand out of order: a position is not an epoch number.
std::optional<ABFEpochValues> FindEpoch(const ABFHandle& h, int dac, int epoch) {
  for (const ABFEpochValues& e : DacEpochs(h, dac)) {
    if (e.number == epoch) return e;
  }
  return std::nullopt;
}

// Rebuilds the epoch list of each DAC from the header or the version 2 records. It clears the old
// lists first, so it can be called again.
void IndexEpochs(ABFHandle* h) {
  for (int d = 0; d < kAbfMaxDacs; ++d) {
    std::vector<ABFEpochValues>& epochs = h->dacEpochs[d];
    epochs.clear();
    if (!h->abf2) {
      // Version 1 has a fixed table, so all ten epochs are entered, each with its position as its
      // number.
      for (int e = 0; e < kAbfEpochsPerDac; ++e) epochs.push_back(Version1Epoch(h->header, d, e));
      continue;
    }
    // Only epochs 0 to 9 exist: a record with another number would borrow the user-list
    // parameters of another epoch. Of two records for one epoch the first stands.
    bool seen[kAbfEpochsPerDac] = {};
    for (int i = 0; i < h->abf2->epochPerDacCount; ++i) {
      const ByteView record = h->abf2->EpochPerDac(i);
      const int number = record.Int16(0);
      // A version 2 record names its own DAC, and the records of all DACs share one section, so
      // the whole section is scanned for each DAC.
      if (record.Int16(2) != d || number < 0 || number >= kAbfEpochsPerDac || seen[number]) {
        continue;
      }
      seen[number] = true;
      epochs.push_back(Version2Epoch(record));
    }
  }
}

bool UserListEnabled(const ABFHandle& h, int list) {
  return list >= 0 && list < kAbfMaxUserLists && h.header.ulEnable[list] != 0;
}

// True only for a list that is switched on, varies exactly this parameter and gave at least one
// number. An enabled list whose text could not be parsed thus changes nothing.
bool UserListApplies(const ABFHandle& h, int list, int parameter) {
  return UserListEnabled(h, list) && h.header.ulParamToVary[list] == parameter &&
         !h.userListValues[list].empty();
}

// Index counts sweeps from 0. Past the end, the list 10, 20, 30 gives 20 at index 4 when it
// repeats (4 % 3 = 1), and otherwise stays at its last value, 30.
double ABFUserListValue(const ABFHandle& h, int list, int index) {
  const std::vector<double>& values = h.userListValues[list];
  if (values.empty()) return 0.0;
  // Without a selected sweep the first sweep's value stands.
  const std::size_t k = std::size_t(std::max(index, 0));
  if (k < values.size()) return values[k];
  return h.header.ulRepeat[list] != 0 ? values[k % values.size()] : values.back();
}

// Uses the user list with the same number as the DAC. Sweep 1 reads value 0; with no sweep
// selected the index is -1, which ABFUserListValue raises to 0.
double UserListOr(const ABFHandle& h, int dac, int parameter, double fallback) {
  return UserListApplies(h, dac, parameter) ? ABFUserListValue(h, dac, h.currentSweep - 1)
                                            : fallback;
}

// Written out because isspace depends on the locale and is undefined for negative char values.
static bool IsWhiteSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Reads numbers up to the first one that is malformed and keeps those before it: "1, 2.5 +3" gives
// three values, while "1,,2" gives only 1, since a single comma is skipped between numbers. The
// text must be NUL-terminated.
std::vector<double> ParseUserListValues(const char* text) {
  std::vector<double> values;
  const char* end = text + std::strlen(text);
  // Numbers are parted by any white space (blanks, tabs, line ends) or by a comma.
  const auto skipBlanks = [&](const char* p) {
    while (p < end && IsWhiteSpace(*p)) ++p;
    return p;
  };
  const char* p = skipBlanks(text);
  while (p < end) {
    const char* number = p;
    // from_chars accepts no leading plus, so it is stepped over, but not before a second sign:
    // "+-5" must still fail.
    if (*number == '+' && number + 1 < end && number[1] != '-' && number[1] != '+') ++number;
    double value = 0.0;
    const auto [next, error] = std::from_chars(number, end, value);
    // from_chars also accepts "inf" and "nan", so the value must be tested as well as the error.
    if (error != std::errc() || !std::isfinite(value)) break;
    values.push_back(value);
    p = skipBlanks(next);
    if (p < end && *p == ',') p = skipBlanks(p + 1);
  }
  return values;
}

// A gap-free recording is one sweep if it holds samples. Otherwise the stored count stands, with a
// negative one taken as 0.
int SweepCount(const ABFHandle& h) {
  const ABFHeader& a = h.header;
  if (a.operationMode == kAbfGapFree) return a.actualAcqLength >= 1 ? 1 : 0;
  return std::max(a.actualEpisodes, 0);
}

// Gives the samples per channel. The sweep must lie in 1 to SweepCount, as it indexes the synch
// array untested, and the header must have at least one channel because stored counts are divided
// by n.
int SweepLength(const ABFHandle& h, int sweep, int* length) {
  const ABFHeader& a = h.header;
  const int n = a.adcChannelCount;
  if (h.synchGivesSweeps) {
    *length = h.synchArray[std::size_t(sweep) - 1].length / n;
    return kAbfOk;
  }
  switch (a.operationMode) {
    case kAbfVariableLengthEvents: {
      if (h.synchArray.empty()) return kAbfCorrupted;
      // A duration of 2000 units of 10 µs at a sampling interval of 100 µs gives 200 samples of
      // each channel.
      const std::int32_t stored = h.synchArray[std::size_t(sweep) - 1].length;
      if (stored < 0) return kAbfCorrupted;
      if (a.synchTimeUnit == 0.0f) {
        *length = stored / n;
        return kAbfOk;
      }
      // The length is a duration in synch units; the sweep holds that duration's samples of
      // each channel.
      const float samples = float(stored) * (a.synchTimeUnit / a.sequenceInterval);
      // Written as a negated range so that NaN is refused too. The limit is the largest float
      // below 2^31, which keeps the conversion to int defined.
      if (!(samples >= 0.0f && samples < 2147483520.0f)) return kAbfCorrupted;
      *length = int(samples);
      return kAbfOk;
    }
    case kAbfFixedLengthEvents:
    case kAbfHighSpeedOscilloscope:
    case kAbfEpisodic:
      if (a.samplesPerEpisode < 0) return kAbfCorrupted;
      *length = a.samplesPerEpisode / n;
      return kAbfOk;
    case kAbfGapFree:
      if (a.actualAcqLength < 0) return kAbfCorrupted;
      // A recording cut short keeps the samples that it holds.
      *length = int(h.heldSamples / n);
      return kAbfOk;
    default: return kAbfCorrupted;
  }
}

// Start is counted in samples per channel from the first sweep. Without a table, sweeps follow
// each other at the length of sweep 1: with 1000 samples each, sweep 3 starts at 2000. The product
// is formed in 64 bits because it can exceed an int.
int SweepStart(const ABFHandle& h, int sweep, std::int64_t* start) {
  if (!h.sweepStarts.empty()) {
    *start = h.sweepStarts[std::size_t(sweep) - 1];
    return kAbfOk;
  }
  // Events are placed by the table of starts, which is missing only when some sweep's length
  // is unknown; then no sweep can be placed.
  if (h.header.operationMode == kAbfVariableLengthEvents) return kAbfCorrupted;
  int length = 0;
  if (const int status = SweepLength(h, 1, &length)) return status;
  *start = std::int64_t(sweep - 1) * length;
  return kAbfOk;
}

// Works from the stored counts instead of SweepLength, whose division drops a remainder: 1001
// samples of two channels at 100 µs last 50050 µs here, though SweepLength gives 500 samples. The
// status is always written, and a failure returns 0.0.
double SweepDurationSeconds(const ABFHandle& h, int sweep, int* status) {
  const ABFHeader& a = h.header;
  const float n = float(a.adcChannelCount);
  float microseconds = 0.0f;
  *status = kAbfOk;
  if (h.synchGivesSweeps) {
    microseconds = float(h.synchArray[std::size_t(sweep) - 1].length) * a.sequenceInterval / n;
  } else {
    switch (a.operationMode) {
      case kAbfVariableLengthEvents: {
        if (h.synchArray.empty()) {
          *status = kAbfCorrupted;
          return 0.0;
        }
        const float stored = float(h.synchArray[std::size_t(sweep) - 1].length);
        microseconds =
            a.synchTimeUnit == 0.0f ? stored * a.sequenceInterval / n : stored * a.synchTimeUnit;
        break;
      }
      case kAbfFixedLengthEvents:
      case kAbfHighSpeedOscilloscope:
      case kAbfEpisodic: microseconds = float(a.samplesPerEpisode) * a.sequenceInterval / n; break;
      case kAbfGapFree: microseconds = float(h.heldSamples) * a.sequenceInterval / n; break;
      default: *status = kAbfCorrupted; return 0.0;
    }
  }
  return double(microseconds) / 1e6;
}

// With no synch unit, two channels and a 100 µs interval, one count is 50 µs, so time 20000 is 1
// second.
double FileTimeToSeconds(const ABFHandle& h, std::int32_t time) {
  const ABFHeader& a = h.header;
  // Without a synch unit, times count the samples of all channels together.
  const float unit =
      a.synchTimeUnit != 0.0f ? a.synchTimeUnit : a.sequenceInterval / float(a.adcChannelCount);
  return double(float(time) * unit) / 1e6;
}

// Reads count samples of one channel out of interleaved data and scales them with the factors that
// SetChannelScaling left in the handle. An element size of 4 means floats, any other 16-bit
// integers. After a read error, the values from earlier chunks remain in the output.
int ReadSamples(ABFHandle* h, std::int64_t byteOffset, std::int64_t endOffset, int elementSize,
                int channel, int count, double* values) {
  const int n = h->header.adcChannelCount;
  std::int64_t remaining = std::int64_t(count) * n * elementSize;
  // Compares with the space left rather than adding to the offset, so a large offset cannot
  // overflow the sum.
  if (byteOffset < 0 || byteOffset > endOffset || remaining > endOffset - byteOffset) {
    return kAbfCorrupted;
  }
  const ABFFileReader file(h->file, h->fileSize, &h->lastError);
  const bool floats = elementSize == 4;
  while (remaining > 0) {
    // The buffer must not be empty, or the loop would not advance, and its size must be a multiple
    // of one instant (n times the element size), or the next chunk would start in the middle of
    // one.
    const std::int64_t chunk =
        std::min<std::int64_t>(remaining, std::int64_t(h->readBuffer.size()));
    if (const int status = file.Read(byteOffset, h->readBuffer.data(), std::uint64_t(chunk))) {
      return status;
    }
    // The chunk holds whole sampling instants, so the channel's sample of each lies in it.
    const std::int64_t instants = chunk / (std::int64_t(n) * elementSize);
    const std::uint8_t* first = h->readBuffer.data() + std::size_t(channel) * elementSize;
    // For channel 1 of two 16-bit channels the samples lie at bytes 2, 6, 10 and so on: the start
    // is the channel's offset and the stride a whole instant.
    const std::size_t stride = std::size_t(n) * elementSize;
    const double scale = h->scale;
    const double offset = h->offset;
    const auto put = [&](std::size_t m, auto raw) { values[m] = double(raw) * scale + offset; };
    if (floats) {
      stored::ForEach<float>(first, stride, std::size_t(instants), ByteOrder::kLittle, put);
    } else {
      stored::ForEach<std::int16_t>(first, stride, std::size_t(instants), ByteOrder::kLittle, put);
    }
    values += instants;
    byteOffset += chunk;
    remaining -= chunk;
  }
  return kAbfOk;
}

// Prepares scale and offset for ReadSamples, so it must run again when the channel changes. With a
// 10 V range, resolution 32768 and a gain of 0.1, one count is about 0.00305 units; for "mV" the
// prefix makes that 3.05e-6 V.
int SetChannelScaling(ABFHandle* h, int channel) {
  const ABFHeader& a = h->header;
  // Stored floats are already in the channel's units and need only the prefix factor applied
  // below.
  if (a.dataFormat != 0) {
    h->scale = 1.0;
    h->offset = 0.0;
  } else {
    const ABFChannelValues v = ChannelValues(*h, channel);
    double gain = double(v.instrumentScaleFactor * v.programmableGain);
    if (a.signalType != 0) gain *= v.signalGain;
    if (v.telegraphEnable != 0) gain *= v.telegraphAdditGain;
    // A header that leaves the gain at zero would make the division below fail, so it counts as a
    // gain of one.
    if (gain == 0.0) gain = 1.0;
    if (a.adcResolution == 0) return kAbfCorrupted;
    const float step = a.adcRange / float(a.adcResolution);
    h->scale = double(step) / gain;
    h->offset = double(v.instrumentOffset) - (a.signalType != 0 ? double(v.signalOffset) : 0.0);
  }
  const double factor = ABFUnitPrefixFactor(a.adcUnits[a.adcSamplingSeq[channel]], 8);
  // The offset is in the same prefixed units as the scaled samples, so both take the factor.
  h->scale *= factor;
  h->offset *= factor;
  // Damaged header floats can be infinite or NaN; refusing them here keeps them out of every
  // sample.
  return std::isfinite(h->scale) && std::isfinite(h->offset) ? kAbfOk : kAbfCorrupted;
}

// The limits are tested before the cast because converting an out-of-range double to an integer is
// undefined. NaN compares false with both limits and so has its own test.
std::int32_t SaturatedInt32(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (value <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return std::int32_t(value);
}

static void TrimTrailingBlanks(char* text) {
  std::size_t n = std::strlen(text);
  while (n > 0 && text[n - 1] == ' ') text[--n] = 0;
}

// Field need not be terminated, but must have width readable characters. A 10-character field
// fills a buffer of 11 completely; a buffer of 4 receives 3 characters and the NUL.
void CopyFieldText(const char* field, int width, char* buffer, int length) {
  if (buffer == nullptr || length < 1) return;
  const int n = std::min(length, width + 1) - 1;
  std::memcpy(buffer, field, std::size_t(n));
  buffer[n] = 0;
  TrimTrailingBlanks(buffer);
}

// The units field as a terminated text from its first letter that is no blank, and how many
// blanks came before it.
static const char* UnitsText(const char* units, int width, char (&text)[32], int* blanks) {
  // Stops at a NUL, at the field's width or at 31 characters, whichever comes first. The returned
  // pointer lies inside the caller's array and is valid only as long as that array.
  int n = 0;
  while (n < width && n < int(sizeof text) - 1 && units[n] != 0) ++n;
  std::memcpy(text, units, std::size_t(n));
  text[n] = 0;
  *blanks = 0;
  while (text[*blanks] == ' ') ++*blanks;
  return text + *blanks;
}

namespace {
// The exponent counts powers of 1000, so the factor is 1000 to that power. No entry may have
// exponent 0, because UnitsWithoutPrefix takes 0 to mean no prefix.
struct UnitPrefix {
  char letter;
  double factor;
  int exponent;
};
// The micro sign as a single Latin-1 byte. Where char is signed it is negative, so it is compared
// as a char, never as 0xB5.
constexpr char kMicroSign = char(0xB5);
constexpr UnitPrefix kUnitPrefixes[] = {
    {kMicroSign, 1e-6, -2}, {'F', 1e15, 5},   {'G', 1e9, 3},   {'K', 1e3, 1},   {'M', 1e6, 2},
    {'T', 1e12, 4},         {'f', 1e-15, -5}, {'m', 1e-3, -1}, {'n', 1e-9, -3}, {'p', 1e-12, -4},
};

// Finds the prefix by the first letter that is no blank: " pA" gives pico, "V" none. Case matters,
// since m is milli and M is mega.
const UnitPrefix* FindPrefix(const char* units, int width) {
  char buffer[32];
  int blanks = 0;
  const char* text = UnitsText(units, width, buffer, &blanks);
  // A single letter is a unit of its own, not a prefix.
  if (text[0] == 0 || text[1] == 0 || text[1] == ' ') return nullptr;
  for (const UnitPrefix& prefix : kUnitPrefixes) {
    if (prefix.letter == text[0]) return &prefix;
  }
  return nullptr;
}
}  // namespace

// Multiplying by the factor turns a value into the unprefixed unit, so 5 mV becomes 0.005; without
// a prefix the value stays as it is.
double ABFUnitPrefixFactor(const char* units, int length) {
  const UnitPrefix* prefix = FindPrefix(units, length);
  return prefix != nullptr ? prefix->factor : 1.0;
}

int ABFUnitPrefixExponent(const char* units, int length) {
  const UnitPrefix* prefix = FindPrefix(units, length);
  return prefix != nullptr ? prefix->exponent : 0;
}

// Gives the unit that matches values already multiplied by ABFUnitPrefixFactor: "mV" becomes "V".
// The spelled-out forms are shortened only behind a prefix, so "mvolts" becomes "V" but "volts"
// stays.
void UnitsWithoutPrefix(const char* units, int width, char* buffer, int length) {
  if (buffer == nullptr || length < 1) return;
  char local[32];
  int blanks = 0;
  const char* text = UnitsText(units, width, local, &blanks);
  // Leading blanks use up part of the field's width, so the room for the text shrinks by as many.
  // A small buffer with many blanks can bring this to zero or below, hence the minimum of 1 in the
  // copies.
  const int m = std::min(length, width + 1) - blanks;
  buffer[0] = 0;
  if (ABFUnitPrefixExponent(units, width) != 0) {
    if (std::strstr(text, "vol") != nullptr) {
      AnsiCopy(buffer, "V", length);
    } else if (std::strstr(text, "amp") != nullptr) {
      AnsiCopy(buffer, "A", length);
    } else {
      AnsiCopy(buffer, text + 1, std::max(m - 1, 1));
    }
  } else {
    AnsiCopy(buffer, text, std::max(m, 1));
  }
  TrimTrailingBlanks(buffer);
}
