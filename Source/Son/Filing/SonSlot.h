// Inside the filing library: the table of file slots and what each open file keeps in memory.
// The reading and the writing side share these records; callers outside the library see only
// handles (SonFiling.h).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "Common/Lock.h"
#include "Son/Filing/SonFiling.h"

inline constexpr int kSonSlotCount = 256;
inline constexpr std::int32_t kSonNoBlock = -1;
inline constexpr std::uint16_t kSonNoChannelHeld = 65535;
inline constexpr int kSonSaveSwitchCount = 8;
// Buffer references 1 to 64 name write buffers; anything from here on is a disk offset.
inline constexpr std::int32_t kSonFirstDiskReference = kSonWriteBufferCount + 1;

// One entry of a channel's block lookup table.
struct SONLookupEntry {
  std::int32_t offset = 0;
  std::int32_t startTime = 0;
  std::int32_t endTime = 0;
};

// One write buffer of a channel, a block kept in memory until it is written.
struct SONWriteBuffer {
  std::int32_t diskOffset = kSonNoBlock;
  std::int32_t firstToSave = 0;
  std::int32_t itemsToSave = 0;
  std::int32_t changed = 0;
  std::int32_t onDisk = 0;
  // The neighbours of the block as they stand on disk (the links of the block in memory name
  // the other buffers): the block before it once it is written, and the block written after it.
  std::int32_t diskPrevious = kSonNoBlock;
  std::int32_t diskNext = kSonNoBlock;
  // blockSize bytes: a block header and its items; empty while the buffer is not allocated.
  std::vector<std::uint8_t> block;
};

struct SONSaveSwitch {
  std::int32_t time = -1;
  std::int32_t save = 0;
};

// What the library knows of one channel beyond its header.
struct SONChannelState {
  std::int32_t lookupCount = 0;
  std::int32_t lookupLevel = 0;
  std::int32_t blocksSinceLookupEntry = 0;
  // kSonLookupCapacity entries sorted by start time; null when it could not be allocated.
  std::unique_ptr<std::array<SONLookupEntry, kSonLookupCapacity>> lookup;
  // The channel's block last brought into the working buffer.
  std::int32_t loadedOffset = kSonNoBlock;
  std::int32_t loadedStart = -1;
  std::int32_t loadedEnd = -1;
  // The last time known in memory, -1 when the channel holds no data.
  std::int32_t lastTime = -1;
  // The earliest time held in the write buffers, -1 when they hold nothing.
  std::int32_t earliestBuffered = -1;
  std::int32_t lastDiskBlock = kSonNoBlock;
  std::int32_t pendingNextLink = kSonNoBlock;
  std::int32_t diskBlocks = 0;
  std::int32_t saving = 1;
  std::int32_t buffersWanted = 0;
  std::int32_t buffersAllocated = 0;
  std::int32_t bufferBytes = 0;
  std::int32_t oldestBuffer = 0;
  // kSonWriteBufferCount descriptors, of which the first buffersAllocated hold a block.
  std::unique_ptr<std::array<SONWriteBuffer, kSonWriteBufferCount>> buffers;
  // On a file opened read-only, where the last segment scan stopped: the first block of the next
  // segment and the time from which a scan resumes there, so that a channel of many segments is
  // scanned along its chain once rather than searched afresh for each segment. -1: nowhere.
  std::int32_t segmentResumeFrom = -1;
  std::int32_t segmentResumeBlock = kSonNoBlock;
  // Whether the deleted chain has been walked and found sound before its blocks are reused.
  bool deletedChainChecked = false;
  std::int32_t saveSwitchTime = -1;
  std::array<SONSaveSwitch, kSonSaveSwitchCount> saveSwitches{};

  bool HasWriteBuffers() const { return buffers != nullptr && buffersAllocated > 0; }
};

struct SONFileSlot {
  bool inUse = false;
  bool headersAllocated = false;
  bool headerChanged = false;
  bool readOnly = false;
  bool bufferingAllowed = false;
  FileHandle file = nullptr;
  SONFileHeader header;
  std::vector<SONChannelHeader> channels;
  // The one place where a block is examined, shared by the file's channels.
  std::vector<std::uint8_t> workBlock;
  std::vector<SONChannelState> states;
  std::int32_t heldOffset = kSonNoBlock;
  std::uint16_t heldChannel = kSonNoChannelHeld;
  // The file's size at open; where the next new block goes when writing.
  std::int32_t fileEnd = 0;
  std::int32_t versionAtOpen = 0;
  // A file opened for reading is read ahead of each positioned read that misses these bytes, so
  // that blocks lying one after another on disk cost a system call for many of them.
  std::vector<std::uint8_t> readAhead;
  std::int64_t readAheadStart = 0;
  std::uint32_t readAheadLength = 0;
  std::unique_ptr<SystemLock> fileLock;
  std::unique_ptr<std::array<SystemLock, kSonMaxChannels>> channelLocks;

  SystemLock& ChannelLock(SONChannel channel) { return (*channelLocks)[channel]; }
  // The largest offset at which a whole 512-byte block head still lies inside the file.
  std::int32_t LastBlockPlace() const { return fileEnd - kSonFileHeaderSize; }
};

// The slot of an open file, or null for a handle out of range or a free slot.
SONFileSlot* SONSlotOf(SONHandle handle);
// The common channel check: -1 for a bad handle, -9 for a channel beyond the file's channels.
std::int16_t SONLookupChannelIn(SONHandle handle, SONChannel channel, SONFileSlot** slot,
                                SONChannelHeader** header);
// Takes a free slot of the table (allocating the table the first time); -16 when none.
SONHandle SONTakeSlot();
// The slot of a handle that SONTakeSlot gave, whether or not it is in use yet.
SONFileSlot& SONSlotAt(SONHandle handle);
// Clears a slot's flags and buffers and forgets the block it holds.
void SONResetSlot(SONFileSlot& slot);
// Makes the headers of a file of channelCount channels, each channel state reset.
std::int16_t SONAllocateHeaders(SONFileSlot& slot, int channelCount);
void SONResetChannelState(SONFileSlot& slot, SONChannel channel);
// Positioned transfers under the slot's file lock.
std::int16_t SONReadAtSlot(SONFileSlot& slot, void* buffer, std::uint16_t count,
                           std::int32_t offset);
std::int16_t SONWriteAtSlot(SONFileSlot& slot, const void* buffer, std::uint16_t count,
                            std::int32_t offset);
// Reads the head of the block at a disk offset through the shared scratch block.
std::int16_t SONReadBlockHead(SONFileSlot& slot, std::int32_t offset, SONBlockHeader* block);
// The most blocks a walk along one channel's chain can meet before it must be looping.
std::int32_t SONChainLimit(const SONFileSlot& slot, SONChannel channel);
// Whether a block of the channel read from disk holds what its header says.
bool SONIsValidBlock(const SONFileSlot& slot, SONChannel channel, const SONBlockHeader& block);
// Lays out the file header and the channel table and writes them at 0 and 512.
std::int16_t SONWriteHeadersOf(SONFileSlot& slot);
// The newest last time of each channel, read from its last block, and the file's largest.
std::int32_t SONRecomputeLastTimesOf(SONFileSlot& slot);
// The write buffer that a reference names, or null.
SONWriteBuffer* SONBufferOf(SONFileSlot& slot, SONChannel channel, std::int32_t reference);
// Writes every channel's write buffers that hold items to save; the first error, or 0.
std::int32_t SONWriteAllBuffersOf(SONHandle handle);
// The first write buffer, from the oldest, whose block overlaps [t1, t2], as a reference; 0 none.
std::int32_t SONSearchWriteBuffers(SONFileSlot& slot, SONChannel channel, std::int32_t t1,
                                   std::int32_t t2);
