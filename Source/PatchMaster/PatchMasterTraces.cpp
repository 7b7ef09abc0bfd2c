// Recorded traces of the selected sweep, read from the ".dat" file, and the stimulus of a
// stimulus channel rebuilt from its segments.
#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <vector>

#include "Common/File.h"
#include "Common/SampleFormat.h"
#include "Common/Truncate.h"
#include "PatchMaster/PatchMasterReader.h"
#include "PatchMaster/PatchMasterStimulus.h"

int PatchMasterReader::ReadRun(const PatchMasterTraceRecord& trace, std::int64_t offset, int count,
                               double* out) {
  const int size = SampleSize(trace.dataFormat);
  // A factor that is no number or infinite would make every sample up.
  if (size == 0 || !std::isfinite(trace.dataFactor)) return kPatchMasterCorrupt;
  const std::int64_t position = static_cast<std::int64_t>(trace.dataPosition) + offset * size;
  const std::int64_t bytes = static_cast<std::int64_t>(count) * size;
  // Samples that the ".dat" file does not hold are a damaged file, not values.
  if (offset < 0 || position + bytes > datSize_) return kPatchMasterCorrupt;
  const ByteOrder order = (trace.dataKind & kPatchMasterLittleEndianSamples) != 0
                              ? ByteOrder::kLittle
                              : ByteOrder::kBig;
  const SystemError error = ReadSamplesAt(datFile_, position, trace.dataFormat, order,
                                          static_cast<std::size_t>(count), trace.dataFactor, out);
  if (error == kErrorHandleEof) return kPatchMasterCorrupt;
  if (error != 0) return SystemFailure(error);
  return kPatchMasterOk;
}

int PatchMasterReader::ReadInt16Samples(const PatchMasterTraceRecord& trace, std::int64_t offset,
                                        int count, double* out) {
  PatchMasterTraceRecord as = trace;
  as.dataFormat = kSampleInt16;
  return ReadRun(as, offset, count, out);
}

int PatchMasterReader::ReadInt32Samples(const PatchMasterTraceRecord& trace, std::int64_t offset,
                                        int count, double* out) {
  PatchMasterTraceRecord as = trace;
  as.dataFormat = kSampleInt32;
  return ReadRun(as, offset, count, out);
}

int PatchMasterReader::ReadFloat32Samples(const PatchMasterTraceRecord& trace, std::int64_t offset,
                                          int count, double* out) {
  PatchMasterTraceRecord as = trace;
  as.dataFormat = kSampleFloat32;
  return ReadRun(as, offset, count, out);
}

int PatchMasterReader::ReadFloat64Samples(const PatchMasterTraceRecord& trace, std::int64_t offset,
                                          int count, double* out) {
  PatchMasterTraceRecord as = trace;
  as.dataFormat = kSampleFloat64;
  return ReadRun(as, offset, count, out);
}

// Samples first .. first + count - 1 of a trace, contiguous or in interleaved blocks: block b
// of B samples starts S samples after block b - 1, so sample k lies at (k / B) x S + k % B.
int PatchMasterReader::ReadTrace(const PatchMasterTraceRecord& trace, int first, int count,
                                 double* out) {
  if (first < 0 || count < 1 || static_cast<std::int64_t>(first) + count > trace.pointCount)
    return kPatchMasterBadSection;
  const int size = SampleSize(trace.dataFormat);
  if (size == 0) return kPatchMasterCorrupt;
  if (trace.interleaveSize <= 0) return ReadRun(trace, first, count, out);
  const std::int64_t block = trace.interleaveSize / size;
  const std::int64_t stride = trace.interleaveSkip / size;
  // Blocks that overlap the ones before them would give samples the file does not hold, as many
  // as the point count claims and each a read of its own.
  if (block < 1 || (trace.pointCount > block && stride < block)) return kPatchMasterCorrupt;
  std::int64_t k = first;
  const std::int64_t end = static_cast<std::int64_t>(first) + count;
  while (k < end) {
    const std::int64_t within = k % block;
    const std::int64_t piece = std::min(block - within, end - k);
    const int status =
        ReadRun(trace, (k / block) * stride + within, static_cast<int>(piece), out + (k - first));
    if (status != kPatchMasterOk) return status;
    k += piece;
  }
  return kPatchMasterOk;
}

int PatchMasterReader::ReadData(int channel, int first, int count, double* out) {
  if (const int status = CheckAd(Need::kSweep, channel)) return status;
  const PatchMasterTraceRecord* trace = DataTrace(channel);
  if (trace == nullptr) return kPatchMasterDeleted;
  return ReadTrace(*trace, first, count, out);
}

int PatchMasterReader::ReadLeak(int channel, int first, int count, double* out) {
  if (const int status = CheckAd(Need::kSweep, channel)) return status;
  const PatchMasterTraceRecord* trace = LeakTrace(channel);
  if (trace == nullptr) return kPatchMasterDeleted;
  if ((trace->dataKind & kPatchMasterLeakTrace) == 0) return kPatchMasterCorrupt;
  return ReadTrace(*trace, first, count, out);
}

int PatchMasterReader::ReadRawData(int channel, int first, int count, double* out) {
  if (const int status = CheckAd(Need::kSweep, channel)) return status;
  const PatchMasterTraceRecord* trace = DataTrace(channel);
  if (trace == nullptr) return kPatchMasterDeleted;
  if (first < 0 || count < 1 || static_cast<std::int64_t>(first) + count > trace->pointCount)
    return kPatchMasterBadSection;
  if (const int status = ReadData(channel, first, count, out)) return status;
  if (LeakTrace(channel) == nullptr) return kPatchMasterOk;
  // Raw data are the recorded data before the leak was subtracted.
  std::vector<double> leak;
  try {
    leak.resize(static_cast<std::size_t>(count));
  } catch (const std::bad_alloc&) {
    return kPatchMasterNoMemory;
  }
  const int status = ReadLeak(channel, first, count, leak.data());
  if (status == kPatchMasterOk) {
    for (int i = 0; i < count; ++i) out[i] += leak[static_cast<std::size_t>(i)];
  }
  return status;
}

int PatchMasterReader::ReadStimulus(int channel, std::int64_t first, int count, double* out) const {
  if (const int status = CheckDa(Need::kSweep, channel)) return status;
  if (first < 0) return kPatchMasterBadSection;
  if (count < 1) return kPatchMasterOk;
  const PatchMasterChannelRecord& record = DaRecord(channel);
  if ((record.stimulusFlags & kPatchMasterFromTemplate) != 0) {
    std::fill(out, out + count, 0.0);
    return kPatchMasterOk;
  }
  const PatchMasterStimulationRecord& stimulation = Stimulation();
  // The segments' lengths are counted in the interval.
  if (!IsUsableInterval(stimulation.sampleInterval)) return kPatchMasterCorrupt;
  const PatchMasterSweepStimulus shape(parameters_, stimulation, record, sweep_->stimulusSweep);
  // The recorded data begin at the data start: that far into its segment and, when the time
  // runs past the segment's end, on into the segments after it (a time before the segment's
  // start counts from its start). Where the data begin is the same whatever sample is asked for.
  std::int32_t begin = 1;
  std::int64_t beginOffset = 0;
  if (stimulation.dataStartSegment > 0) {
    begin = stimulation.dataStartSegment;
    beginOffset =
        std::max(0, TruncateToInt32(stimulation.dataStartTime / stimulation.sampleInterval + 0.5));
  }
  const auto advance = [&](std::int32_t& s, std::int64_t& offset, std::int64_t skip) {
    while (skip > 0 && s <= shape.Segments()) {
      const std::int64_t length = shape.Length(s);
      if (offset + skip < length) {
        offset += skip;
        return;
      }
      skip -= std::max<std::int64_t>(0, length - offset);
      ++s;
      offset = 0;
    }
  };
  std::int32_t dataSegment = begin;
  std::int64_t dataOffset = 0;
  advance(dataSegment, dataOffset, beginOffset);
  std::int32_t s = dataSegment;
  std::int64_t offset = dataOffset;
  advance(s, offset, first);
  std::int64_t written = 0;
  while (s <= shape.Segments() && written < count) {
    const std::int64_t take =
        std::clamp<std::int64_t>(shape.Length(s) - offset, 0, count - written);
    shape.Write(s, offset, take, out + written);
    written += take;
    ++s;
    offset = 0;
  }
  // Past its last segment the stimulus stays at the last sample that it played from the data
  // start, so that every sample after it has one value whichever block it is read in.
  if (written < count) std::fill(out + written, out + count, shape.End(dataSegment, dataOffset));
  return kPatchMasterOk;
}

int PatchMasterReader::ReadWholeStimulus(int channel, double* out) const {
  if (const int status = CheckDa(Need::kSweep, channel)) return status;
  const PatchMasterSweepStimulus shape(parameters_, Stimulation(), DaRecord(channel),
                                       sweep_->stimulusSweep);
  std::int64_t written = 0;
  for (std::int32_t s = 1; s <= shape.Segments(); ++s) {
    // The caller's buffer holds the stimulus length, which stops at the largest int.
    const std::int64_t take =
        std::min<std::int64_t>(shape.Length(s), std::numeric_limits<int>::max() - written);
    shape.Write(s, 0, take, out + written);
    written += take;
  }
  return kPatchMasterOk;
}
