// The process-wide table of file slots, the positioned transfers under each file's lock, and
// the helpers that the rest of the library shares for reaching a file and its channels.
#include <algorithm>
#include <cstring>
#include <new>

#include "Common/NarrowFile.h"
#include "Son/Filing/SonSlot.h"

namespace {

// Allocated at the first open or creation and kept for the life of the process.
SONFileSlot* slotTable = nullptr;

// Receives the first 512 bytes of a block whenever a chain is followed by block heads alone.
std::array<std::uint8_t, kSonFileHeaderSize> scratchBlock{};

constexpr std::int32_t kLastReadOffset = 0x7FFF7FFF;
// A transfer count has 16 bits, so a write that starts at this offset ends by 0x7FFEFFFF + 0xFFFF
// = 0x7FFFFFFE, still within a signed 32-bit offset.
constexpr std::int32_t kLastWriteOffset = 0x7FFEFFFF;
// Bytes read ahead at a time in a file opened for reading: eight blocks of 8 KiB.
constexpr std::uint32_t kReadAheadBytes = 65536;

// A positioned read of a file that nothing writes, served from the bytes read ahead when it
// lies in them. False when the system call fails; *done receives what the read could give.
bool ReadAhead(SONFileSlot& slot, void* buffer, std::uint16_t count, std::int32_t offset,
               std::uint32_t* done) {
  // Worked out in 64 bits because an offset near the read limit plus a count can pass 2^31.
  const std::int64_t end = std::int64_t{offset} + count;
  // The request must lie wholly inside the window. With 65536 bytes held from 0, a read of 512 at
  // 65024 is served from memory, while one at 65280 would end at 65792 and so refills the window
  // from 65280.
  if (offset < slot.readAheadStart || end > slot.readAheadStart + slot.readAheadLength) {
    if (slot.readAhead.empty()) {
      try {
        slot.readAhead.resize(kReadAheadBytes);
      } catch (const std::bad_alloc&) {
        // Having no memory for the window is not an error: the read goes straight to the file, and
        // the next miss tries the allocation again.
        return NarrowFileReadAt(slot.file, offset, buffer, count, done);
      }
    }
    // The window is emptied before its bytes are overwritten, so that a failed read cannot leave
    // old bounds over new or partial contents.
    slot.readAheadLength = 0;
    std::uint32_t got = 0;
    if (!NarrowFileReadAt(slot.file, offset, slot.readAhead.data(), kReadAheadBytes, &got)) {
      return false;
    }
    slot.readAheadStart = offset;
    slot.readAheadLength = got;
  }
  // Zero after a refill. A count is at most 65535, less than the window, so one refill is enough
  // unless the file ends first; then fewer bytes than asked for are reported and SONReadAtSlot
  // turns that into an error.
  const std::int64_t from = offset - slot.readAheadStart;
  const std::int64_t left = slot.readAheadLength - from;
  *done = static_cast<std::uint32_t>(std::clamp<std::int64_t>(left, 0, count));
  std::memcpy(buffer, slot.readAhead.data() + from, *done);
  return true;
}

}  // namespace

SONFileSlot* SONSlotOf(SONHandle handle) {
  if (slotTable == nullptr || handle < 0 || handle >= kSonSlotCount) return nullptr;
  SONFileSlot& slot = slotTable[handle];
  return slot.inUse ? &slot : nullptr;
}

// The output pointers may be null and are left untouched on failure. They point into the slot and
// its channel vector, so they hold only until SONAllocateHeaders or SONResetSlot replaces the
// channels.
std::int16_t SONLookupChannelIn(SONHandle handle, SONChannel channel, SONFileSlot** slot,
                                SONChannelHeader** header) {
  SONFileSlot* found = SONSlotOf(handle);
  if (found == nullptr || !found->headersAllocated) return kSonNoFile;
  if (channel >= found->channels.size()) return kSonNoChannel;
  if (slot != nullptr) *slot = found;
  if (header != nullptr) *header = &found->channels[channel];
  return 0;
}

// Picks the lowest free slot but does not mark it: until the caller sets inUse, another call
// returns the same handle.
SONHandle SONTakeSlot() {
  if (slotTable == nullptr) {
    slotTable = new (std::nothrow) SONFileSlot[kSonSlotCount];
    if (slotTable == nullptr) return kSonOutOfHandles;
  }
  for (int i = 0; i < kSonSlotCount; ++i) {
    if (!slotTable[i].inUse) return static_cast<SONHandle>(i);
  }
  return kSonOutOfHandles;
}

// The slot of a handle taken but not yet in use, for the open and the creation.
SONFileSlot& SONSlotAt(SONHandle handle) { return slotTable[handle]; }

// Forgets the system file handle without closing it, so closing is up to the caller. The two lock
// members are left as they are. Each clear is followed by shrink_to_fit because clearing a vector
// alone keeps its capacity.
void SONResetSlot(SONFileSlot& slot) {
  slot.inUse = false;
  slot.headersAllocated = false;
  slot.headerChanged = false;
  slot.readOnly = false;
  slot.bufferingAllowed = false;
  slot.file = nullptr;
  slot.header = {};
  slot.channels.clear();
  slot.channels.shrink_to_fit();
  slot.workBlock.clear();
  slot.workBlock.shrink_to_fit();
  slot.states.clear();
  slot.states.shrink_to_fit();
  slot.heldOffset = kSonNoBlock;
  slot.heldChannel = kSonNoChannelHeld;
  slot.fileEnd = 0;
  slot.versionAtOpen = 0;
  slot.readAhead.clear();
  slot.readAhead.shrink_to_fit();
  slot.readAheadStart = 0;
  slot.readAheadLength = 0;
}

// Puts the channel back to holding no data, with saving on. The lookup table and write buffers
// stay allocated; a lookupCount of 0 is what makes the old table entries meaningless.
void SONResetChannelState(SONFileSlot& slot, SONChannel channel) {
  SONChannelState& state = slot.states[channel];
  state.lookupCount = 0;
  state.lookupLevel = 0;
  state.blocksSinceLookupEntry = 0;
  state.loadedOffset = kSonNoBlock;
  state.loadedStart = -1;
  state.loadedEnd = -1;
  state.lastTime = -1;
  state.earliestBuffered = -1;
  state.lastDiskBlock = kSonNoBlock;
  state.pendingNextLink = kSonNoBlock;
  state.diskBlocks = 0;
  state.saving = 1;
  state.saveSwitchTime = -1;
  state.saveSwitches.fill({});
  state.segmentResumeFrom = -1;
  state.segmentResumeBlock = kSonNoBlock;
}

// The slot's channel locks must exist before this call, since each state is reset under its own
// lock. On failure both vectors are emptied and headersAllocated is not set.
std::int16_t SONAllocateHeaders(SONFileSlot& slot, int channelCount) {
  try {
    slot.channels.assign(static_cast<std::size_t>(channelCount), SONChannelHeader{});
    // Cleared and resized rather than assigned, because a state owns unique_ptr members and cannot
    // be copied from a prototype.
    slot.states.clear();
    slot.states.resize(static_cast<std::size_t>(channelCount));
  } catch (const std::bad_alloc&) {
    slot.channels.clear();
    slot.states.clear();
    return kSonOutOfMemory;
  }
  slot.header = {};
  slot.headersAllocated = true;
  for (int channel = 0; channel < channelCount; ++channel) {
    LockHolder hold(slot.ChannelLock(static_cast<SONChannel>(channel)));
    SONResetChannelState(slot, static_cast<SONChannel>(channel));
  }
  return 0;
}

// Only a read-only file goes through the window, as a write would leave its bytes out of date. The
// file lock covers the window as well as the system call, since all channels of the file share
// both.
std::int16_t SONReadAtSlot(SONFileSlot& slot, void* buffer, std::uint16_t count,
                           std::int32_t offset) {
  if (offset < 0) return kSonPastStartOfFile;
  if (offset > kLastReadOffset) return kSonPastEndOfFile;
  LockHolder hold(*slot.fileLock);
  std::uint32_t done = 0;
  const bool read = slot.readOnly ? ReadAhead(slot, buffer, count, offset, &done)
                                  : NarrowFileReadAt(slot.file, offset, buffer, count, &done);
  // A short read is a cut file: the bytes past its end are not there to be examined.
  if (!read || done != count) return kSonBadRead;
  return 0;
}

// The seek and the write depend on one file position, so both happen under a single hold of the
// file lock. A write that stores fewer bytes than asked counts as failed.
std::int16_t SONWriteAtSlot(SONFileSlot& slot, const void* buffer, std::uint16_t count,
                            std::int32_t offset) {
  if (slot.readOnly) return kSonReadOnly;
  if (offset < 0) return kSonPastStartOfFile;
  if (offset > kLastWriteOffset) return kSonPastEndOfFile;
  LockHolder hold(*slot.fileLock);
  std::int64_t reached = -1;
  if (!NarrowFileSeek(slot.file, offset, &reached) || reached != offset) return kSonBadWrite;
  std::uint32_t done = 0;
  if (!NarrowFileWrite(slot.file, buffer, count, &done) || done != count) return kSonBadWrite;
  return 0;
}

std::int16_t SONReadAt(SONHandle handle, void* buffer, std::uint16_t count, std::int32_t offset) {
  SONFileSlot* slot = SONSlotOf(handle);
  return slot == nullptr ? kSonNoFile : SONReadAtSlot(*slot, buffer, count, offset);
}

std::int16_t SONWriteAt(SONHandle handle, const void* buffer, std::uint16_t count,
                        std::int32_t offset) {
  SONFileSlot* slot = SONSlotOf(handle);
  return slot == nullptr ? kSonNoFile : SONWriteAtSlot(*slot, buffer, count, offset);
}

std::int16_t SONTruncateFile(SONHandle handle, std::int32_t offset) {
  SONFileSlot* slot = SONSlotOf(handle);
  if (slot == nullptr) return kSonNoFile;
  if (slot->readOnly) return kSonReadOnly;
  LockHolder hold(*slot->fileLock);
  std::int64_t reached = -1;
  // The new end is taken from the current file position, which is why the seek comes first and the
  // lock is held across both calls.
  if (!NarrowFileSeek(slot->file, offset, &reached) || !NarrowFileSetEnd(slot->file)) {
    return kSonNoAccess;
  }
  return 0;
}

std::int16_t SONReadScratchBlock(SONHandle handle, std::int32_t offset) {
  SONFileSlot* slot = SONSlotOf(handle);
  if (slot == nullptr) return kSonNoFile;
  return SONReadAtSlot(*slot, scratchBlock.data(), kSonFileHeaderSize, offset);
}

// Leaves *block unchanged on any failure. With fileEnd at 10240 the last offset accepted is 10240
// - 512 = 9728.
std::int16_t SONReadBlockHead(SONFileSlot& slot, std::int32_t offset, SONBlockHeader* block) {
  // A chain that points into the headers, or past the last place a block fits, is damaged.
  if (offset < slot.header.firstBlockOffset || offset > slot.LastBlockPlace()) {
    return kSonCorruptFile;
  }
  const std::int16_t status = SONReadAtSlot(slot, scratchBlock.data(), kSonFileHeaderSize, offset);
  if (status != 0) return status;
  *block = ParseSONBlockHeader(scratchBlock);
  return 0;
}

// The link and a failure status share the return value; kSonNoBlock is also what the last block of
// a chain gives.
std::int32_t SONNextBlockOf(SONHandle handle, std::int32_t offset) {
  SONFileSlot* slot = SONSlotOf(handle);
  if (slot == nullptr) return kSonNoFile;
  SONBlockHeader block;
  const std::int16_t status = SONReadBlockHead(*slot, offset, &block);
  return status != 0 ? status : block.nextBlock;
}

std::int32_t SONPreviousBlockOf(SONHandle handle, std::int32_t offset) {
  SONFileSlot* slot = SONSlotOf(handle);
  if (slot == nullptr) return kSonNoFile;
  SONBlockHeader block;
  const std::int16_t status = SONReadBlockHead(*slot, offset, &block);
  return status != 0 ? status : block.previousBlock;
}

// Takes the larger of the two disk counts, since the header and the state may differ, and adds the
// buffers and one spare. Counts of 10 and 12 with 4 buffers give 12 + 4 + 1 = 17.
std::int32_t SONChainLimit(const SONFileSlot& slot, SONChannel channel) {
  const SONChannelState& state = slot.states[channel];
  const std::int32_t onDisk =
      std::max<std::int32_t>(slot.channels[channel].blockCount, state.diskBlocks);
  return onDisk + (state.HasWriteBuffers() ? state.buffersAllocated : 0) + 1;
}

// The item bytes are computed in 64 bits so that a damaged item count cannot wrap and pass.
// previousBlock has only an upper bound because the first block of a chain carries -1 there.
bool SONIsValidBlock(const SONFileSlot& slot, SONChannel channel, const SONBlockHeader& block) {
  const SONChannelHeader& header = slot.channels[channel];
  const std::int64_t itemSize = SONItemSizeOf(header, slot.header.alignFlags);
  const std::int64_t itemBytes = kSonBlockHeaderSize + block.itemCount * itemSize;
  return block.blockChannel == SONBlockChannelByte(channel) &&
         block.previousBlock <= slot.LastBlockPlace() && block.startTime >= 0 &&
         block.endTime >= block.startTime && itemBytes <= header.blockSize;
}

// References start at 1, so reference 3 is descriptor 2. A disk offset lies above the buffer
// numbers and gives null.
SONWriteBuffer* SONBufferOf(SONFileSlot& slot, SONChannel channel, std::int32_t reference) {
  SONChannelState& state = slot.states[channel];
  if (!state.HasWriteBuffers() || reference < 1 || reference > state.buffersAllocated) {
    return nullptr;
  }
  return &(*state.buffers)[reference - 1];
}

// Walks the ring in time order: with 4 buffers and the oldest at index 2 it visits 2, 3, 0, 1,
// which are references 3, 4, 1, 2. Used buffers lie together from the oldest on, so the first
// empty one ends the search.
std::int32_t SONSearchWriteBuffers(SONFileSlot& slot, SONChannel channel, std::int32_t t1,
                                   std::int32_t t2) {
  SONChannelState& state = slot.states[channel];
  if (!state.HasWriteBuffers()) return 0;
  for (int n = 0; n < state.buffersAllocated; ++n) {
    const int index = (state.oldestBuffer + n) % state.buffersAllocated;
    const SONBlockHeader block = ParseSONBlockHeader((*state.buffers)[index].block);
    if (block.itemCount == 0) break;
    if (block.startTime <= t2 && block.endTime >= t1) return index + 1;
  }
  return 0;
}

void SONResetAllSlots() {
  if (slotTable == nullptr) return;
  for (int i = 0; i < kSonSlotCount; ++i) SONResetSlot(slotTable[i]);
}

// Does nothing while any slot is in use. Clearing the pointer lets the next SONTakeSlot allocate a
// new table.
void SONFreeSlotTable() {
  if (slotTable == nullptr) return;
  for (int i = 0; i < kSonSlotCount; ++i) {
    if (slotTable[i].inUse) return;
  }
  delete[] slotTable;
  slotTable = nullptr;
}

int SONOpenFileCount() {
  if (slotTable == nullptr) return 0;
  return static_cast<int>(std::count_if(slotTable, slotTable + kSonSlotCount,
                                        [](const SONFileSlot& slot) { return slot.inUse; }));
}

std::int16_t SONCheckHandle(SONHandle handle) { return SONSlotOf(handle) != nullptr ? 0 : -1; }
std::int16_t SONHandleStatus(SONHandle handle) { return SONCheckHandle(handle); }

bool SONCanWrite(SONHandle handle) {
  const SONFileSlot* slot = SONSlotOf(handle);
  return slot != nullptr && !slot->readOnly;
}

FileHandle SONGetSystemHandle(SONHandle handle) {
  const SONFileSlot* slot = SONSlotOf(handle);
  return slot != nullptr ? slot->file : nullptr;
}
