// Opening and closing SON files: the header checks, the upgrade of older layouts in memory,
// and the version a writable file is given back when it is closed.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <new>

#include "Common/NarrowFile.h"
#include "Son/Filing/SonSlot.h"

namespace {

// Versions 1 to 6 are read and brought up to the newest layout in memory.
struct SONUpgrades {
  int version = 0;
  bool Applies(int through) const { return version <= through; }
};

bool HeaderIsSON(const SONFileHeader& header) {
  return header.formatMark == kSonFormatMark && header.channelCount >= kSonMinChannels &&
         header.channelCount <= kSonMaxChannels &&
         header.channelTableSize == SONChannelTableSize(header.channelCount);
}

// The level of an EventBoth channel after the events of its last block.
std::int16_t LevelAfterLastBlock(SONFileSlot& slot, SONChannelHeader& channel) {
  if (channel.blockCount == 0) {
    channel.currentLevel = channel.initialLevel;
    return 0;
  }
  SONBlockHeader block;
  const std::int16_t status = SONReadBlockHead(slot, channel.lastBlock, &block);
  if (status != 0) return status;
  channel.currentLevel = static_cast<std::uint8_t>(((block.levelFlags & 1) ^ block.itemCount) & 1);
  return 0;
}

// The checks of each channel header and the state the library keeps beside it.
std::int16_t CheckChannels(SONFileSlot& slot) {
  for (std::size_t n = 0; n < slot.channels.size(); ++n) {
    SONChannelHeader& channel = slot.channels[n];
    if (channel.kind > kSonLastKind) return kSonCorruptFile;
    if (channel.kind == kSonChanOff) {
      channel.blockCount = 0;
      channel.firstBlock = kSonNoBlock;
      channel.lastBlock = kSonNoBlock;
      channel.channelLastTime = 0;
    }
    if (channel.lastBlock > slot.LastBlockPlace()) return kSonCorruptFile;
    // A block too small for its own head cannot hold anything the chain says it holds.
    if (channel.kind != kSonChanOff && channel.blockCount > 0 &&
        channel.blockSize < kSonBlockHeaderSize) {
      return kSonCorruptFile;
    }
    if (channel.kind == kSonEventBoth) {
      const std::int16_t status = LevelAfterLastBlock(slot, channel);
      if (status != 0) return status;
    }
    SONChannelState& state = slot.states[n];
    const bool hasData = channel.kind != kSonChanOff && channel.blockCount > 0;
    state.lastTime = hasData ? channel.channelLastTime : -1;
    state.lastDiskBlock = channel.lastBlock;
    state.diskBlocks = channel.blockCount;
    state.saving = 1;
    if (channel.blockSize > slot.header.workBufferSize && !slot.readOnly) {
      slot.headerChanged = true;
    }
  }
  return 0;
}

int CountChannelsOfKind(const SONFileSlot& slot, int kind) {
  return static_cast<int>(
      std::count_if(slot.channels.begin(), slot.channels.end(),
                    [kind](const SONChannelHeader& c) { return c.kind == kind; }));
}

// Brings the headers of an older file to the newest layout; each step covers the versions up to
// the one it names.
std::int16_t UpgradeHeaders(SONFileSlot& slot, SONUpgrades upgrades) {
  SONFileHeader& header = slot.header;
  // Older files counted waveform dividers in ADC conversions, in the 16-bit field at offset 138.
  // Each is kept here in 64 bits until it becomes the divide: its products need not fit 16 bits.
  std::array<std::int64_t, kSonMaxChannels> dividers{};
  for (std::size_t n = 0; n < slot.channels.size(); ++n) dividers[n] = slot.channels[n].traceCount;
  if (upgrades.Applies(1)) header.extraDataSize = 0;
  if (upgrades.Applies(2)) {
    // The oldest files kept one divider for all waveform channels, which sampled in turn.
    const int waveforms = CountChannelsOfKind(slot, kSonAdc);
    for (std::size_t n = 0; n < slot.channels.size(); ++n) {
      if (slot.channels[n].kind == kSonAdc) dividers[n] *= waveforms;
    }
  }
  if (upgrades.Applies(3)) {
    header.platformCode = 0;
    for (SONChannelHeader& channel : slot.channels) {
      channel.extraBytes = 0;
      channel.preTrigger = 0;
      channel.reserved20 = 0;
    }
  }
  if (upgrades.Applies(4)) {
    header.timeBase = kSonDefaultTimeBase;
    for (SONChannelHeader& channel : slot.channels) {
      if (channel.channelComment.length > 71) channel.channelComment.length = 71;
      channel.divide = 1;
    }
    const std::int32_t status = SONRecomputeLastTimesOf(slot);
    if (status < 0) return static_cast<std::int16_t>(status);
  }
  if (upgrades.Applies(5)) {
    header.timeBase = kSonDefaultTimeBase;
    if (SONCheckTimeDate(header.creationDate) < 0) header.creationDate = {};
    for (std::size_t n = 0; n < slot.channels.size(); ++n) {
      SONChannelHeader& channel = slot.channels[n];
      if (channel.kind == kSonAdc || channel.kind == kSonAdcMark) {
        const std::int64_t divide = std::int64_t{header.adcTickUnits} * dividers[n];
        if (divide > INT32_MAX) return kSonCorruptFile;
        channel.divide = static_cast<std::int32_t>(divide);
        channel.traceCount = channel.kind == kSonAdcMark ? 1 : 0;
      }
    }
  }
  if (upgrades.Applies(6)) header.alignFlags = 0;
  return 0;
}

// Times need a clock, sampled channels a divide and wave markers at least one trace of at least
// one point; without them no time or point of the channel can be placed (and a count of traces
// of no point would still be one of columns to write for each item). The 16-bit samples of
// waveforms and wave markers need a scale and an offset that are numbers, or none of their
// values is one.
std::int16_t CheckSampling(const SONFileSlot& slot) {
  // Every time in the file is a count of ticks of this length.
  const double base = slot.header.timeBase;
  if (slot.header.tickUnits == 0 || !std::isfinite(base) || base <= 0.0) return kSonCorruptFile;
  for (const SONChannelHeader& channel : slot.channels) {
    if (IsSonSampledKind(channel.kind) && channel.divide < 1) return kSonCorruptFile;
    if (channel.kind == kSonAdcMark &&
        (channel.traceCount == 0 || channel.extraBytes / (2 * channel.traceCount) == 0)) {
      return kSonCorruptFile;
    }
    const bool scaled = channel.kind == kSonAdc || channel.kind == kSonAdcMark;
    if (scaled && (!std::isfinite(channel.channelScale) || !std::isfinite(channel.channelOffset))) {
      return kSonCorruptFile;
    }
  }
  return 0;
}

std::int16_t AllocateBuffers(SONFileSlot& slot) {
  std::size_t largest = kSonFileHeaderSize;
  for (std::size_t n = 0; n < slot.channels.size(); ++n) {
    const SONChannelHeader& channel = slot.channels[n];
    largest = std::max<std::size_t>(largest, channel.blockSize);
    if (channel.kind == kSonChanOff) continue;
    SONChannelState& state = slot.states[n];
    // Every read of a channel goes through its lookup table, so a file whose table cannot be
    // made is out of memory here rather than corrupt at its first read. The write buffers'
    // descriptors serve only writing, which reports want of memory when it finds them missing.
    state.lookup.reset(new (std::nothrow) std::array<SONLookupEntry, kSonLookupCapacity>);
    if (state.lookup == nullptr) return kSonOutOfMemory;
    state.buffers.reset(new (std::nothrow) std::array<SONWriteBuffer, kSonWriteBufferCount>);
  }
  try {
    slot.workBlock.assign(largest, 0);
  } catch (const std::bad_alloc&) {
    return kSonOutOfMemory;
  }
  slot.header.workBufferSize = static_cast<std::uint16_t>(largest);
  return 0;
}

// The version a writable file is closed as: the oldest layout that holds what it has.
void ChooseCloseVersion(SONFileSlot& slot) {
  SONFileHeader& header = slot.header;
  const bool classicClock =
      std::fabs(header.timeBase - kSonDefaultTimeBase) <= 9.999999999999999e-27;
  int version = header.channelCount == kSonMinChannels && classicClock ? 3 : 6;
  for (const SONChannelHeader& channel : slot.channels) {
    if (channel.kind == kSonAdcMark) version = std::max(version, channel.traceCount > 1 ? 6 : 4);
    if (channel.kind == kSonRealMark || channel.kind == kSonTextMark)
      version = std::max(version, 5);
    if (channel.kind == kSonRealWave) version = std::max(version, 6);
  }
  for (const SONChannelHeader& channel : slot.channels) {
    const bool oldDivider =
        channel.kind == kSonAdc || (channel.kind == kSonAdcMark && channel.traceCount == 1);
    if (!oldDivider || version >= 6) continue;
    const std::int32_t unit = header.adcTickUnits;
    if (unit == 0 || channel.divide % unit != 0 || channel.divide / unit >= 65536) version = 6;
  }
  if ((header.alignFlags & kSonAlignItems) != 0) version = 7;
  if (version < 7) header.alignFlags = 0;
  if (version < 6) {
    for (SONChannelHeader& channel : slot.channels) {
      if (channel.kind != kSonAdc && channel.kind != kSonAdcMark) continue;
      channel.traceCount = static_cast<std::uint16_t>(channel.divide / header.adcTickUnits);
      channel.divide = 0;
    }
  }
  if (version != header.formatVersion) {
    header.formatVersion = static_cast<std::int16_t>(version);
    if (version != slot.versionAtOpen) slot.headerChanged = true;
  }
}

// Writes every block's next link by walking each channel back from its last block.
std::int16_t RebuildNextLinks(SONFileSlot& slot) {
  for (std::size_t n = 0; n < slot.channels.size(); ++n) {
    const SONChannelHeader& channel = slot.channels[n];
    if (channel.kind == kSonChanOff || channel.blockCount == 0) continue;
    std::int32_t later = kSonNoBlock;
    std::int32_t offset = channel.lastBlock;
    for (std::int32_t walked = 0; offset > 0; ++walked) {
      if (walked > SONChainLimit(slot, static_cast<SONChannel>(n))) return kSonCorruptFile;
      SONBlockHeader block;
      std::int16_t status = SONReadBlockHead(slot, offset, &block);
      if (status != 0) return status;
      std::uint8_t link[4];
      for (int i = 0; i < 4; ++i) link[i] = static_cast<std::uint8_t>(later >> (8 * i));
      status = SONWriteAtSlot(slot, link, sizeof link, offset + 4);
      if (status != 0) return status;
      later = offset;
      offset = block.previousBlock;
    }
  }
  return 0;
}

void KeepFirstError(std::int32_t& result, std::int32_t status) {
  if (result == 0 && status < 0) result = status;
}

}  // namespace

std::int32_t SONRecomputeLastTimesOf(SONFileSlot& slot) {
  std::int32_t largest = 0;
  for (SONChannelHeader& channel : slot.channels) {
    std::int32_t last = 0;
    if (channel.kind != kSonChanOff && channel.blockCount > 0) {
      SONBlockHeader block;
      const std::int16_t status = SONReadBlockHead(slot, channel.lastBlock, &block);
      if (status != 0) return status;
      last = block.endTime;
    }
    channel.channelLastTime = last;
    largest = std::max(largest, last);
  }
  slot.header.fileLastTime = largest;
  return 0;
}

std::int16_t SONWriteHeadersOf(SONFileSlot& slot) {
  std::vector<std::uint8_t> bytes;
  try {
    bytes.assign(kSonFileHeaderSize + static_cast<std::size_t>(slot.header.channelTableSize), 0);
  } catch (const std::bad_alloc&) {
    return kSonOutOfMemory;
  }
  PutSONFileHeader(slot.header, std::span(bytes).first(kSonFileHeaderSize));
  for (std::size_t n = 0; n < slot.channels.size(); ++n) {
    const std::size_t at = kSonFileHeaderSize + n * kSonChannelHeaderSize;
    if (at + kSonChannelHeaderSize > bytes.size()) break;
    PutSONChannelHeader(slot.channels[n], std::span(bytes).subspan(at, kSonChannelHeaderSize));
  }
  std::int16_t status = SONWriteAtSlot(slot, bytes.data(), kSonFileHeaderSize, 0);
  if (status != 0) return status;
  status = SONWriteAtSlot(slot, bytes.data() + kSonFileHeaderSize, slot.header.channelTableSize,
                          kSonFileHeaderSize);
  if (status != 0) return status;
  slot.versionAtOpen = slot.header.formatVersion;
  slot.headerChanged = false;
  return 0;
}

SONHandle SONOpenFile(const char* path, int mode) {
  bool readOnly = mode > kSonOpenReadWrite;
  FileHandle file = path == nullptr
                        ? nullptr
                        : NarrowFileOpen(path, readOnly ? kNarrowReadOnly : kNarrowReadWrite);
  if (file == nullptr) {
    if (mode >= kSonOpenReadWrite) return kSonReadOnly;
    file = path == nullptr ? nullptr : NarrowFileOpen(path, kNarrowReadOnly);
    if (file == nullptr) return kSonNoFile;
    readOnly = true;
  }
  return SONOpenHandle(file, readOnly);
}

SONHandle SONOpenHandle(FileHandle file, bool readOnly) {
  if (file == nullptr) return kSonNoFile;
  const SONHandle handle = SONTakeSlot();
  if (handle < 0) {
    NarrowFileClose(file);
    return handle;
  }
  SONFileSlot& slot = SONSlotAt(handle);
  SONResetSlot(slot);
  try {
    slot.fileLock = std::make_unique<SystemLock>();
    slot.channelLocks = std::make_unique<std::array<SystemLock, kSonMaxChannels>>();
  } catch (const std::bad_alloc&) {
    NarrowFileClose(file);
    return kSonOutOfMemory;
  }
  slot.file = file;
  const std::int64_t size = NarrowFileSize(file);
  slot.fileEnd = static_cast<std::int32_t>(std::clamp<std::int64_t>(size, 0, 0x7FFFFFFF));
  slot.readOnly = readOnly;
  slot.inUse = true;

  std::array<std::uint8_t, kSonFileHeaderSize> head{};
  std::int16_t status = SONReadAtSlot(slot, head.data(), kSonFileHeaderSize, 0);
  if (status != 0) {
    SONClose(handle);
    return status;
  }
  SONFileHeader header = ParseSONFileHeader(head);
  slot.versionAtOpen = header.formatVersion;
  const SONUpgrades upgrades{header.formatVersion};
  const bool wrongPlatform = header.platformCode != 0 && header.formatVersion > 3;
  if (wrongPlatform || header.formatVersion < 1 || header.formatVersion > kSonNewestVersion ||
      !HeaderIsSON(header)) {
    SONClose(handle);
    return kSonWrongFile;
  }
  header.formatVersion = kSonNewestVersion;

  status = SONAllocateHeaders(slot, header.channelCount);
  if (status == 0) {
    slot.header = header;
    std::vector<std::uint8_t> table;
    try {
      table.assign(header.channelTableSize, 0);
      status = SONReadAtSlot(slot, table.data(), header.channelTableSize, kSonFileHeaderSize);
    } catch (const std::bad_alloc&) {
      status = kSonOutOfMemory;
    }
    for (std::size_t n = 0; status == 0 && n < slot.channels.size(); ++n) {
      slot.channels[n] = ParseSONChannelHeader(
          std::span(table).subspan(n * kSonChannelHeaderSize, kSonChannelHeaderSize));
    }
  }
  if (status == 0) status = CheckChannels(slot);
  if (status == 0) status = UpgradeHeaders(slot, upgrades);
  if (status == 0) status = CheckSampling(slot);
  if (status == 0) status = AllocateBuffers(slot);
  if (status != 0) {
    // Nothing of a file that failed to open is written back or rebuilt.
    slot.readOnly = true;
    slot.header.linkState = 1;
    SONClose(handle);
    return status;
  }
  return handle;
}

std::int16_t SONClose(SONHandle handle) {
  SONFileSlot* found = SONSlotOf(handle);
  if (found == nullptr) return kSonNoFile;
  SONFileSlot& slot = *found;
  std::int32_t result = 0;
  if (slot.headersAllocated) {
    if (!slot.readOnly) KeepFirstError(result, SONWriteAllBuffersOf(handle));
    for (std::size_t n = 0; n < slot.channels.size(); ++n) {
      LockHolder hold(slot.ChannelLock(static_cast<SONChannel>(n)));
      SONChannelState& state = slot.states[n];
      if (state.HasWriteBuffers()) {
        slot.channels[n].lastBlock = state.lastDiskBlock;
        slot.channels[n].channelLastTime = state.lastTime < 0 ? 0 : state.lastTime;
        slot.headerChanged = true;
      }
      state.buffers.reset();
      state.buffersAllocated = 0;
      state.lookup.reset();
      state.lookupCount = 0;
    }
    if (!slot.readOnly) ChooseCloseVersion(slot);
    if (!slot.readOnly && slot.header.linkState == 0) {
      KeepFirstError(result, RebuildNextLinks(slot));
      slot.header.linkState = 1;
      KeepFirstError(result, SONRecomputeLastTimesOf(slot));
      slot.headerChanged = true;
    }
    KeepFirstError(result, SONRecomputeLastTimesOf(slot));
    if (slot.headerChanged && !slot.readOnly) KeepFirstError(result, SONWriteHeadersOf(slot));
  }
  slot.workBlock.clear();
  if (slot.file != nullptr) {
    if (!slot.readOnly) NarrowFileFlush(slot.file);
    NarrowFileClose(slot.file);
  }
  slot.inUse = false;
  slot.channelLocks.reset();
  slot.fileLock.reset();
  SONResetSlot(slot);
  return static_cast<std::int16_t>(result);
}
