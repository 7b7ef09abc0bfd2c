// Recorded traces of the selected sweep, read from the ".dat" file, and its stimulus
// synthesised from the stimulus record's segments.
#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <vector>

#include "Common/File.h"
#include "Common/SampleFormat.h"
#include "Common/SegmentWave.h"
#include "Common/Truncate.h"
#include "Pulse/PulseAccess.h"

using pulse::Check;
using pulse::Need;

namespace {

// A sweep's traces follow each other: channel 0, its leak trace when stored, then channel 1.
constexpr int kLeakTrace = 1;

int CheckSection(const PulseSweepRecord& sweep, int first, int count) {
  if (first < 0 || count < 1 || static_cast<std::int64_t>(first) + count > sweep.sampleCount)
    return kPulseBadSection;
  return kPulseOk;
}

int ReadSamples(PulseHandle* handle, std::int32_t format, int trace, int first, int count,
                double* out) {
  const PulseSweepRecord& sweep = *handle->sweep;
  const int size = SampleSize(format);
  if (size == 0) return kPulseCorrupt;
  const double factor =
      trace == 0 || (trace == kLeakTrace && sweep.leak != 0) ? sweep.factor0 : sweep.factor1;
  // A factor that is no number or infinite would make every sample up.
  if (!std::isfinite(factor)) return kPulseCorrupt;
  const std::int64_t position =
      static_cast<std::int64_t>(sweep.dataOffset) +
      (static_cast<std::int64_t>(trace) * sweep.sampleCount + first) * size;
  const std::int64_t bytes = static_cast<std::int64_t>(count) * size;
  // Samples that the ".dat" file does not hold are a damaged file, not values.
  if (position + bytes > handle->datSize) return kPulseCorrupt;
  const ByteOrder order = sweep.littleEndian != 0 ? ByteOrder::kLittle : ByteOrder::kBig;
  const SystemError error = ReadSamplesAt(handle->datFile, position, format, order,
                                          static_cast<std::size_t>(count), factor, out);
  if (error == kErrorHandleEof) return kPulseCorrupt;
  if (error != 0) {
    handle->lastError = error;
    return kPulseSystemError;
  }
  return kPulseOk;
}

int ReadTrace(PulseHandle* handle, int trace, int first, int count, double* out) {
  return ReadSamples(handle, handle->sweep->dataFormat, trace, first, count, out);
}

// The traces a sweep stores: channel 0, its leak trace when stored, channel 1 when stored.
int TraceCount(const PulseSweepRecord& sweep) {
  return 1 + (sweep.leak != 0 ? 1 : 0) + (sweep.secondChannel != 0 ? 1 : 0);
}

// A run of one stored trace read as the given format: a trace that the sweep holds and a section
// within it, as the data reads check their channel and section.
int ReadStoredRun(PulseHandle* handle, std::int32_t format, int trace, int first, int count,
                  double* out) {
  if (const int status = Check(handle, Need::kSweep)) return status;
  if (trace < 0 || trace >= TraceCount(*handle->sweep)) return kPulseBadChannel;
  if (const int status = CheckSection(*handle->sweep, first, count)) return status;
  return ReadSamples(handle, format, trace, first, count, out);
}

}  // namespace

int PulseReadSamplesInt16(PulseHandle* handle, int trace, int first, int count, double* out) {
  return ReadStoredRun(handle, kSampleInt16, trace, first, count, out);
}

int PulseReadSamplesInt32(PulseHandle* handle, int trace, int first, int count, double* out) {
  return ReadStoredRun(handle, kSampleInt32, trace, first, count, out);
}

int PulseReadSamplesFloat32(PulseHandle* handle, int trace, int first, int count, double* out) {
  return ReadStoredRun(handle, kSampleFloat32, trace, first, count, out);
}

int PulseReadSamplesFloat64(PulseHandle* handle, int trace, int first, int count, double* out) {
  return ReadStoredRun(handle, kSampleFloat64, trace, first, count, out);
}

int PulseReadData(PulseHandle* handle, int channel, int first, int count, double* out) {
  if (const int status = Check(handle, Need::kSweep)) return status;
  const PulseSweepRecord& sweep = *handle->sweep;
  if (channel != 0 && channel != 1) return kPulseBadChannel;
  if (channel == 1 && sweep.secondChannel == 0) return kPulseDeleted;
  if (const int status = CheckSection(sweep, first, count)) return status;
  const int trace = channel == 0 ? 0 : (sweep.leak != 0 ? 2 : 1);
  return ReadTrace(handle, trace, first, count, out);
}

int PulseReadLeak(PulseHandle* handle, int first, int count, double* out) {
  if (const int status = Check(handle, Need::kSweep)) return status;
  if (handle->sweep->leak == 0) return kPulseNoLeak;
  if (const int status = CheckSection(*handle->sweep, first, count)) return status;
  return ReadTrace(handle, kLeakTrace, first, count, out);
}

int PulseReadRawData(PulseHandle* handle, int first, int count, double* out) {
  if (const int status = PulseReadData(handle, 0, first, count, out)) return status;
  if (handle->sweep->leak == 0) return kPulseOk;
  // Raw data are the recorded data before the leak was subtracted.
  std::vector<double> leak;
  try {
    leak.resize(static_cast<std::size_t>(count));
  } catch (const std::bad_alloc&) {
    return kPulseNoMemory;
  }
  if (const int status = PulseReadLeak(handle, first, count, leak.data())) return status;
  for (int i = 0; i < count; ++i) out[i] += leak[static_cast<std::size_t>(i)];
  return kPulseOk;
}

namespace {

// The shapes of a stimulus' segments for one sweep.
class StimulusShape {
 public:
  StimulusShape(const PulseStimulusRecord& stimulus, const PulseSeriesRecord& series,
                std::int32_t k)
      : stimulus_(stimulus),
        series_(series),
        k_(k),
        wave_(stimulus.wavePeriod, stimulus.sampleInterval, stimulus.waveAmplitude) {}

  std::int32_t Segments() const { return static_cast<std::int32_t>(stimulus_.segments.size()); }
  std::int32_t Length(std::int32_t n) const { return PulseSegmentLength(stimulus_, k_, n); }
  std::int32_t Class(std::int32_t n) const {
    return stimulus_.segments[static_cast<std::size_t>(n - 1)].segmentClass;
  }
  double Level(std::int32_t n) const {
    return PulseSegmentLevel(stimulus_, k_, n, series_.holdingMode, series_.holdingA,
                             series_.holdingB);
  }
  double Holding() const {
    return PulseSweepHoldingValue(stimulus_, k_, series_.holdingMode, series_.holdingA,
                                  series_.holdingB);
  }

  // Samples p = from .. from + count - 1 of segment n.
  void Write(std::int32_t n, std::int64_t from, std::int64_t count, double* out) const {
    const double level = Level(n);
    const std::int32_t segmentClass = Class(n);
    if (segmentClass == kPulseRamp) {
      // A ramp runs from the level before it and reaches its own level at its last sample.
      const double start = n == 1 ? Holding() : Level(n - 1);
      const double length = Length(n);
      for (std::int64_t p = 0; p < count; ++p)
        out[p] = start + static_cast<double>(from + p + 1) * (level - start) / length;
      return;
    }
    for (std::int64_t p = 0; p < count; ++p) {
      out[p] = level;
      if (segmentClass == kPulseSine) out[p] += wave_.At(WaveShape::kSine, from + p);
      if (segmentClass == kPulseSquare) out[p] += wave_.At(WaveShape::kSquare, from + p);
    }
  }

 private:
  const PulseStimulusRecord& stimulus_;
  const PulseSeriesRecord& series_;
  std::int32_t k_;
  SegmentWave wave_;
};

int SweepStimulus(PulseHandle* handle, const PulseStimulusRecord** stimulus) {
  if (const int status = Check(handle, Need::kSweep)) return status;
  *stimulus = pulse::StimulusOf(handle, *handle->sweep);
  return *stimulus == nullptr ? kPulseCorrupt : kPulseOk;
}

}  // namespace

int PulseReadWholeStimulus(PulseHandle* handle, double* out) {
  const PulseStimulusRecord* stimulus = nullptr;
  if (const int status = SweepStimulus(handle, &stimulus)) return status;
  const StimulusShape shape(*stimulus, *handle->series, handle->sweep->index);
  std::int64_t written = 0;
  for (std::int32_t n = 1; n <= shape.Segments(); ++n) {
    // The caller's buffer holds the stimulus length, which stops at the largest int.
    const std::int64_t length =
        std::min<std::int64_t>(shape.Length(n), std::numeric_limits<int>::max() - written);
    shape.Write(n, 0, length, out + written);
    written += length;
  }
  return kPulseOk;
}

int PulseReadStimulus(PulseHandle* handle, int first, int count, double* out) {
  const PulseStimulusRecord* stimulus = nullptr;
  if (const int status = SweepStimulus(handle, &stimulus)) return status;
  if (const int status = CheckSection(*handle->sweep, first, count)) return status;
  // The segments' lengths are counted in the interval.
  if (!IsUsableInterval(stimulus->sampleInterval)) return kPulseCorrupt;
  const StimulusShape shape(*stimulus, *handle->series, handle->sweep->index);
  // Sample 0 of the sweep is the stimulus at trigger 1, or at the start of its first segment. A
  // trigger time past its segment's end runs on into the segments after it, and one before the
  // segment's start counts from that start, so that where the data begin is the same whatever
  // sample is asked for.
  std::int32_t start = 1;
  std::int64_t startOffset = 0;
  if (std::clamp(stimulus->triggerCount, 0, kPulseTriggers) > 0) {
    start = std::max<std::int32_t>(1, stimulus->triggers[0].segment);
    startOffset =
        std::max(0, TruncateToInt32(stimulus->triggers[0].time / stimulus->sampleInterval + 0.5));
  } else if (shape.Segments() > 0 && shape.Class(1) == kPulseShortened) {
    start = 2;
  }
  // Moves a position within segment n on by the given samples, through the segments' lengths;
  // the offset stays inside its segment, or the position passes the last segment.
  const auto advance = [&](std::int32_t& n, std::int64_t& offset, std::int64_t samples) {
    while (samples > 0 && n <= shape.Segments()) {
      const std::int64_t left = shape.Length(n) - offset;
      if (samples < left) {
        offset += samples;
        return;
      }
      samples -= left;
      ++n;
      offset = 0;
    }
  };
  std::int64_t dataOffset = 0;
  advance(start, dataOffset, startOffset);
  // The recorded samples that segment n gives from the data start on, and where in the segment
  // they begin. Segments of class 2 stand for a fixed pause of 4 samples (none right after the
  // start or another such segment) whatever they last; the sweep's samples are counted through
  // the segments as they are written, so that a section gives the same values wherever it
  // starts.
  const auto recorded = [&](std::int32_t n) -> std::int64_t {
    if (shape.Class(n) == kPulseShortened)
      return n == 1 || shape.Class(n - 1) == kPulseShortened ? 0 : 4;
    return std::max<std::int64_t>(0, shape.Length(n) - (n == start ? dataOffset : 0));
  };
  const auto origin = [&](std::int32_t n) -> std::int64_t { return n == start ? dataOffset : 0; };
  // The first sample: segment n, that many of its recorded samples in.
  std::int32_t n = start;
  std::int64_t into = 0;
  for (std::int64_t skip = first; skip > 0 && n <= shape.Segments();) {
    const std::int64_t left = recorded(n);
    if (skip < left) {
      into = skip;
      break;
    }
    skip -= left;
    ++n;
  }
  std::int64_t written = 0;
  while (n <= shape.Segments() && written < count) {
    const std::int64_t length = std::min<std::int64_t>(recorded(n) - into, count - written);
    shape.Write(n, origin(n) + into, length, out + written);
    written += length;
    ++n;
    into = 0;
  }
  // Past its last segment the stimulus stays where it ended: at the last sample that a section
  // from sample 0 writes, so that a section gives the same values wherever it starts.
  double last = 0.0;
  bool ended = false;
  if (written > 0) {
    last = out[written - 1];
    ended = true;
  } else {
    for (std::int32_t s = start; s <= shape.Segments(); ++s) {
      if (const std::int64_t length = recorded(s); length > 0) {
        shape.Write(s, origin(s) + length - 1, 1, &last);
        ended = true;
      }
    }
  }
  if (!ended) last = shape.Segments() > 0 ? shape.Level(shape.Segments()) : shape.Holding();
  std::fill(out + written, out + count, last);
  return kPulseOk;
}
