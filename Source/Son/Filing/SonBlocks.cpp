// Finding the block of a channel that holds a time, through the channel's lookup table and a
// walk of its chain, and bringing blocks into the file's working block buffer.
#include <algorithm>
#include <cstring>

#include "Son/Filing/SonSlot.h"

namespace {

// Both ends count as held: an entry for 100 to 200 holds 100 and 200 but not 201.
bool Holds(const SONLookupEntry& entry, std::int32_t time) {
  return entry.startTime <= time && time <= entry.endTime;
}

// Puts a block into the channel's table, which stays sorted by start time because the binary
// search in FindBlockIn relies on that. Returns the stride now in force, 1 << lookupLevel chain
// blocks between entries, so that a walk in progress can take it over after a thinning.
std::int32_t AddEntry(SONChannelState& state, std::int32_t offset, const SONBlockHeader& block) {
  auto& table = *state.lookup;
  if (state.lookupCount == kSonLookupCapacity) {
    // Keep every other entry, so the table covers the whole chain at twice the stride.
    for (std::size_t i = 1; i < std::size_t{kSonLookupCapacity / 2}; ++i) table[i] = table[2 * i];
    // Entry 0 stayed in place, entry 2 moved to 1 and entry 4 to 2. Halving the count drops the
    // rest and makes room for the insertion below.
    state.lookupCount = kSonLookupCapacity / 2;
    ++state.lookupLevel;
  }
  int place = 0;
  while (place < state.lookupCount && table[place].startTime < block.startTime) ++place;
  // A block that was entered before, with a start time of its own, is met at this place and is not
  // entered twice.
  if (place < state.lookupCount && table[place].offset == offset) return 1 << state.lookupLevel;
  // Shifts from the end downwards, so that no entry is overwritten before it has been copied. The
  // thinning above keeps lookupCount below the capacity here, so index lookupCount is still inside
  // the table.
  for (int i = state.lookupCount; i > place; --i) table[i] = table[i - 1];
  table[place] = {offset, block.startTime, block.endTime};
  ++state.lookupCount;
  return 1 << state.lookupLevel;
}

// Follows a channel's chain from a block found in its lookup table towards the block that
// holds the first item at or after t1, feeding the table as it goes.
class ChainWalk {
 public:
  // Members are initialised in the order they are declared, so state_ is bound before stride_
  // reads the lookup level. The walk keeps references into the slot and must not outlive it.
  ChainWalk(SONFileSlot& slot, SONChannel channel)
      : slot_(slot),
        channel_(channel),
        header_(slot.channels[channel]),
        state_(slot.states[channel]),
        stride_(1 << state_.lookupLevel) {}

  // Returns the reference of a block, 0 when nothing lies in t1 to t2, or an error status. With
  // blocks 0 to 90 and 100 to 190 and t1 at 95, the first ends too early and the second is
  // returned if t2 is at least 100; with t2 at 98 the result is 0.
  std::int32_t Forward(std::int32_t offset, std::int32_t t1, std::int32_t t2) {
    for (;;) {
      SONBlockHeader block;
      const std::int16_t status = Visit(offset, &block);
      if (status != 0) return status;
      // The first block that ends at or after t1 either holds t1 or is the next one after a gap.
      // In the second case it counts only if it starts by t2.
      if (block.endTime >= t1) return block.startTime <= t2 ? offset : 0;
      const std::int32_t next = NextOnDisk(block);
      // The chain on disk ends here, but the channel's newest items may still be in its write
      // buffers, so those are searched before giving up.
      if (next == kSonNoBlock || next > header_.lastBlock) {
        const std::int32_t buffered = SONSearchWriteBuffers(slot_, channel_, t1, t2);
        if (buffered > 0) return buffered;
        if (next > header_.lastBlock) return 0;
        return 0;  // ran off the chain's end
      }
      offset = next;
    }
  }

  std::int32_t Backward(std::int32_t offset, std::int32_t t1, std::int32_t t2) {
    for (;;) {
      SONBlockHeader block;
      std::int16_t status = Visit(offset, &block);
      if (status != 0) return status;
      if (block.startTime <= t1) {
        if (block.endTime >= t1) return offset;
        const std::int32_t next = NextOnDisk(block);
        if (next < 1 || next > header_.lastBlock) return 0;
        SONBlockHeader following;
        status = SONReadBlockHead(slot_, next, &following);
        if (status != 0) return status;
        return following.startTime <= t2 ? next : 0;
      }
      if (block.previousBlock < 1) {
        SONBlockHeader first;
        status = SONReadBlockHead(slot_, header_.firstBlock, &first);
        if (status != 0) return status;
        return first.startTime <= t2 ? header_.firstBlock : 0;
      }
      offset = block.previousBlock;
    }
  }

 private:
  // Reads a block's head, enters every stride-th block after the first in the lookup table and
  // stops a chain that visits more blocks than the channel has.
  std::int16_t Visit(std::int32_t offset, SONBlockHeader* block) {
    // Links in a damaged file can form a loop; without this count the walk would never end.
    if (visited_ > SONChainLimit(slot_, channel_)) return kSonCorruptFile;
    const std::int16_t status = SONReadBlockHead(slot_, offset, block);
    if (status != 0) return status;
    // A link that leads into another channel's block means the chain is broken.
    if (block->blockChannel != SONBlockChannelByte(channel_)) return kSonCorruptFile;
    // The starting block, visited_ 0, is not entered. With a stride of 4 the blocks at 4, 8 and 12
    // steps are; if the table is thinned on the way, AddEntry returns 8 and the following ones are
    // at multiples of 8.
    if (visited_ > 0 && visited_ % stride_ == 0) stride_ = AddEntry(state_, offset, *block);
    ++visited_;
    return 0;
  }

  // A link below 1 or past the last place a block can have in the file is treated as the end of
  // the chain.
  std::int32_t NextOnDisk(const SONBlockHeader& block) const {
    if (block.nextBlock < 1 || block.nextBlock > slot_.LastBlockPlace()) return kSonNoBlock;
    return block.nextBlock;
  }

  SONFileSlot& slot_;
  SONChannel channel_;
  const SONChannelHeader& header_;
  SONChannelState& state_;
  std::int32_t stride_;
  std::int32_t visited_ = 0;
};

// Enters the first and last block, so that a search has both ends of the chain to start from. If
// the channel has one block, both offsets are equal and AddEntry drops the second. The caller must
// have made sure that the channel has blocks on disk and a table.
std::int16_t SeedLookup(SONFileSlot& slot, SONChannel channel) {
  const SONChannelHeader& header = slot.channels[channel];
  SONChannelState& state = slot.states[channel];
  for (const std::int32_t offset : {header.firstBlock, header.lastBlock}) {
    SONBlockHeader block;
    const std::int16_t status = SONReadBlockHead(slot, offset, &block);
    if (status != 0) return status;
    AddEntry(state, offset, block);
  }
  return 0;
}

// Items that share a tick may run from one block into the next: the block found for t1 then
// becomes the earliest one whose last item is not before t1.
std::int32_t EarliestHolding(SONFileSlot& slot, SONChannel channel, std::int32_t offset,
                             std::int32_t t1) {
  const SONChannelHeader& header = slot.channels[channel];
  // References below kSonFirstDiskReference stand for write buffers and are returned as they came.
  // With blocks 0 to 100, 100 to 100 and 100 to 180 and t1 at 100, a start at the third steps back
  // to the second and then to the first.
  for (std::int32_t walked = 0; offset >= kSonFirstDiskReference && offset != header.firstBlock;
       ++walked) {
    if (walked > SONChainLimit(slot, channel)) return kSonCorruptFile;
    SONBlockHeader block;
    std::int16_t status = SONReadBlockHead(slot, offset, &block);
    if (status != 0) return status;
    // A block that starts before t1 is the earliest possible answer, since the blocks ahead of it
    // end no later than it starts.
    if (block.startTime < t1 || block.previousBlock < kSonFirstDiskReference) return offset;
    SONBlockHeader previous;
    status = SONReadBlockHead(slot, block.previousBlock, &previous);
    if (status != 0) return status;
    if (previous.blockChannel != SONBlockChannelByte(channel) || previous.endTime < t1) {
      return offset;
    }
    offset = block.previousBlock;
  }
  return offset;
}

// Tries the write buffers first, then the lookup table, then a walk along the chain. The result is
// a positive reference, 0 for nothing in the range, or an error status.
std::int32_t FindBlockIn(SONFileSlot& slot, SONChannel channel, std::int32_t t1, std::int32_t t2) {
  const SONChannelHeader& header = slot.channels[channel];
  SONChannelState& state = slot.states[channel];
  // The buffers hold the newest items, so they are tried first only for times that reach them. A
  // miss is not final and the search goes on to the blocks on disk.
  if (state.HasWriteBuffers() && state.earliestBuffered >= 0 &&
      (t1 >= state.earliestBuffered || t1 > state.lastTime)) {
    const std::int32_t buffered = SONSearchWriteBuffers(slot, channel, t1, t2);
    if (buffered > 0) return buffered;
  }
  // Data that is only in the write buffers is found there from any time before it.
  if (header.blockCount == 0) return SONSearchWriteBuffers(slot, channel, t1, t2);
  if (state.lookup == nullptr) return kSonCorruptFile;
  // The table is filled on the first search, not when the file is opened.
  if (state.lookupCount == 0) {
    const std::int16_t status = SeedLookup(slot, channel);
    if (status != 0) return status;
  }

  const auto& table = *state.lookup;
  int lo = 0;
  int hi = state.lookupCount - 1;
  int mid = 0;
  // With entries 0 to 90 and 500 to 590 and t1 at 300, mid is 1, then 0, and the loop ends with no
  // holder. The two loops below then settle on the last entry that starts before t1, here entry 0,
  // from which the chain is walked.
  while (lo <= hi) {
    mid = (lo + hi + 1) / 2;
    if (Holds(table[mid], t1)) return table[mid].offset;
    if (table[mid].endTime >= t1) {
      hi = mid - 1;
    } else {
      lo = mid + 1;
    }
  }
  while (mid > 0 && table[mid].startTime > t1) --mid;
  while (mid < state.lookupCount - 1 && table[mid + 1].startTime < t1) ++mid;
  if (Holds(table[mid], t1)) return table[mid].offset;
  // A time ahead of the first entry needs no walk: that entry's block is the answer if it starts
  // by t2.
  if (mid == 0) {
    if (t2 < table[0].startTime) return 0;
    if (t1 < table[0].startTime) return table[0].offset;
  }
  ChainWalk walk(slot, channel);
  // Reads go through a channel in time order, so the block read last is often nearer than the
  // table's entry: a file opened read-only keeps its chain, and the walk may start there.
  if (slot.readOnly && state.loadedOffset >= kSonFirstDiskReference &&
      state.loadedStart >= table[mid].startTime && state.loadedStart <= t1) {
    if (state.loadedEnd >= t1) return state.loadedOffset;
    return walk.Forward(state.loadedOffset, t1, t2);
  }
  return table[mid].startTime > t1 ? walk.Backward(table[mid].offset, t1, t2)
                                   : walk.Forward(table[mid].offset, t1, t2);
}

}  // namespace

// Adds a block to the table for callers outside this file. Success returns the stride, which is at
// least 1, so it can't be mistaken for a status of 0.
std::int32_t SONAddLookupEntry(SONHandle handle, SONChannel channel, std::int32_t offset,
                               const SONBlockHeader& block) {
  SONFileSlot* slot = nullptr;
  const std::int16_t status = SONLookupChannelIn(handle, channel, &slot, nullptr);
  if (status != 0) return status;
  SONChannelState& state = slot->states[channel];
  if (state.lookup == nullptr) return kSonCorruptFile;
  return AddEntry(state, offset, block);
}

// Returns the reference of the earliest block with an item in t1 to t2, ready to be passed to
// SONLoadBlock, 0 if there is none, or an error status.
std::int32_t SONFindBlock(SONHandle handle, SONChannel channel, std::int32_t t1, std::int32_t t2) {
  SONFileSlot* slot = nullptr;
  SONChannelHeader* header = nullptr;
  const std::int16_t status = SONLookupChannelIn(handle, channel, &slot, &header);
  if (status != 0) return status;
  if (header->kind == kSonChanOff) return kSonChannelUnused;
  // SONNewFile leaves linkState at 0 when its linksNow is 0, and such a file is not searched.
  if (slot->header.linkState == 0) return kSonNoAccess;
  // Times start at 0. For a range such as -5 to -1 this makes t1 larger than t2, and the answer is
  // 0.
  if (t1 < 0) t1 = 0;
  if (t2 < t1) return 0;
  const std::int32_t found = FindBlockIn(*slot, channel, t1, t2);
  return found > 0 ? EarliestHolding(*slot, channel, found, t1) : found;
}

// Fills the slot's one work block, which all channels share, so its content lasts only until the
// next load. A block that also sits in a write buffer is taken from there.
std::int16_t SONLoadBlock(SONHandle handle, SONChannel channel, std::int32_t reference) {
  SONFileSlot* slot = nullptr;
  SONChannelHeader* header = nullptr;
  if (SONSlotOf(handle) == nullptr) return kSonNoFile;
  const std::int16_t status = SONLookupChannelIn(handle, channel, &slot, &header);
  if (status != 0) return status;
  if (reference > slot->LastBlockPlace()) return kSonCorruptFile;
  SONChannelState& state = slot->states[channel];
  std::vector<std::uint8_t>& work = slot->workBlock;
  const std::uint16_t size = header->blockSize;
  if (size > work.size() || size < kSonBlockHeaderSize) return kSonCorruptFile;

  // The block is already in place. Code that changes a block elsewhere must clear heldOffset, as
  // OverwriteSamples does, or its old content would be served here.
  if (reference >= kSonFirstDiskReference && slot->heldOffset == reference &&
      slot->heldChannel == channel) {
    return 0;
  }
  bool fromDisk = true;
  if (!state.HasWriteBuffers()) {
    if (reference < kSonFirstDiskReference) return kSonBadRead;
    if (state.lastDiskBlock >= 0 && reference > state.lastDiskBlock) return kSonBadRead;
  } else {
    const SONWriteBuffer* buffer = SONBufferOf(*slot, channel, reference);
    if (buffer == nullptr) {
      // A buffer can also be the copy of a block that has a place on disk. OverwriteSamples
      // changes just the buffer in that case, so the copy on disk may be behind.
      for (int i = 0; i < state.buffersAllocated; ++i) {
        if ((*state.buffers)[i].diskOffset == reference) buffer = &(*state.buffers)[i];
      }
    }
    if (buffer != nullptr) {
      std::memcpy(work.data(), buffer->block.data(), std::min(buffer->block.size(), work.size()));
      fromDisk = false;
    } else if (reference < kSonFirstDiskReference) {
      return kSonBadRead;
    }
  }
  if (fromDisk) {
    // The file header, the channel table and the extra data lie below firstBlockOffset, so no
    // block can start there.
    if (reference < slot->header.firstBlockOffset) return kSonCorruptFile;
    // Cleared before the read, because a failed read may leave the work block partly overwritten
    // while heldOffset still names the old block.
    slot->heldOffset = kSonNoBlock;
    const std::int16_t read = SONReadAtSlot(*slot, work.data(), size, reference);
    if (read != 0) return read;
  }
  SONBlockHeader block = ParseSONBlockHeader(std::span(work).first(kSonBlockHeaderSize));

  if (fromDisk && state.HasWriteBuffers() && block.nextBlock == kSonNoBlock) {
    // The newest part of the channel may still be in memory: read on into it.
    const bool full = block.itemCount >= header->itemsPerBlock;
    bool replaced = false;
    // A block that was not full when it reached the disk may have grown in memory. The buffer with
    // the same start time is that block, and its fuller copy replaces the one just read.
    if (!full) {
      for (int i = 0; i < state.buffersAllocated && !replaced; ++i) {
        const SONWriteBuffer& buffer = (*state.buffers)[i];
        const SONBlockHeader held = ParseSONBlockHeader(buffer.block);
        if (held.itemCount > 0 && held.startTime == block.startTime) {
          std::memcpy(work.data(), buffer.block.data(), std::min(buffer.block.size(), work.size()));
          block = held;
          replaced = true;
        }
      }
    }
    // Later items exist only in memory, so the work block's header is linked to the buffer that
    // holds them. With a block ending at 500 and a channelLastTime of 900, the search covers 501
    // to 900. The block on disk is not changed.
    if (!replaced && block.endTime < header->channelLastTime) {
      const std::int32_t after =
          SONSearchWriteBuffers(*slot, channel, block.endTime + 1, header->channelLastTime);
      if (after > 0) {
        block.nextBlock = after;
        PutSONBlockHeader(block, std::span(work).first(kSonBlockHeaderSize));
      }
    }
  }
  if (block.itemCount > 0 && !SONIsValidBlock(*slot, channel, block)) return kSonCorruptFile;
  // Drops a link that points past the end of the file, so that a reader of the work block doesn't
  // follow it.
  if (block.nextBlock > slot->LastBlockPlace()) {
    block.nextBlock = kSonNoBlock;
    PutSONBlockHeader(block, std::span(work).first(kSonBlockHeaderSize));
  }
  // Recorded only after the checks have passed. The loaded times let FindBlockIn start its next
  // walk from this block.
  slot->heldOffset = reference;
  slot->heldChannel = channel;
  state.loadedOffset = reference;
  state.loadedStart = block.startTime;
  state.loadedEnd = block.endTime;
  return 0;
}
