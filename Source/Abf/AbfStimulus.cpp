// Rebuilds the command waveform of a DAC for the selected sweep: from its epoch table or from
// the DAC file stored in the same file.
#include "Abf/AbfStimulus.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "Abf/AbfHandle.h"

namespace {

bool IsTrain(int type) {
  return type == kAbfEpochPulseTrain || type == kAbfEpochTriangleTrain ||
         type == kAbfEpochCosineTrain || type == kAbfEpochBiphasicTrain;
}

// The holding level of a DAC for sweep s, or its user list's value for the sweep, scaled.
double BaseHoldingLevel(const ABFHandle& h, int dac, int sweep) {
  double level = DacValues(h, dac).holdingLevel;
  if (UserListApplies(h, dac, kAbfListHoldingLevel)) level = ABFUserListValue(h, dac, sweep - 1);
  return level * DacUnitFactor(h, dac);
}

// Level of epoch `epoch` of a DAC in sweep s, described by record e (none when the DAC has no
// record of that number), in base units.
double EpochLevel(const ABFHandle& h, int dac, int sweep, int epoch, const ABFEpochValues* e) {
  const double factor = DacUnitFactor(h, dac);
  if (UserListApplies(h, dac, kAbfListEpochLevel + epoch)) {
    return ABFUserListValue(h, dac, sweep - 1) * factor;
  }
  if (e == nullptr) return 0.0;
  return double(float(sweep - 1) * e->levelInc + e->initLevel) * factor;
}

// Samples of one channel that the epoch lasts in sweep s, as EpochLevel.
std::int32_t EpochDuration(const ABFHandle& h, int dac, int sweep, int epoch,
                           const ABFEpochValues* e) {
  if (e == nullptr || e->type == kAbfEpochDisabled) return 0;
  if (UserListApplies(h, dac, kAbfListEpochDuration + epoch)) {
    return SaturatedInt32(ABFUserListValue(h, dac, sweep - 1));
  }
  return SaturatedInt32(double(std::int64_t(sweep - 1) * e->durationInc + e->initDuration));
}

// Sample j (0 to period - 1) of one period of a train between base B and train level T.
double TrainSample(int type, std::int32_t period, std::int32_t width, double base, double top,
                   std::int32_t j) {
  switch (type) {
    case kAbfEpochPulseTrain: return j < width ? top : base;
    case kAbfEpochTriangleTrain:
      if (j < width) return j * (top - base) / width + base;
      return (j - width) * (base - top) / (period - width) + top;
    case kAbfEpochCosineTrain: {
      const double k = period - j;
      return base + (top - base) / 2 * (1 - std::cos(2 * 3.1415926535 * k / period));
    }
    default:  // biphasic
      if (j < width / 2) return top;
      if (j < width) return 2 * base - top;
      return base;
  }
}

int EpochWaveform(const ABFHandle& h, int dac, int sweep, int n, double* out) {
  double level = ABFHoldingLevel(h, dac, sweep);
  // With alternating outputs DAC 0 is active on odd sweeps and DAC 1 on even ones.
  if (h.header.alternateDACOutputState != 0 && (dac + sweep) % 2 == 0) {
    std::fill(out, out + n, level);
    return kAbfOk;
  }
  int at = std::min(ABFSamplesBeforeEpochs(h), n);
  std::fill(out, out + at, level);
  for (const ABFEpochValues& epoch : DacEpochs(h, dac)) {
    const std::int32_t k = EpochDuration(h, dac, sweep, epoch.number, &epoch);
    const double target = EpochLevel(h, dac, sweep, epoch.number, &epoch);
    // A step or ramp that lasts no samples writes nothing, yet the epochs after it start from
    // its level, as the level after the epochs does.
    if (k <= 0) {
      if (epoch.type == kAbfEpochStep || epoch.type == kAbfEpochRamp) level = target;
      continue;
    }
    if (at == n) break;
    // Epochs that run past the sweep are cut at its end.
    const int count = int(std::min<std::int64_t>(k, n - at));
    double* samples = out + at;
    switch (epoch.type) {
      case kAbfEpochStep:
        level = target;
        std::fill(samples, samples + count, level);
        break;
      case kAbfEpochRamp:
        for (int i = 0; i < count; ++i) samples[i] = i * (target - level) / k + level;
        level = target;
        break;
      case kAbfEpochPulseTrain:
      case kAbfEpochTriangleTrain:
      case kAbfEpochCosineTrain:
      case kAbfEpochBiphasicTrain: {
        const std::int32_t period = epoch.pulsePeriod;
        if (period <= 0) return kAbfStimulusDisabled;  // a train without a period has no shape
        const std::int32_t width = std::clamp(epoch.pulseWidth, 0, period);
        const std::int32_t whole = (k / period) * period;
        // After the whole periods, pulse trains start a period again; the others rest at base.
        const bool repeats =
            epoch.type == kAbfEpochPulseTrain || epoch.type == kAbfEpochBiphasicTrain;
        for (int i = 0; i < count; ++i) {
          samples[i] = i < whole || whole == 0 || repeats
                           ? TrainSample(epoch.type, period, width, level, target, i % period)
                           : level;
        }
        break;
      }
      default: std::fill(samples, samples + count, level); break;
    }
    at += count;
  }
  std::fill(out + at, out + n, ABFLevelAfterEpochs(h, dac, sweep));
  return kAbfOk;
}

int DacFileWaveform(ABFHandle* handle, int dac, int sweep, int n, double* out) {
  const ABFHandle& h = *handle;
  const ABFHeader& a = h.header;
  const ABFDacValues v = DacValues(h, dac);
  // A block of 0 places the DAC file nowhere in this file.
  if (v.fileBlock == 0) return kAbfStimulusDisabled;
  if (v.fileBlock < 0 || a.dacResolution == 0) return kAbfCorrupted;
  // The stored samples are converter counts: only the converter's step, the DAC's scale factor
  // and its calibration turn them into the DAC's units.
  const float step = a.dacRange / float(a.dacResolution);
  double scale = double(step) * v.scaleFactor;
  double offset = v.fileOffset + v.calibrationOffset * scale;
  scale *= v.calibrationFactor;
  const double factor = DacUnitFactor(h, dac);
  handle->scale = scale * factor;
  handle->offset = offset * factor;
  // As for the recorded channels, a scaling that is no number would give none for any sample.
  if (!std::isfinite(handle->scale) || !std::isfinite(handle->offset)) return kAbfCorrupted;
  int stored = sweep;
  if (!h.abf2) stored = std::min(sweep, v.fileEpisodes);
  if (stored < 1) return kAbfStimulusDisabled;
  const std::int64_t sweepBytes = std::int64_t(n) * 2 * a.adcChannelCount;
  const std::int64_t start = std::int64_t(v.fileBlock) * kAbfBlockSize + (stored - 1) * sweepBytes;
  return ReadSamples(handle, start, h.fileSize, 2, 0, n, out);
}

}  // namespace

double DacUnitFactor(const ABFHandle& h, int dac) {
  return ABFUnitPrefixFactor(h.header.dacUnits[dac], 8);
}

double ABFEpochLevel(const ABFHandle& h, int dac, int sweep, int epoch) {
  const std::optional<ABFEpochValues> e = FindEpoch(h, dac, epoch);
  return EpochLevel(h, dac, sweep, epoch, e ? &*e : nullptr);
}

std::int32_t ABFEpochDuration(const ABFHandle& h, int dac, int sweep, int epoch) {
  const std::optional<ABFEpochValues> e = FindEpoch(h, dac, epoch);
  return EpochDuration(h, dac, sweep, epoch, e ? &*e : nullptr);
}

double ABFHoldingLevel(const ABFHandle& h, int dac, int sweep) {
  if (sweep > 1 && DacValues(h, dac).interEpisodeLevel != 0) {
    return ABFLevelAfterEpochs(h, dac, sweep - 1);
  }
  return BaseHoldingLevel(h, dac, sweep);
}

double ABFLevelAfterEpochs(const ABFHandle& h, int dac, int sweep) {
  const double holding = BaseHoldingLevel(h, dac, sweep);
  if (DacValues(h, dac).interEpisodeLevel == 0) return holding;
  const std::vector<ABFEpochValues>& epochs = DacEpochs(h, dac);
  for (auto e = epochs.rbegin(); e != epochs.rend(); ++e) {
    if (e->type != kAbfEpochDisabled && !IsTrain(e->type)) {
      return ABFEpochLevel(h, dac, sweep, e->number);
    }
  }
  return holding;
}

int ABFSamplesBeforeEpochs(const ABFHandle& h) {
  return h.header.samplesPerEpisode / h.header.adcChannelCount / 64;
}

bool ABFIsSimpleStimulus(const ABFHandle& h, int dac) {
  const ABFDacValues v = DacValues(h, dac);
  const bool listEnabled = UserListEnabled(h, dac);
  const int parameter = h.header.ulParamToVary[dac];
  if (v.waveformSource == kAbfDacFileWaveform || v.interEpisodeLevel != 0 ||
      (listEnabled && parameter == kAbfListHoldingLevel) || h.header.alternateDACOutputState != 0) {
    return false;
  }
  for (const ABFEpochValues& e : DacEpochs(h, dac)) {
    if (e.type != kAbfEpochDisabled && e.type != kAbfEpochStep && e.type != kAbfEpochRamp) {
      return false;
    }
    if (e.type != kAbfEpochDisabled && listEnabled &&
        (parameter == kAbfListEpochLevel + e.number ||
         parameter == kAbfListEpochDuration + e.number)) {
      return false;
    }
  }
  return true;
}

int ABFReadStimulus(ABFHandle* handle, int dac, double* values) {
  if (const int status = CheckSweepSelected(handle)) return status;
  if (const int status = CheckEpisodicDac(handle, dac)) return status;
  ABFHandle& h = *handle;
  const int source = EnabledWaveformSource(h, dac);
  if (source == kAbfNoWaveform) return kAbfStimulusDisabled;
  if (source != kAbfEpochWaveform && source != kAbfDacFileWaveform) return kAbfCorrupted;
  int n = 0;
  if (const int status = SweepLength(h, h.currentSweep, &n)) return status;
  // A protocol describes sweeps of the episode's length; stored sweeps of another length cannot
  // be lined up with it.
  if (n != h.header.samplesPerEpisode / h.header.adcChannelCount) return kAbfStimulusDisabled;
  try {
    if (source == kAbfEpochWaveform) {
      const int status = EpochWaveform(h, dac, h.currentSweep, n, values);
      // A level that is no number, or infinite, comes of a damaged protocol: no value stands
      // for the samples it gives.
      const auto finite = [](double value) { return std::isfinite(value); };
      if (status == kAbfOk && !std::all_of(values, values + n, finite)) return kAbfCorrupted;
      return status;
    }
    return DacFileWaveform(&h, dac, h.currentSweep, n, values);
  } catch (const std::bad_alloc&) {
    return kAbfOutOfMemory;
  }
}
