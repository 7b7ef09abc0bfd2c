// The segments of a waveform channel: runs of blocks in which each block starts one divide
// after the previous one ends. Where every block is on disk only block heads are read, so a long
// recording is scanned at the cost of one small read per block.
#include <new>
#include <vector>

#include "Son/Filing/SonSlot.h"

namespace {

// Samples read at a time where a segment is found by reading its samples.
constexpr std::int32_t kSegmentRun = 10000;

// A channel that has write buffers may hold its newest samples in memory, where no block head
// on disk leads: its segments are found by reading the samples as a read meets them, in runs
// that each stop at a gap. A read that fails after the segment has begun ends it there.
std::int32_t FindSegmentBySamples(SONHandle handle, SONChannel channel, std::int64_t from,
                                  std::int64_t divide, std::int32_t* time, std::int32_t* end) {
  std::vector<std::int16_t> run;
  try {
    run.resize(kSegmentRun);
  } catch (const std::bad_alloc&) {
    return kSonOutOfMemory;
  }
  std::int64_t t = from;
  std::int64_t expected = -1;
  for (;;) {
    std::int32_t first = -1;
    const std::int32_t n =
        SONReadAdcSamples(handle, channel, run.data(), kSegmentRun, static_cast<std::int32_t>(t),
                          kSonMaxTime, &first, nullptr);
    if (n < 0 && expected < 0) return n;
    if (n <= 0) break;
    if (expected < 0) {
      *time = first;
    } else if (first != expected) {
      break;
    }
    const std::int64_t last = first + (n - 1) * divide;
    *end = static_cast<std::int32_t>(last);
    expected = last + divide;
    if (n < kSegmentRun || expected > kSonMaxTime) break;
    t = expected;
  }
  return *time < 0 ? 0 : 1;
}

}  // namespace

std::int32_t SONFindSegment(SONHandle handle, SONChannel channel, std::int32_t* time,
                            std::int32_t* end) {
  SONFileSlot* slot = nullptr;
  SONChannelHeader* header = nullptr;
  const std::int16_t status = SONLookupChannelIn(handle, channel, &slot, &header);
  if (status != 0) return status;
  if (!IsSonWaveformKind(header->kind)) {
    *end = header->channelLastTime;
    return 0;
  }
  LockHolder hold(slot->ChannelLock(channel));
  const std::int64_t from = *time < 0 ? 0 : *time;
  *time = -1;
  *end = -1;
  SONChannelState& state = slot->states[channel];
  if (state.HasWriteBuffers()) {
    return FindSegmentBySamples(handle, channel, from, header->divide, time, end);
  }
  const bool resume =
      slot->readOnly && state.segmentResumeFrom >= 0 && state.segmentResumeFrom == from;
  std::int32_t offset =
      resume ? state.segmentResumeBlock
             : SONFindBlock(handle, channel, static_cast<std::int32_t>(from), kSonMaxTime);
  state.segmentResumeFrom = -1;
  if (offset <= 0) return offset;
  if (offset < kSonFirstDiskReference) return kSonBadRead;

  const std::int64_t divide = header->divide;
  std::int64_t expected = -1;
  std::int64_t previousEnd = -1;
  for (std::int32_t walked = 0;; ++walked) {
    if (walked > SONChainLimit(*slot, channel)) return kSonCorruptFile;
    SONBlockHeader block;
    const std::int16_t read = SONReadBlockHead(*slot, offset, &block);
    if (read != 0) return read;
    if (block.itemCount > 0) {
      if (!SONIsValidBlock(*slot, channel, block)) return kSonCorruptFile;
      const std::int64_t last = block.startTime + (block.itemCount - 1) * divide;
      // A last sample beyond the clock's range belongs to no block that the file can hold.
      if (last > kSonMaxTime) return kSonCorruptFile;
      if (expected < 0) {
        // The first sample at or after the time asked for.
        if (last < from) return 0;
        std::int64_t first = block.startTime;
        if (first < from) first += (from - first + divide - 1) / divide * divide;
        *time = static_cast<std::int32_t>(first);
      } else if (block.startTime != expected) {
        // This block starts the next segment; the next scan begins here when it asks for the
        // time after this segment's end, the block before it ended there and this one starts
        // later.
        if (slot->readOnly && previousEnd == *end && block.startTime > *end) {
          state.segmentResumeFrom = *end + 1;
          state.segmentResumeBlock = offset;
        }
        break;
      }
      *end = static_cast<std::int32_t>(last);
      previousEnd = block.endTime;
      expected = static_cast<std::int64_t>(block.endTime) + divide;
    }
    if (block.nextBlock < kSonFirstDiskReference || block.nextBlock > slot->LastBlockPlace() ||
        block.nextBlock > header->lastBlock) {
      break;
    }
    offset = block.nextBlock;
  }
  return *time < 0 ? 0 : 1;
}
