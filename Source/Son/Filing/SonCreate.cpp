// Creating SON files and their channels, block sizes and write buffering, and the data writers
// of each kind, with the overwriting of waveform samples already written.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "Common/NarrowFile.h"
#include "Son/Filing/SonWriting.h"

namespace {

// The largest block whose size, a multiple of 512, a channel header can hold.
constexpr int kLargestBlock = 65024;
// This is 127 times 512. A larger request, rounded up to 512 as below, would come to 65536 and not
// fit the header's 16-bit size.
constexpr int kLargestExtraData = 65024;

// Gives a channel the state of one never used: no blocks, no deleted blocks, and placeholder
// texts. The assignment comes first, since it would wipe anything set before it.
void SetChannelDefaults(SONChannelHeader& channel) {
  channel = {};
  channel.deletedChainHead = kSonNoBlock;
  channel.firstBlock = kSonNoBlock;
  channel.lastBlock = kSonNoBlock;
  channel.idealRate = 100.0f;
  channel.channelScale = 1.0f;
  channel.channelOffset = 0.0f;
  StoreSONText(channel.channelUnits, " Volt");
  StoreSONText(channel.channelComment, "No comment");
  StoreSONText(channel.channelTitle, "untitled");
}

// Sets the block size of a channel that holds no data yet.
void SetBlockSizeOf(SONFileSlot& slot, SONChannel channel, int bytes) {
  SONChannelHeader& header = slot.channels[channel];
  // A negative size leaves the channel as it is, while 0 is accepted and gives a block size of 0
  // with no items.
  if (bytes < 0) return;
  // Blocks already written keep the size they were written with.
  if (header.blockCount > 0 || SONUsedBuffers(slot.states[channel]) > 0) return;
  // Rounded in 64 bits: a size near the largest int would pass it.
  const int size =
      static_cast<int>(std::min<std::int64_t>((std::int64_t{bytes} + 511) & ~511, kLargestBlock));
  // A request for 1000 bytes has become 1024 and one for 70000 has been cut to 65024. The items
  // are what fits after the block header, so the kind and extra bytes that the item size is worked
  // out from must be set before this runs.
  const int itemSize = SONItemSizeOf(header, slot.header.alignFlags);
  int items = size == 0 ? 0 : std::max(0, (size - kSonBlockHeaderSize) / itemSize);
  // Rounded down to an even number, 101 to 100 for instance, so that a full block holds whole
  // pairs of events.
  if (header.kind == kSonEventBoth) items &= ~1;
  // The deleted blocks have the old size and are too small for the new one, so they are forgotten
  // instead of being reused. A smaller size still fits them and keeps the chain.
  if (header.deletedBlockCount > 0 && size > header.blockSize) {
    header.deletedBlockCount = 0;
    header.deletedChainHead = kSonNoBlock;
  }
  // Both values fit 16 bits, since size is at most 65024.
  header.blockSize = static_cast<std::uint16_t>(size);
  header.itemsPerBlock = static_cast<std::uint16_t>(items);
  slot.headerChanged = true;
}

// The checks and settings that every channel creation shares, up to the kind's own fields.
struct NewChannel {
  // Both pointers lead into the open file's slot. They are set by BeginChannel and own nothing.
  SONFileSlot* slot = nullptr;
  SONChannelHeader* header = nullptr;
};

// Changes nothing in the file, so a creation refused here leaves the channel as it was. Only a
// channel whose kind is kSonChanOff can be created; one in use is not replaced.
std::int16_t BeginChannel(SONHandle handle, SONChannel channel, NewChannel* out) {
  std::int16_t status = SONLookupChannelIn(handle, channel, &out->slot, &out->header);
  if (status != 0) return status;
  if (out->slot->readOnly) return kSonReadOnly;
  if (out->header->kind != kSonChanOff) return kSonChannelUsed;
  return 0;
}

// The last step of a creation. The caller must have set the fields of its kind first, extraBytes
// above all, because the item size and with it the items per block are worked out here.
std::int16_t FinishChannel(SONFileSlot& slot, SONChannel channel, int kind, int blockBytes,
                           const char* comment, const char* title, const char* units) {
  SONChannelHeader& header = slot.channels[channel];
  // Set ahead of SetBlockSizeOf, which reads the kind for the item size and for the even count of
  // kSonEventBoth.
  header.kind = static_cast<std::uint8_t>(kind);
  // A block count left from earlier use would make SetBlockSizeOf keep the old size.
  header.blockCount = 0;
  header.firstBlock = kSonNoBlock;
  header.lastBlock = kSonNoBlock;
  header.channelLastTime = 0;
  SetBlockSizeOf(slot, channel, blockBytes);
  StoreSONText(header.channelComment, comment);
  StoreSONText(header.channelTitle, title);
  // Null leaves the units as they are; the event channels are created that way.
  if (units != nullptr) StoreSONText(header.channelUnits, units);
  slot.headerChanged = true;
  SONChannelState& state = slot.states[channel];
  {
    // The lock covers the reset of the channel's state and buffers and is released before
    // SONPrepareChannel is called.
    LockHolder hold(slot.ChannelLock(channel));
    SONResetChannelState(slot, channel);
    SONEmptyBuffers(slot, channel);
    // One write buffer is the starting point, until SONSetBuffering works out another number.
    state.buffersWanted = 1;
  }
  const std::int16_t status = SONPrepareChannel(slot, channel);
  // Turns the channel off again, so that a creation that failed can be tried once more without
  // kSonChannelUsed.
  if (status != 0) header.kind = kSonChanOff;
  return status;
}

// The waveform fields shared by the sampled kinds.
void SetWaveform(const SONFileSlot& slot, SONChannelHeader& header, std::int16_t physical,
                 std::int32_t divide, float scale, float offset) {
  // Callers that attach data to their items set extraBytes and traceCount after this call, since
  // both are cleared here.
  header.extraBytes = 0;
  header.physicalChannel = physical;
  header.divide = divide;
  // The time between samples in seconds. With a clock tick of one microsecond and a divide of 100
  // it is 0.0001, which gives a rate of 10000; a clock of zero gives a rate of 0 instead of a
  // division by zero.
  const double tick = slot.header.tickUnits * slot.header.timeBase * divide;
  header.idealRate = tick > 0.0 ? static_cast<float>(1.0 / tick) : 0.0f;
  header.channelScale = scale;
  header.channelOffset = offset;
  header.traceCount = 0;
}

// Takes the divide in 64 bits, so that the product from AdcDivide arrives whole and is checked
// before it is narrowed.
std::int16_t CreateWave(SONHandle handle, SONChannel channel, int kind, std::int16_t physical,
                        std::int64_t divide, int blockBytes, const char* comment, const char* title,
                        float scale, float offset, const char* units) {
  NewChannel created;
  const std::int16_t status = BeginChannel(handle, channel, &created);
  if (status != 0) return status;
  // Checked before any field is set, so a refused divide leaves the header untouched.
  if (divide < 1 || divide > kSonMaxTime) return kSonBadParameter;
  SetWaveform(*created.slot, *created.header, physical, static_cast<std::int32_t>(divide), scale,
              offset);
  return FinishChannel(*created.slot, channel, kind, blockBytes, comment, title, units);
}

std::int16_t CreateWaveMarks(SONHandle handle, SONChannel channel, std::int16_t physical,
                             std::int64_t divide, int blockBytes, const char* comment,
                             const char* title, float rate, float scale, float offset,
                             const char* units, std::uint16_t points, std::int16_t preTrigger,
                             int traces) {
  // With these limits the attached samples take at most 1024 * 2 * 4 = 8192 bytes, well inside the
  // 16-bit extraBytes. This check comes before the lookup, so a bad shape is reported even for a
  // bad handle.
  if (points == 0 || points > 1024 || preTrigger > points || traces < 1 || traces > 4) {
    return kSonBadParameter;
  }
  NewChannel created;
  const std::int16_t status = BeginChannel(handle, channel, &created);
  if (status != 0) return status;
  if (divide < 1 || divide > kSonMaxTime) return kSonBadParameter;
  SONChannelHeader& header = *created.header;
  SetWaveform(*created.slot, header, physical, static_cast<std::int32_t>(divide), scale, offset);
  // Replaces the rate that SetWaveform worked out from the divide, which here describes the
  // samples inside an item and not how often items occur.
  header.idealRate = rate;
  // Two bytes for each point of each trace: 32 points on 4 traces need 256 bytes.
  header.extraBytes = static_cast<std::uint16_t>(points * 2 * traces);
  header.preTrigger = preTrigger;
  header.traceCount = static_cast<std::uint16_t>(traces);
  return FinishChannel(*created.slot, channel, kSonAdcMark, blockBytes, comment, title, units);
}

// The marker kinds with attached values or text.
std::int16_t CreateAttached(SONHandle handle, SONChannel channel, int kind, std::int16_t physical,
                            int blockBytes, const char* comment, const char* title, float rate,
                            std::int64_t extraBytes, const char* units) {
  NewChannel created;
  const std::int16_t status = BeginChannel(handle, channel, &created);
  if (status != 0) return status;
  // Leaves 8 bytes for the marker's time and codes, so that a whole item stays within 65535 bytes.
  // The largest attachment is 65527.
  if (extraBytes > 0xFFFF - 8) return kSonBadParameter;
  SONChannelHeader& header = *created.header;
  // These items carry their own times, so the divide is 1. The call also clears extraBytes, which
  // is why that is set below it.
  SetWaveform(*created.slot, header, physical, 1, 1.0f, 0.0f);
  header.idealRate = rate;
  header.extraBytes = static_cast<std::uint16_t>(extraBytes);
  return FinishChannel(*created.slot, channel, kind, blockBytes, comment, title, units);
}

// Room for count items of a writer's own layout; false when it cannot be had.
bool Room(std::vector<std::uint8_t>& bytes, std::int32_t count, int itemSize) {
  // A negative count gives an empty vector, so the callers' copying loops do nothing and the count
  // is dealt with by the writer they call next.
  try {
    bytes.assign(static_cast<std::size_t>(std::max(count, 0)) * itemSize, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// Turns a divide counted in conversion ticks into one counted in clock ticks: 50 clock ticks a
// conversion and a divide of 20 give 1000. The 64-bit product is left for the creation functions
// to check against kSonMaxTime.
std::int64_t AdcDivide(SONHandle handle, std::int16_t adcDivide) {
  return static_cast<std::int64_t>(SONGetAdcTickUnits(handle)) * adcDivide;
}

// Samples of a waveform channel that fall on samples already written replace them, block by
// block through the working buffer (and in any write buffer that holds the block). Samples in
// a gap between blocks, or off the times of a block, are passed over. *done receives how many
// of the samples lie at or before the channel's last time.
std::int32_t OverwriteSamples(SONHandle handle, SONFileSlot& slot, SONChannel channel,
                              const std::uint8_t* samples, std::int32_t count, int itemSize,
                              std::int32_t start, std::int32_t* done) {
  const SONChannelHeader& header = slot.channels[channel];
  const SONChannelState& state = slot.states[channel];
  const std::int64_t divide = header.divide;
  std::int64_t i = 0;
  // Sample i belongs to the time start + i * divide, worked out in 64 bits because it may pass the
  // largest 32-bit time. Samples after lastTime are left for the caller to append.
  while (i < count && start + i * divide <= state.lastTime) {
    const auto t = static_cast<std::int32_t>(start + i * divide);
    // The search runs up to lastTime, so the block returned either holds t or is the next one
    // after a gap.
    const std::int32_t reference = SONFindBlock(handle, channel, t, state.lastTime);
    if (reference < 0) return reference;
    if (reference == 0) {
      // No block follows, so the rest of the old time span is passed over. With start 1000, divide
      // 10 and lastTime 1055, i becomes 55 / 10 + 1 = 6, and sample 6 at 1060 is the first one to
      // append.
      i = (state.lastTime - start) / divide + 1;
      break;
    }
    std::int16_t status = SONLoadBlock(handle, channel, reference);
    if (status != 0) return status;
    const SONBlockHeader block =
        ParseSONBlockHeader(std::span(slot.workBlock).first(kSonBlockHeaderSize));
    if (block.startTime > t) {
      // Rounded up to the first sample at or after the block's start. For t 100, a block from 125
      // and divide 10 this is (25 + 9) / 10 = 3, which leads on to time 130.
      i += (block.startTime - t + divide - 1) / divide;
      continue;
    }
    if ((t - block.startTime) % divide != 0) {
      // The samples fall between those of the block, so none of them can replace one. For t 103, a
      // block of 100 to 190 and divide 10 this steps on by 87 / 10 + 1 = 9, to 193, just past the
      // block.
      i += (block.endTime - t) / divide + 1;
      continue;
    }
    const std::int64_t first = (t - block.startTime) / divide;
    // Stops at the end of the block or of the caller's samples. If the block starts at 100 with 10
    // items and t is 130, first is 3 and at most 7 samples are replaced in this round.
    const std::int64_t n = std::min<std::int64_t>(count - i, block.itemCount - first);
    if (n <= 0) {
      // Nothing in the block matches this sample; stepping over it keeps the loop moving.
      ++i;
      continue;
    }
    const std::size_t at = kSonBlockHeaderSize + static_cast<std::size_t>(first) * itemSize;
    const std::size_t bytes = static_cast<std::size_t>(n) * itemSize;
    const std::uint8_t* from = samples + static_cast<std::size_t>(i) * itemSize;
    // If a write buffer holds the block, the samples go there and the buffer is marked as changed.
    // Otherwise just the replaced bytes are written to the file, at their own place inside the
    // block.
    if (SONWriteBuffer* buffer = SONBufferHolding(slot, channel, reference)) {
      std::memcpy(buffer->block.data() + at, from, bytes);
      buffer->changed = 1;
    } else {
      status = SONWriteAtSlot(slot, from, static_cast<std::uint16_t>(bytes),
                              reference + static_cast<std::int32_t>(at));
      if (status != 0) return status;
    }
    // The work block still has the old samples, so the next SONLoadBlock must not take it as up to
    // date.
    slot.heldOffset = kSonNoBlock;
    i += n;
  }
  *done = static_cast<std::int32_t>(std::min<std::int64_t>(i, count));
  return 0;
}

// Splits the samples in two: those up to the channel's last time overwrite old ones, the others
// are appended. Returns the time that follows the last sample, for the next call to start from, or
// an error status.
std::int32_t WriteSamples(SONHandle handle, SONChannel channel, int kind, const void* samples,
                          std::int32_t count, std::int32_t start, int itemSize) {
  SONFileSlot* slot = nullptr;
  SONChannelHeader* header = nullptr;
  const std::int16_t status = SONLookupChannelIn(handle, channel, &slot, &header);
  if (status != 0) return status;
  if (header->kind != kind) return kSonNoChannel;
  // Nothing to write is no error, not even in a read-only file.
  if (count < 1) return start;
  if (slot->readOnly) return kSonReadOnly;
  const std::int64_t after = start + static_cast<std::int64_t>(count) * header->divide;
  // The last sample lies one divide before after, and it is that sample's time which must not pass
  // kSonMaxTime.
  if (start < 0 || after - header->divide > kSonMaxTime) return kSonBadParameter;
  const auto* bytes = static_cast<const std::uint8_t*>(samples);
  std::int32_t done = 0;
  {
    // The channel's lock is held for the overwriting and released before SONAppendItems is called.
    LockHolder hold(slot->ChannelLock(channel));
    if (slot->states[channel].lastTime >= start) {
      const std::int32_t overwritten =
          OverwriteSamples(handle, *slot, channel, bytes, count, itemSize, start, &done);
      if (overwritten < 0) return overwritten;
    }
  }
  if (done < count) {
    // The time of the first sample still to write. Ten samples from 1000 with divide 10 and a
    // lastTime of 1055 have 6 done, so 4 are appended from 1060 and the call returns 1100.
    const auto first =
        static_cast<std::int32_t>(start + static_cast<std::int64_t>(done) * header->divide);
    const std::int32_t appended =
        SONAppendItems(handle, channel, bytes + static_cast<std::size_t>(done) * itemSize,
                       count - done, itemSize, first);
    if (appended < 0) return appended;
  }
  // The time after the last sample may lie beyond kSonMaxTime although the sample itself does not,
  // so the result is capped.
  return after > kSonMaxTime ? kSonMaxTime : static_cast<std::int32_t>(after);
}

}  // namespace

// Returns the handle of the new file or an error status. Memory is obtained before the file is
// created, so running out of it leaves nothing on disk. A channelCount below kSonMinChannels is
// raised to it, while one above kSonMaxChannels is refused.
SONHandle SONNewFileWithChannels(const char* path, int channelCount, std::uint16_t extraBytes) {
  if (channelCount > kSonMaxChannels) return kSonNoChannel;
  if (extraBytes > kLargestExtraData) return kSonBadParameter;
  const SONHandle handle = SONTakeSlot();
  if (handle < 0) return handle;
  SONFileSlot& slot = SONSlotAt(handle);
  SONResetSlot(slot);
  try {
    slot.fileLock = std::make_unique<SystemLock>();
    slot.channelLocks = std::make_unique<std::array<SystemLock, kSonMaxChannels>>();
    slot.workBlock.assign(kSonFileHeaderSize, 0);
  } catch (const std::bad_alloc&) {
    SONResetSlot(slot);
    return kSonOutOfMemory;
  }
  const int count = std::max(channelCount, kSonMinChannels);
  if (SONAllocateHeaders(slot, count) != 0) {
    SONResetSlot(slot);
    return kSonOutOfMemory;
  }
  SONFileHeader& header = slot.header;
  header.formatVersion = kSonNewestVersion;
  header.formatMark = kSonFormatMark;
  header.creatorTag.fill('0');
  // A file needs a clock to be read back: one microsecond a tick and a conversion, until the
  // caller sets its own.
  header.tickUnits = 1;
  header.adcTickUnits = 1;
  header.linkState = 1;
  header.channelCount = static_cast<std::int16_t>(count);
  header.channelTableSize = static_cast<std::uint16_t>(SONChannelTableSize(count));
  // Rounded up to a multiple of 512: a request for 1000 bytes reserves 1024.
  header.extraDataSize = static_cast<std::uint16_t>((extraBytes + 511) & ~511);
  // The parts of the file follow one another: file header, channel table, extra data, then the
  // blocks.
  header.firstBlockOffset = kSonFileHeaderSize + header.channelTableSize + header.extraDataSize;
  header.workBufferSize = kSonFileHeaderSize;
  header.timeBase = kSonDefaultTimeBase;
  for (SONChannelHeader& channel : slot.channels) SetChannelDefaults(channel);
  // The file counts as ending where its first block will go, even before anything has been
  // written.
  slot.fileEnd = header.firstBlockOffset;
  slot.versionAtOpen = kSonNewestVersion;

  // A null path gives no file and ends in the same error as a failed creation.
  slot.file = path == nullptr ? nullptr : NarrowFileCreate(path);
  if (slot.file == nullptr) {
    slot.channelLocks.reset();
    slot.fileLock.reset();
    SONResetSlot(slot);
    return kSonNoFile;
  }
  // From here on the slot counts as open, so later failures go through SONClose, while the earlier
  // ones just reset the slot.
  slot.inUse = true;
  slot.bufferingAllowed = true;
  slot.headerChanged = true;
  std::int16_t status = SONWriteHeadersOf(slot);
  if (status == 0 && header.extraDataSize > 0) {
    // Reserves the extra data area, so that the first block lies beyond it.
    const std::uint8_t zero = 0;
    status = SONWriteAtSlot(slot, &zero, 1, header.firstBlockOffset - 1);
  }
  if (status != 0) {
    SONClose(handle);
    return status;
  }
  return handle;
}

// With linksNow at 0 the headers are written a second time with linkState 0, and SONFindBlock
// answers kSonNoAccess for as long as it stays so.
SONHandle SONNewFile(const char* path, std::uint16_t linksNow, std::uint16_t extraBytes) {
  const SONHandle handle = SONNewFileWithChannels(path, kSonMinChannels, extraBytes);
  if (handle < 0 || linksNow != 0) return handle;
  SONFileSlot& slot = *SONSlotOf(handle);
  slot.header.linkState = 0;
  const std::int16_t status = SONWriteHeadersOf(slot);
  if (status != 0) {
    SONClose(handle);
    return status;
  }
  return handle;
}

std::int16_t SONCreateAdcChannel(SONHandle handle, SONChannel channel, std::int16_t physical,
                                 std::int32_t divide, int blockBytes, const char* comment,
                                 const char* title, float scale, float offset, const char* units) {
  return CreateWave(handle, channel, kSonAdc, physical, divide, blockBytes, comment, title, scale,
                    offset, units);
}

std::int16_t SONCreateAdcChannelAdcUnits(SONHandle handle, SONChannel channel,
                                         std::int16_t physical, std::int16_t adcDivide,
                                         int blockBytes, const char* comment, const char* title,
                                         float rate, float scale, float offset, const char* units) {
  // With a bad handle this check is passed over, so that the creation below reports the handle and
  // not the divide.
  if (adcDivide < 1 && SONSlotOf(handle) != nullptr) return kSonBadParameter;
  const std::int16_t status =
      CreateWave(handle, channel, kSonAdc, physical, AdcDivide(handle, adcDivide), blockBytes,
                 comment, title, scale, offset, units);
  // A negative rate keeps the one worked out from the divide. The header is looked up only after
  // success, when the handle and channel are known to be good.
  if (status == 0 && rate >= 0.0f) SONChannelHeaderOf(handle, channel)->idealRate = rate;
  return status;
}

std::int16_t SONCreateRealWaveChannel(SONHandle handle, SONChannel channel, std::int16_t physical,
                                      std::int32_t divide, int blockBytes, const char* comment,
                                      const char* title, float scale, float offset,
                                      const char* units) {
  return CreateWave(handle, channel, kSonRealWave, physical, divide, blockBytes, comment, title,
                    scale, offset, units);
}

std::int16_t SONCreateAdcMarkChannel(SONHandle handle, SONChannel channel, std::int16_t physical,
                                     std::int32_t divide, int blockBytes, const char* comment,
                                     const char* title, float rate, float scale, float offset,
                                     const char* units, std::uint16_t points,
                                     std::int16_t preTrigger, int traces) {
  return CreateWaveMarks(handle, channel, physical, divide, blockBytes, comment, title, rate, scale,
                         offset, units, points, preTrigger, traces);
}

// Differs from the function above in the unit of its divide and in always creating a single trace.
std::int16_t SONCreateAdcMarkChannelAdcUnits(SONHandle handle, SONChannel channel,
                                             std::int16_t physical, std::int16_t adcDivide,
                                             int blockBytes, const char* comment, const char* title,
                                             float rate, float scale, float offset,
                                             const char* units, std::uint16_t points,
                                             std::int16_t preTrigger) {
  return CreateWaveMarks(handle, channel, physical, AdcDivide(handle, adcDivide), blockBytes,
                         comment, title, rate, scale, offset, units, points, preTrigger, 1);
}

std::int16_t SONCreateRealMarkChannel(SONHandle handle, SONChannel channel, std::int16_t physical,
                                      int blockBytes, const char* comment, const char* title,
                                      float rate, float low, float high, const char* units,
                                      std::uint16_t values) {
  // Four bytes a value, multiplied in 64 bits so that a large count is refused instead of
  // wrapping. The most that passes is 16381 values, or 65524 bytes.
  const std::int16_t status =
      CreateAttached(handle, channel, kSonRealMark, physical, blockBytes, comment, title, rate,
                     static_cast<std::int64_t>(values) * 4, units);
  if (status != 0) return status;
  SONChannelHeader* header = SONChannelHeaderOf(handle, channel);
  // This kind keeps its low and high limits in the scale and offset fields, in place of the 1 and
  // 0 that CreateAttached put there.
  header->channelScale = low;
  header->channelOffset = high;
  return 0;
}

std::int16_t SONCreateTextMarkChannel(SONHandle handle, SONChannel channel, std::int16_t physical,
                                      int blockBytes, const char* comment, const char* title,
                                      float rate, const char* units, std::uint16_t textBytes) {
  return CreateAttached(handle, channel, kSonTextMark, physical, blockBytes, comment, title, rate,
                        textBytes, units);
}

std::int16_t SONCreateEventChannel(SONHandle handle, SONChannel channel, std::int16_t physical,
                                   int blockBytes, const char* comment, const char* title,
                                   float rate, int kind) {
  NewChannel created;
  const std::int16_t status = BeginChannel(handle, channel, &created);
  if (status != 0) return status;
  // Accepts the run of kinds from kSonEventFall to kSonMarker, both included, and so relies on the
  // order of those constants.
  if (kind < kSonEventFall || kind > kSonMarker) return kSonBadParameter;
  SONChannelHeader& header = *created.header;
  header.extraBytes = 0;
  header.divide = 1;
  header.physicalChannel = physical;
  header.idealRate = rate;
  header.initialLevel = 0;
  header.currentLevel = 0;
  return FinishChannel(*created.slot, channel, kind, blockBytes, comment, title, nullptr);
}

// Takes effect only for a kSonEventBoth channel whose last time is still 0. Anything else is
// ignored without a report, as the function returns nothing.
void SONSetInitialLevel(SONHandle handle, SONChannel channel, int level) {
  SONFileSlot* slot = nullptr;
  SONChannelHeader* header = nullptr;
  if (SONLookupChannelIn(handle, channel, &slot, &header) != 0) return;
  if (header->kind != kSonEventBoth || header->channelLastTime > 0) return;
  header->initialLevel = static_cast<std::uint8_t>(level);
  // With no events recorded yet, the current level is the same as the initial one.
  header->currentLevel = static_cast<std::uint8_t>(level);
  slot->headerChanged = true;
}

void SONSetBlockSize(SONHandle handle, SONChannel channel, int bytes) {
  SONFileSlot* slot = nullptr;
  if (SONLookupChannelIn(handle, channel, &slot, nullptr) != 0 || slot->readOnly) return;
  LockHolder hold(slot->ChannelLock(channel));
  // Does nothing once the channel has blocks or used buffers. SONPrepareChannel is called in
  // either case, with the lock still held.
  SetBlockSizeOf(*slot, channel, bytes);
  SONPrepareChannel(*slot, channel);
}

// A channel above 0 gets the bytes for itself; 0 or less shares them out among all channels in
// use. This sets only the number of buffers wanted and allocates none.
std::int16_t SONSetBuffering(SONHandle handle, int channel, std::int32_t bytes) {
  SONFileSlot* slot = SONSlotOf(handle);
  if (slot == nullptr || !slot->headersAllocated) return kSonNoFile;
  if (!slot->bufferingAllowed) return 0;
  // Counts the whole blocks that fit the share, up to kSonWriteBufferCount. A request of at least
  // one byte gives one buffer even when the share is smaller than a block.
  auto wantedFor = [bytes](std::int64_t share, int blockSize) {
    std::int64_t wanted = blockSize == 0 ? 0 : share / blockSize;
    wanted = std::min<std::int64_t>(wanted, kSonWriteBufferCount);
    if (bytes >= 1) wanted = std::max<std::int64_t>(wanted, 1);
    return static_cast<std::int32_t>(wanted);
  };
  if (channel > 0) {
    if (channel >= static_cast<int>(slot->channels.size())) return kSonNoChannel;
    const SONChannelHeader& header = slot->channels[channel];
    SONChannelState& state = slot->states[channel];
    if (header.kind == kSonChanOff) {
      state.buffersWanted = 0;
    } else {
      // Half a block is added so that the division rounds to the nearest count. For 60000 bytes
      // and blocks of 32768 this is 76384 / 32768, which gives 2 where plain division would give
      // 1.
      state.buffersWanted =
          wantedFor(std::max<std::int64_t>(bytes, 0) + header.blockSize / 2, header.blockSize);
    }
    return 0;
  }
  // Sums the expected bytes a second of the channels in use, as item size times ideal rate.
  double total = 0.0;
  for (const SONChannelHeader& header : slot->channels) {
    if (header.kind != kSonChanOff) {
      total +=
          SONItemSizeOf(header, slot->header.alignFlags) * static_cast<double>(header.idealRate);
    }
  }
  for (std::size_t n = 0; n < slot->channels.size(); ++n) {
    const SONChannelHeader& header = slot->channels[n];
    if (header.kind == kSonChanOff) continue;
    const double weight =
        SONItemSizeOf(header, slot->header.alignFlags) * static_cast<double>(header.idealRate);
    // A channel's share follows its data rate: 2-byte items at 1000 a second and 4-byte items at
    // 500 weigh the same and get half each. If all rates are 0, the shares are 0 and wantedFor
    // still grants one buffer when bytes is positive.
    const double share = total > 0.0 ? std::max<std::int32_t>(bytes, 0) * (weight / total) : 0.0;
    slot->states[n].buffersWanted = wantedFor(static_cast<std::int64_t>(share), header.blockSize);
  }
  return 0;
}

std::int16_t SONWriteEventTimes(SONHandle handle, SONChannel channel, const std::int32_t* times,
                                std::int32_t count) {
  SONChannelHeader* header = nullptr;
  SONFileSlot* slot = nullptr;
  const std::int16_t status = SONLookupChannelIn(handle, channel, &slot, &header);
  if (status != 0) return status;
  if (header->kind == kSonChanOff) return kSonChannelUnused;
  // Times alone fit only channels whose items are times.
  if (SONItemSizeOf(*header, slot->header.alignFlags) != 4 || IsSonWaveformKind(header->kind)) {
    // The size alone would not do, since the samples of a kSonRealWave channel are four bytes wide
    // too.
    return kSonNoChannel;
  }
  std::vector<std::uint8_t> items;
  if (!Room(items, count, 4)) return kSonOutOfMemory;
  for (std::int32_t i = 0; i < count; ++i) {
    // Lowest byte first whatever the machine's own order: 0x01020304 is stored as 04 03 02 01. The
    // unsigned cast keeps the shift from spreading a sign bit.
    for (int b = 0; b < 4; ++b) {
      items[static_cast<std::size_t>(i) * 4 + b] =
          static_cast<std::uint8_t>(static_cast<std::uint32_t>(times[i]) >> (8 * b));
    }
  }
  return static_cast<std::int16_t>(SONAppendItems(handle, channel, items.data(), count, 4, 0));
}

std::int16_t SONWriteMarkers(SONHandle handle, SONChannel channel, const SONMarker* markers,
                             std::int32_t count) {
  SONChannelHeader* header = nullptr;
  const std::int16_t status = SONLookupChannel(handle, channel, &header);
  if (status != 0) return status;
  // Plain markers only. Kinds with attached data have longer items and go through
  // SONWriteMarkerItems.
  if (header->kind != kSonMarker) return kSonNoChannel;
  std::vector<std::uint8_t> items;
  if (!Room(items, count, 8)) return kSonOutOfMemory;
  for (std::int32_t i = 0; i < count; ++i) {
    // An item is eight bytes: the time, lowest byte first, then the four codes as they are.
    std::uint8_t* item = items.data() + static_cast<std::size_t>(i) * 8;
    for (int b = 0; b < 4; ++b) {
      item[b] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(markers[i].time) >> (8 * b));
    }
    std::memcpy(item + 4, markers[i].codes, 4);
  }
  return static_cast<std::int16_t>(SONAppendItems(handle, channel, items.data(), count, 8, 0));
}

// The items must already be in the layout of the file, count of them one after another at the
// channel's own item size, because nothing is converted here.
std::int16_t SONWriteMarkerItems(SONHandle handle, SONChannel channel, const void* items,
                                 std::int32_t count) {
  SONFileSlot* slot = nullptr;
  SONChannelHeader* header = nullptr;
  const std::int16_t status = SONLookupChannelIn(handle, channel, &slot, &header);
  if (status != 0) return status;
  if (header->kind < kSonEventFall || header->kind > kSonTextMark) return kSonNoChannel;
  return static_cast<std::int16_t>(
      SONAppendItems(handle, channel, static_cast<const std::uint8_t*>(items), count,
                     SONItemSizeOf(*header, slot->header.alignFlags), 0));
}

std::int32_t SONWriteAdcSamples(SONHandle handle, SONChannel channel, const std::int16_t* samples,
                                std::int32_t count, std::int32_t start) {
  // Samples go to the file as little-endian 16-bit values.
  std::vector<std::uint8_t> bytes;
  // The copy is made before the channel is checked. For a count of 0 or less it stays empty, and
  // WriteSamples returns start once the channel proves to be of the right kind.
  if (!Room(bytes, count, 2)) return kSonOutOfMemory;
  for (std::int32_t i = 0; i < count; ++i) {
    // The cast keeps the bits of a negative sample: -2 becomes 0xFFFE and is stored as FE FF.
    const auto value = static_cast<std::uint16_t>(samples[i]);
    bytes[2 * static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value);
    bytes[2 * static_cast<std::size_t>(i) + 1] = static_cast<std::uint8_t>(value >> 8);
  }
  return WriteSamples(handle, channel, kSonAdc, bytes.data(), count, start, 2);
}

std::int32_t SONWriteRealSamples(SONHandle handle, SONChannel channel, const float* values,
                                 std::int32_t count, std::int32_t start) {
  std::vector<std::uint8_t> bytes;
  if (!Room(bytes, count, 4)) return kSonOutOfMemory;
  for (std::int32_t i = 0; i < count; ++i) {
    // Takes the float's bit pattern without converting the value: 1.0 is 0x3F800000 and is stored
    // as 00 00 80 3F.
    const auto bits = std::bit_cast<std::uint32_t>(values[i]);
    for (int b = 0; b < 4; ++b) {
      bytes[4 * static_cast<std::size_t>(i) + b] = static_cast<std::uint8_t>(bits >> (8 * b));
    }
  }
  return WriteSamples(handle, channel, kSonRealWave, bytes.data(), count, start, 4);
}
