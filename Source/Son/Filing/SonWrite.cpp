// Writing channel data: the write buffers of each channel, the placing of new blocks on disk
// (reusing the blocks of a deleted channel first), the links between blocks, and the appending
// of items that the data writers share.
#include <algorithm>
#include <cstring>
#include <new>

#include "Common/ByteView.h"
#include "Son/Filing/SonWriting.h"

namespace {

// A block's place must leave the whole block below 2^31, and the positioned writes refuse
// offsets beyond this one.
constexpr std::int64_t kLastBlockByte = 0x7FFFFFFF;
constexpr std::int32_t kLastWritePlace = 0x7FFEFFFF;
// FindPlace refuses a further block once the channel has this many.
constexpr std::uint16_t kMostBlocks = 0xFFFF;

// Stores the low byte first whatever the machine's byte order: 0x1200 becomes 00 12 00 00. The
// shift works on an unsigned value so that negative links such as -1 are stored bit for bit.
void PutInt32(std::uint8_t* at, std::int32_t value) {
  for (int i = 0; i < 4; ++i)
    at[i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * i));
}

// The header lives only as bytes at the front of the block. HeadOf returns a decoded copy, so a
// change to it has no effect until SetHead puts it back.
SONBlockHeader HeadOf(const SONWriteBuffer& buffer) { return ParseSONBlockHeader(buffer.block); }
void SetHead(SONWriteBuffer& buffer, const SONBlockHeader& head) {
  PutSONBlockHeader(head, std::span(buffer.block).first(kSonBlockHeaderSize));
}

// Drops whatever the buffer held, saved or not, and keeps its memory. An unallocated buffer has no
// bytes to take a header, hence the test at the end.
void FreshBuffer(SONWriteBuffer& buffer, SONChannel channel) {
  buffer.diskOffset = kSonNoBlock;
  buffer.firstToSave = 0;
  buffer.itemsToSave = 0;
  buffer.changed = 0;
  buffer.onDisk = 0;
  buffer.diskPrevious = kSonNoBlock;
  buffer.diskNext = kSonNoBlock;
  std::fill(buffer.block.begin(), buffer.block.end(), 0);
  SONBlockHeader head;
  head.blockChannel = SONBlockChannelByte(channel);
  if (!buffer.block.empty()) SetHead(buffer, head);
}

// Where a new block of the channel goes: the head of its deleted chain, else the file's end.
// Nothing changes until the block is written (CommitPlace).
struct Place {
  std::int32_t offset = kSonNoBlock;
  bool reused = false;
  // The link read from the reused block, which becomes the head of the deleted chain on commit.
  std::int32_t nextDeleted = kSonNoBlock;
};

// A chain of deleted blocks read from a file is reused only when every one of its blocks lies
// within the file, was this channel's, and is met once: a chain that loops or strays would hand
// out blocks that are in use.
std::int16_t CheckDeletedChain(SONFileSlot& slot, SONChannel channel) {
  SONChannelHeader& header = slot.channels[channel];
  SONChannelState& state = slot.states[channel];
  // The walk is done once for a channel state; after that FindPlace checks only the block it is
  // about to take.
  if (state.deletedChainChecked || header.deletedBlockCount == 0) return 0;
  std::vector<std::int32_t> seen;
  bool sound = header.blockSize >= kSonBlockHeaderSize;
  std::int32_t offset = header.deletedChainHead;
  // The count bounds the walk, so a looping chain still ends. A chain that ends before its count
  // is accepted.
  for (int n = 0; sound && n < header.deletedBlockCount && offset != kSonNoBlock; ++n) {
    sound = offset >= slot.header.firstBlockOffset &&
            static_cast<std::int64_t>(offset) + header.blockSize <= slot.fileEnd;
    if (!sound) break;
    std::uint8_t bytes[kSonBlockHeaderSize];
    const std::int16_t status = SONReadAtSlot(slot, bytes, sizeof bytes, offset);
    // A failed read says nothing about the chain, so deletedChainChecked stays false and the next
    // write walks it again.
    if (status != 0) return status;
    const SONBlockHeader block = ParseSONBlockHeader(bytes);
    sound = block.blockChannel == SONBlockChannelByte(channel);
    try {
      seen.push_back(offset);
    } catch (const std::bad_alloc&) {
      return kSonOutOfMemory;
    }
    offset = block.nextBlock;
  }
  // A block met twice is a loop.
  std::sort(seen.begin(), seen.end());
  // Sorting puts repeats side by side: a chain 4096, 8192, 4096 becomes 4096, 4096, 8192 and is
  // found out.
  if (std::adjacent_find(seen.begin(), seen.end()) != seen.end()) sound = false;
  // An unsound chain is abandoned whole, not cut at the bad link. Its blocks are no longer reused
  // and new blocks go to the end of the file.
  if (!sound) {
    header.deletedBlockCount = 0;
    header.deletedChainHead = kSonNoBlock;
    slot.headerChanged = true;
  }
  state.deletedChainChecked = true;
  return 0;
}

std::int16_t FindPlace(SONFileSlot& slot, SONChannel channel, Place* place) {
  const std::int16_t checked = CheckDeletedChain(slot, channel);
  if (checked != 0) return checked;
  const SONChannelHeader& header = slot.channels[channel];
  if (header.blockCount >= kMostBlocks) return kSonPastEndOfFile;
  const std::int32_t head = header.deletedChainHead;
  // Tested again although the chain was checked, because each commit moves the head to a link read
  // from disk.
  if (header.deletedBlockCount > 0 && head >= slot.header.firstBlockOffset &&
      static_cast<std::int64_t>(head) + header.blockSize <= slot.fileEnd) {
    std::uint8_t bytes[kSonBlockHeaderSize];
    const std::int16_t status = SONReadAtSlot(slot, bytes, sizeof bytes, head);
    if (status != 0) return status;
    // The link has to be fetched now: writing the new block over this one destroys it.
    std::int32_t next = ParseSONBlockHeader(bytes).nextBlock;
    // An end mark of -1 fails the lower bound too, so the end of the chain and a stray link both
    // come out as kSonNoBlock.
    if (next < slot.header.firstBlockOffset ||
        static_cast<std::int64_t>(next) + header.blockSize > slot.fileEnd) {
      next = kSonNoBlock;
    }
    *place = {head, true, next};
    return 0;
  }
  // Both limits matter: the start must be an offset that the positioned write accepts, and the
  // sum, taken in 64 bits, must not pass the last block byte.
  if (slot.fileEnd > kLastWritePlace ||
      static_cast<std::int64_t>(slot.fileEnd) + header.blockSize > kLastBlockByte) {
    return kSonPastEndOfFile;
  }
  *place = {slot.fileEnd, false, kSonNoBlock};
  return 0;
}

// Called once the block is on disk. A reused block leaves the chain, and if no link follows it the
// count drops to 0 whatever it claimed. Otherwise the file end moves on, for example from 10240 to
// 18432 for a block of 8192.
void CommitPlace(SONFileSlot& slot, SONChannel channel, const Place& place) {
  SONChannelHeader& header = slot.channels[channel];
  if (place.reused) {
    header.deletedChainHead = place.nextDeleted;
    header.deletedBlockCount = place.nextDeleted == kSonNoBlock
                                   ? 0
                                   : static_cast<std::uint16_t>(header.deletedBlockCount - 1);
  } else {
    slot.fileEnd += header.blockSize;
  }
}

// The block as it goes to disk: only the items to save, and its links as they stand on disk.
void DiskImage(const SONFileSlot& slot, SONChannel channel, const SONWriteBuffer& buffer,
               std::int32_t previous, std::vector<std::uint8_t>& image) {
  const SONChannelHeader& header = slot.channels[channel];
  const int itemSize = SONItemSizeOf(header, slot.header.alignFlags);
  // This copy may throw for lack of memory; SONWriteBufferBlock catches it before anything has
  // been written.
  image.assign(buffer.block.begin(), buffer.block.end());
  SONBlockHeader head = HeadOf(buffer);
  const int first = buffer.firstToSave;
  const int count = buffer.itemsToSave;
  // Only part of the block is to be saved. With 10 items, firstToSave 3 and itemsToSave 4, items 3
  // to 6 move to the front, the rest is zeroed, and the header takes the time of item 3 as start,
  // that of item 6 as end, and a count of 4.
  if (first > 0 || count < head.itemCount) {
    const std::int32_t start =
        SONItemTime(header, slot.header.alignFlags, buffer.block.data(), first);
    const std::int32_t end =
        SONItemTime(header, slot.header.alignFlags, buffer.block.data(), first + count - 1);
    std::memmove(image.data() + kSonBlockHeaderSize,
                 image.data() + kSonBlockHeaderSize + static_cast<std::size_t>(first) * itemSize,
                 static_cast<std::size_t>(count) * itemSize);
    std::fill(image.begin() + kSonBlockHeaderSize + static_cast<std::size_t>(count) * itemSize,
              image.end(), 0);
    // Each level event skipped in front changes the level the block starts from.
    if (header.kind == kSonEventBoth)
      head.levelFlags = static_cast<std::uint8_t>((head.levelFlags ^ first) & 1);
    head.startTime = start;
    head.endTime = end;
    head.itemCount = static_cast<std::uint16_t>(count);
  }
  // In memory these links may name other buffers by number, which would mean nothing in the file,
  // so disk offsets replace them here.
  head.previousBlock = previous;
  head.nextBlock = buffer.diskNext;
  PutSONBlockHeader(head, std::span(image).first(kSonBlockHeaderSize));
}

void UpdateLookup(SONHandle handle, SONFileSlot& slot, SONChannel channel, std::int32_t offset,
                  const std::vector<std::uint8_t>& image, bool firstWrite) {
  SONChannelState& state = slot.states[channel];
  // An empty table is left empty; this function only maintains one that already has entries.
  if (state.lookup == nullptr || state.lookupCount == 0) return;
  const SONBlockHeader head = ParseSONBlockHeader(std::span(image).first(kSonBlockHeaderSize));
  auto& table = *state.lookup;
  // A block written again may have gained items, so an entry for it takes the new times.
  for (int i = 0; i < state.lookupCount; ++i) {
    if (table[i].offset == offset) table[i] = {offset, head.startTime, head.endTime};
  }
  // A rewrite adds no block to the chain and so must not count towards the spacing of entries.
  if (!firstWrite) return;
  // One new block in 2^lookupLevel gets an entry: at level 3, every eighth.
  if (++state.blocksSinceLookupEntry >= (1 << state.lookupLevel)) {
    state.blocksSinceLookupEntry = 0;
    SONAddLookupEntry(handle, channel, offset, head);
  }
}

// Takes the next empty buffer of the ring, or writes and recycles the oldest, and starts a
// block in it at the time of its first item.
std::int16_t StartBlock(SONHandle handle, SONFileSlot& slot, SONChannel channel,
                        std::int32_t time) {
  SONChannelState& state = slot.states[channel];
  SONChannelHeader& header = slot.channels[channel];
  int used = SONUsedBuffers(state);
  // The ring is full. With 4 buffers and the oldest at 1, buffer 1 is written and cleared, the
  // oldest becomes 2, three remain used, and the new block goes to (2 + 3) % 4 = 1 again. If the
  // write fails, the buffer keeps its items and the call returns the error.
  if (used == state.buffersAllocated) {
    SONWriteBuffer& oldest = (*state.buffers)[state.oldestBuffer];
    const std::int16_t status = SONWriteBufferBlock(handle, slot, channel, oldest);
    if (status != 0) return status;
    // The block after it now follows whatever preceded it on disk.
    const std::int32_t before =
        oldest.onDisk != 0 ? oldest.diskOffset : HeadOf(oldest).previousBlock;
    // Clearing wipes the disk offset and links, so the predecessor for the next block had to be
    // read first. A block with nothing to save has no disk offset, and its own predecessor is
    // passed on instead.
    FreshBuffer(oldest, channel);
    state.oldestBuffer = (state.oldestBuffer + 1) % state.buffersAllocated;
    --used;
    if (used > 0) {
      // This block's back link still names the buffer just recycled, which is about to hold the
      // newest block.
      SONWriteBuffer& next = SONBufferFromOldest(state, 0);
      SONBlockHeader head = HeadOf(next);
      head.previousBlock = before;
      SetHead(next, head);
    }
  }
  SONWriteBuffer& buffer = SONBufferFromOldest(state, used);
  FreshBuffer(buffer, channel);
  SONBlockHeader head = HeadOf(buffer);
  // The item count is left for the caller to raise with the first item. Until then SONUsedBuffers
  // does not count this buffer.
  head.startTime = time;
  head.endTime = time;
  head.levelFlags =
      header.kind == kSonEventBoth ? static_cast<std::uint8_t>(header.currentLevel & 1) : 0;
  // The newest block and the new one are linked both ways by buffer reference, as neither need
  // have a place on disk yet.
  if (used > 0) {
    SONWriteBuffer& newest = SONBufferFromOldest(state, used - 1);
    SONBlockHeader previous = HeadOf(newest);
    previous.nextBlock = SONReferenceFromOldest(state, used);
    SetHead(newest, previous);
    head.previousBlock = SONReferenceFromOldest(state, used - 1);
  } else {
    // With no other block in memory, the one before it is the last on disk, or -1 for a channel
    // without any.
    head.previousBlock = state.lastDiskBlock;
  }
  SetHead(buffer, head);
  return 0;
}

std::int16_t AllocateWriteBuffers(SONFileSlot& slot, SONChannel channel, int count) {
  SONChannelState& state = slot.states[channel];
  const std::size_t size = slot.channels[channel].blockSize;
  // The descriptors are made at open or creation, which goes on without them.
  if (state.buffers == nullptr) return kSonOutOfMemory;
  try {
    for (int i = 0; i < count; ++i) (*state.buffers)[i].block.assign(size, 0);
  } catch (const std::bad_alloc&) {
    // All or nothing: after a failure every buffer is emptied, so no descriptor beyond
    // buffersAllocated holds a block.
    for (auto& buffer : *state.buffers) buffer.block = {};
    state.buffersAllocated = 0;
    return kSonOutOfMemory;
  }
  state.buffersAllocated = count;
  // Remembered so that ReadyBuffers notices when the channel's block size no longer matches its
  // buffers.
  state.bufferBytes = static_cast<std::int32_t>(size);
  state.oldestBuffer = 0;
  for (int i = 0; i < count; ++i) FreshBuffer((*state.buffers)[i], channel);
  state.earliestBuffered = -1;
  return 0;
}

// Items not yet written are lost here, so callers write the buffers first. The descriptor array
// itself stays for the next allocation.
void FreeWriteBuffers(SONChannelState& state) {
  if (state.buffers != nullptr) {
    for (auto& buffer : *state.buffers) buffer.block = {};
  }
  state.buffersAllocated = 0;
  state.oldestBuffer = 0;
  state.earliestBuffered = -1;
}

// Gives the channel the write buffers it should have for this write: those it wants in a file
// the library created, else one for the length of the call (transient).
std::int16_t ReadyBuffers(SONHandle handle, SONFileSlot& slot, SONChannel channel,
                          bool* transient) {
  SONChannelState& state = slot.states[channel];
  const int wanted =
      slot.bufferingAllowed ? std::clamp(state.buffersWanted, 0, kSonWriteBufferCount) : 0;
  *transient = wanted == 0;
  // A channel that wants no buffers still needs one to build its block in; the transient flag
  // tells the caller to write and free it before returning.
  const int count = wanted == 0 ? 1 : wanted;
  if (state.buffersAllocated == count && state.bufferBytes == slot.channels[channel].blockSize) {
    return 0;
  }
  // A change of number or size rebuilds the ring, so the held items are written first. If that
  // fails, the old buffers stay in place with their contents.
  if (state.buffersAllocated > 0) {
    const std::int16_t status = SONWriteChannelBuffers(handle, slot, channel, false);
    if (status != 0) return status;
    FreeWriteBuffers(state);
  }
  return AllocateWriteBuffers(slot, channel, count);
}

// Applies the save switches that are due by a time.
void ApplyDueSwitches(SONChannelState& state, std::int32_t time) {
  auto& list = state.saveSwitches;
  // Only the first entry is examined, so switches must be packed at the front in time order; an
  // entry with time -1 ends the list. With switches at 100 (off) and 200 (on), an item at 250
  // applies both and leaves saving on.
  while (list[0].time >= 0 && list[0].time <= time) {
    state.saving = list[0].save;
    std::move(list.begin() + 1, list.end(), list.begin());
    list.back() = {};
  }
}

// The last time and level of a channel as its last block on disk leaves them.
void TimesFromDisk(SONFileSlot& slot, SONChannel channel) {
  SONChannelHeader& header = slot.channels[channel];
  SONChannelState& state = slot.states[channel];
  SONBlockHeader block;
  // A last block that cannot be read is treated like an empty channel.
  if (header.blockCount == 0 || SONReadBlockHead(slot, header.lastBlock, &block) != 0) {
    state.lastTime = -1;
    header.channelLastTime = 0;
    if (header.kind == kSonEventBoth) header.currentLevel = header.initialLevel;
    return;
  }
  state.lastTime = block.endTime;
  header.channelLastTime = block.endTime;
  if (header.kind == kSonEventBoth) {
    // Each event flips the level, so only an odd count changes it: a block starting at level 1
    // with 3 events leaves the level at 0.
    header.currentLevel = static_cast<std::uint8_t>(((block.levelFlags & 1) ^ block.itemCount) & 1);
  }
}

}  // namespace

// Relies on used buffers forming one run from the oldest. It counts headers with items, so a
// buffer that StartBlock has just prepared is not included.
int SONUsedBuffers(const SONChannelState& state) {
  if (!state.HasWriteBuffers()) return 0;
  int used = 0;
  while (used < state.buffersAllocated) {
    const int index = (state.oldestBuffer + used) % state.buffersAllocated;
    if (ParseSONBlockHeader((*state.buffers)[index].block).itemCount == 0) break;
    ++used;
  }
  return used;
}

// The ring must have buffers allocated, as the count is the divisor. With 4 buffers and the oldest
// at 3, n = 2 is index 1, for which SONReferenceFromOldest gives 2.
SONWriteBuffer& SONBufferFromOldest(SONChannelState& state, int n) {
  return (*state.buffers)[(state.oldestBuffer + n) % state.buffersAllocated];
}

std::int32_t SONReferenceFromOldest(const SONChannelState& state, int n) {
  return (state.oldestBuffer + n) % state.buffersAllocated + 1;
}

// Items are appended in time order, so the oldest block's start is the earliest time held.
void SONUpdateEarliestBuffered(SONChannelState& state) {
  state.earliestBuffered = -1;
  if (SONUsedBuffers(state) > 0)
    state.earliestBuffered = HeadOf(SONBufferFromOldest(state, 0)).startTime;
}

std::int32_t SONItemTime(const SONChannelHeader& channel, std::uint8_t alignFlags,
                         const std::uint8_t* block, int index) {
  const ByteView view(block, channel.blockSize);
  // Waveform items carry no times of their own; theirs follow from the block's start. A start of
  // 1000 and a divide of 10 put item 5 at 1050. Items of other kinds begin with their time.
  if (IsSonWaveformKind(channel.kind)) return view.Int32(8) + index * channel.divide;
  const std::uint64_t at =
      kSonBlockHeaderSize + static_cast<std::uint64_t>(index) * SONItemSizeOf(channel, alignFlags);
  return view.Int32(at);
}

// Accepts either form of reference: a small number picks a buffer directly, anything larger is
// matched against the disk offsets of written buffers. A buffer without items counts as not
// holding the block.
SONWriteBuffer* SONBufferHolding(SONFileSlot& slot, SONChannel channel, std::int32_t reference) {
  SONChannelState& state = slot.states[channel];
  if (!state.HasWriteBuffers() || reference < 1) return nullptr;
  if (reference >= 1 && reference <= state.buffersAllocated) {
    SONWriteBuffer& buffer = (*state.buffers)[reference - 1];
    return HeadOf(buffer).itemCount > 0 ? &buffer : nullptr;
  }
  for (int i = 0; i < state.buffersAllocated; ++i) {
    SONWriteBuffer& buffer = (*state.buffers)[i];
    if (buffer.diskOffset == reference && HeadOf(buffer).itemCount > 0) return &buffer;
  }
  return nullptr;
}

std::int16_t SONPrepareChannel(SONFileSlot& slot, SONChannel channel) {
  SONChannelState& state = slot.states[channel];
  const std::size_t size =
      std::max<std::size_t>(kSonFileHeaderSize, slot.channels[channel].blockSize);
  try {
    // The working block only grows here, since all channels of the file share it. Growing zeroes
    // its contents, so the record of which block it holds must be cleared too.
    if (slot.workBlock.size() < size) {
      slot.workBlock.assign(size, 0);
      slot.heldOffset = kSonNoBlock;
      slot.heldChannel = kSonNoChannelHeld;
    }
    if (state.lookup == nullptr) {
      state.lookup = std::make_unique<std::array<SONLookupEntry, kSonLookupCapacity>>();
    }
    if (state.buffers == nullptr) {
      state.buffers = std::make_unique<std::array<SONWriteBuffer, kSonWriteBufferCount>>();
    }
  } catch (const std::bad_alloc&) {
    return kSonOutOfMemory;
  }
  // The file header keeps the largest working size needed so far and is marked for writing when
  // that rises.
  if (slot.header.workBufferSize < slot.workBlock.size()) {
    slot.header.workBufferSize = static_cast<std::uint16_t>(slot.workBlock.size());
    slot.headerChanged = true;
  }
  return 0;
}

// Discards the buffered items without writing them, and keeps the memory for further use.
void SONEmptyBuffers(SONFileSlot& slot, SONChannel channel) {
  SONChannelState& state = slot.states[channel];
  if (state.buffers != nullptr) {
    for (int i = 0; i < state.buffersAllocated; ++i) FreshBuffer((*state.buffers)[i], channel);
  }
  state.oldestBuffer = 0;
  state.earliestBuffered = -1;
}

std::int16_t SONSetNextBlock(SONHandle handle, std::int32_t offset, std::int32_t next) {
  SONFileSlot* slot = SONSlotOf(handle);
  if (slot == nullptr) return kSonNoFile;
  std::uint8_t head[kSonFileHeaderSize];
  std::int16_t status = SONReadAtSlot(*slot, head, sizeof head, offset);
  if (status != 0) return status;
  // The next link sits at byte 4 of the block header; the rest of the head goes back as it was
  // read.
  PutInt32(head + 4, next);
  status = SONWriteAtSlot(*slot, head, sizeof head, offset);
  // The working block's copy would still show the old link. It is forgotten even if the write
  // failed, as the state on disk is then unknown.
  if (slot->heldOffset == offset) slot->heldOffset = kSonNoBlock;
  return status;
}

std::int16_t SONWriteBufferBlock(SONHandle handle, SONFileSlot& slot, SONChannel channel,
                                 SONWriteBuffer& buffer) {
  // Having nothing to do counts as success: no items to save, or a block already on disk and
  // unchanged since.
  if (buffer.itemsToSave <= 0 || HeadOf(buffer).itemCount == 0) return 0;
  if (buffer.onDisk != 0 && buffer.changed == 0) return 0;
  SONChannelState& state = slot.states[channel];
  SONChannelHeader& header = slot.channels[channel];
  const bool firstWrite = buffer.onDisk == 0;
  Place place{buffer.diskOffset, false, kSonNoBlock};
  if (firstWrite) {
    const std::int16_t status = FindPlace(slot, channel, &place);
    if (status != 0) return status;
  }
  // A new block goes after the last one on disk. A rewrite keeps the predecessor it was first
  // written with, since lastDiskBlock may by now be this block or a later one.
  const std::int32_t previous = firstWrite ? state.lastDiskBlock : buffer.diskPrevious;
  std::vector<std::uint8_t> image;
  try {
    DiskImage(slot, channel, buffer, previous, image);
  } catch (const std::bad_alloc&) {
    return kSonOutOfMemory;
  }
  // The working block may hold a copy of the place about to be overwritten.
  slot.heldOffset = kSonNoBlock;
  // The block goes out before any link or count refers to it, so a failed write leaves the header,
  // the chain and the file end as they were.
  std::int16_t status = SONWriteAtSlot(slot, image.data(), header.blockSize, place.offset);
  if (status != 0) return status;
  if (firstWrite) {
    // The block before it on disk learns where the chain goes on; without links the close
    // writes them all.
    if (previous != kSonNoBlock && slot.header.linkState != 0) {
      status = SONSetNextBlock(handle, previous, place.offset);
      if (status != 0) return status;
    }
    CommitPlace(slot, channel, place);
    // The preceding block may still be in memory and be written again; without this its image
    // would carry an old next link and cut the chain on disk.
    if (SONWriteBuffer* before = SONBufferHolding(slot, channel, previous)) {
      before->diskNext = place.offset;
    }
    if (header.blockCount == 0) header.firstBlock = place.offset;
    header.lastBlock = place.offset;
    ++header.blockCount;
    state.lastDiskBlock = place.offset;
    state.diskBlocks = header.blockCount;
    buffer.diskOffset = place.offset;
    buffer.diskPrevious = previous;
    buffer.onDisk = 1;
    slot.headerChanged = true;
  }
  buffer.changed = 0;
  // Passes the disk image rather than the buffer, because the saved items may cover a shorter time
  // than the block in memory.
  UpdateLookup(handle, slot, channel, place.offset, image, firstWrite);
  return 0;
}

std::int16_t SONWriteChannelBuffers(SONHandle handle, SONFileSlot& slot, SONChannel channel,
                                    bool release) {
  SONChannelState& state = slot.states[channel];
  const int used = SONUsedBuffers(state);
  // Oldest first, because each new block is chained after the last one written. An error stops the
  // loop with the remaining blocks still in memory, and nothing is released.
  for (int n = 0; n < used; ++n) {
    const std::int16_t status =
        SONWriteBufferBlock(handle, slot, channel, SONBufferFromOldest(state, n));
    if (status != 0) return status;
  }
  if (release && state.HasWriteBuffers()) {
    FreeWriteBuffers(state);
    // After a release the channel asks for a single buffer at its next write, or for none where
    // buffering is not allowed.
    state.buffersWanted = slot.bufferingAllowed ? 1 : 0;
  }
  return 0;
}

std::int32_t SONWriteAllBuffersOf(SONHandle handle) {
  SONFileSlot* slot = SONSlotOf(handle);
  if (slot == nullptr) return kSonNoFile;
  std::int32_t result = 0;
  // An error in one channel does not keep the others from being written. Each channel is locked
  // only for its own turn.
  for (std::size_t n = 0; n < slot->channels.size(); ++n) {
    const auto channel = static_cast<SONChannel>(n);
    LockHolder hold(slot->ChannelLock(channel));
    const std::int16_t status = SONWriteChannelBuffers(handle, *slot, channel, false);
    if (result == 0) result = status;
  }
  return result;
}

// The engine under every data writer: appends count items of the channel's kind, each with its
// time (waveform items at first + n x divide), through the channel's write buffers.
std::int32_t SONAppendItems(SONHandle handle, SONChannel channel, const std::uint8_t* items,
                            std::int32_t count, int itemSize, std::int32_t firstTime) {
  SONFileSlot* slot = nullptr;
  SONChannelHeader* header = nullptr;
  std::int16_t status = SONLookupChannelIn(handle, channel, &slot, &header);
  if (status != 0) return status;
  if (slot->readOnly) return kSonReadOnly;
  if (header->kind == kSonChanOff) return kSonChannelUnused;
  if (count <= 0) return 0;
  LockHolder hold(slot->ChannelLock(channel));
  SONChannelState& state = slot->states[channel];
  const bool waveform = IsSonWaveformKind(header->kind);
  // A block that holds no item would take items for ever without taking one, and a count that
  // a file claims beyond what its blocks hold is not believed.
  const int capacity = std::min<int>(
      header->itemsPerBlock, std::max(0, header->blockSize - kSonBlockHeaderSize) / itemSize);
  if (capacity < 1) return kSonBadParameter;
  // Times run forward from the channel's last one and stay within the clock's range.
  auto timeOf = [&](std::int32_t i) -> std::int64_t {
    if (waveform) return firstTime + static_cast<std::int64_t>(i) * header->divide;
    return ByteView(items + static_cast<std::size_t>(i) * itemSize, 4).Int32(0);
  };
  // All times are checked before anything changes, so a rejected list adds no item at all. A
  // waveform must start after the channel's last time, while other items may repeat it: after 500,
  // a waveform at 500 is refused and an event at 500 is accepted.
  std::int64_t previous = std::max<std::int64_t>(state.lastTime, 0);
  if (waveform) {
    if (firstTime < 0 || (state.lastTime >= 0 && firstTime <= state.lastTime) ||
        timeOf(count - 1) > kSonMaxTime) {
      return kSonBadParameter;
    }
  } else {
    for (std::int32_t i = 0; i < count; ++i) {
      const std::int64_t t = timeOf(i);
      if (t < previous) return kSonBadParameter;
      previous = t;
    }
  }
  // Comes before ReadyBuffers, which needs the buffer descriptors that this call makes when they
  // are missing.
  status = SONPrepareChannel(*slot, channel);
  if (status != 0) return status;
  bool transient = false;
  status = ReadyBuffers(handle, *slot, channel, &transient);
  if (status != 0) return status;
  slot->heldOffset = kSonNoBlock;
  slot->heldChannel = kSonNoChannelHeld;

  // Stops at the first failure. Items taken before it stay in the channel's buffers, so an error
  // does not mean that none were added.
  for (std::int32_t i = 0; i < count && status == 0; ++i) {
    const auto t = static_cast<std::int32_t>(timeOf(i));
    // Done item by item, so a switch time inside the list takes effect at the right item.
    ApplyDueSwitches(state, t);
    const int used = SONUsedBuffers(state);
    bool fresh = used == 0;
    if (!fresh) {
      const SONWriteBuffer& newest = SONBufferFromOldest(state, used - 1);
      const SONBlockHeader head = HeadOf(newest);
      const bool full = head.itemCount >= capacity;
      // A waveform block records just its start time, so its items must be evenly spaced. With the
      // last at 1050 and a divide of 10, an item at 1060 continues the block and one at 1070
      // starts another.
      const bool gap = waveform && head.endTime + header->divide != t;
      // Saved items stay in one run a block, so a run that starts after unsaved items in the
      // same block starts a block of its own.
      const bool split = state.saving != 0 && newest.itemsToSave > 0 &&
                         newest.firstToSave + newest.itemsToSave < head.itemCount;
      fresh = full || gap || split;
    }
    if (fresh) {
      status = StartBlock(handle, *slot, channel, t);
      if (status != 0) break;
    }
    // A fresh block has no items and is not counted yet, so it lies at the used count itself; a
    // block being continued lies one before that.
    SONWriteBuffer& buffer = SONBufferFromOldest(state, SONUsedBuffers(state) - (fresh ? 0 : 1));
    SONBlockHeader head = HeadOf(buffer);
    std::memcpy(buffer.block.data() + kSonBlockHeaderSize +
                    static_cast<std::size_t>(head.itemCount) * itemSize,
                items + static_cast<std::size_t>(i) * itemSize, static_cast<std::size_t>(itemSize));
    // Items to save form one run described by its first index and length. While saving is off and
    // no run has begun, the first index moves past each item: after items 0 to 2 it is 3, and if
    // item 3 is saved the run starts there with length 1.
    if (state.saving != 0) {
      if (buffer.itemsToSave == 0) buffer.firstToSave = head.itemCount;
      ++buffer.itemsToSave;
    } else if (buffer.itemsToSave == 0) {
      buffer.firstToSave = head.itemCount + 1;
    }
    // The count rises after the item's bytes are in place, and SetHead then makes the item part of
    // the block.
    ++head.itemCount;
    head.endTime = t;
    SetHead(buffer, head);
    buffer.changed = 1;
    // Each event is a change of level, and the next block started takes its opening level from
    // here.
    if (header->kind == kSonEventBoth) header->currentLevel ^= 1;
    state.lastTime = t;
    header->channelLastTime = t;
  }
  SONUpdateEarliestBuffered(state);
  if (transient) {
    // Runs even if the loop failed, so that items already taken reach the disk before the one
    // buffer is freed. The earlier error is the one returned.
    const std::int16_t written = SONWriteChannelBuffers(handle, *slot, channel, false);
    if (status == 0) status = written;
    FreeWriteBuffers(state);
    // Items that did not reach the disk are gone: the channel ends where its disk chain ends.
    if (status != 0) TimesFromDisk(*slot, channel);
  }
  if (state.lastTime >= 0) SONRaiseFileLastTime(handle, state.lastTime);
  slot->headerChanged = true;
  return status;
}
