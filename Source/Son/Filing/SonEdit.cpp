// Deciding which buffered data reaches the disk (save switches and ranges), editing markers in
// place, deleting channels and clearing a file, and flushing blocks and headers to disk.
#include <algorithm>
#include <array>
#include <cstring>

#include "Common/ByteView.h"
#include "Common/NarrowFile.h"
#include "Son/Filing/SonWriting.h"

namespace {

// Returns a parsed copy of the head bytes, so changing it does not alter the buffer. SONEditMarker
// has to put the changed head back with PutSONBlockHeader.
SONBlockHeader HeadOf(const SONWriteBuffer& buffer) { return ParseSONBlockHeader(buffer.block); }

// The channels an operation on "channel -1 for all" covers.
std::int16_t TargetChannels(const SONFileSlot& slot, int channel, int* first, int* last) {
  const int count = static_cast<int>(slot.channels.size());
  // A file with no channels gives last = -1 here, so the callers' loops from first to last run
  // zero times and the call still succeeds.
  if (channel == -1) {
    *first = 0;
    *last = count - 1;
    return 0;
  }
  if (channel < 0 || channel >= count) return kSonNoChannel;
  *first = *last = channel;
  return 0;
}

// Forgets the switches with from <= time <= to, both ends included. A negative time marks an empty
// place and is not matched. The caller holds the channel's lock.
void DropSwitches(SONChannelState& state, std::int32_t from, std::int32_t to) {
  auto& list = state.saveSwitches;
  auto kept = std::remove_if(list.begin(), list.end(), [&](const SONSaveSwitch& s) {
    return s.time >= 0 && s.time >= from && s.time <= to;
  });
  std::fill(kept, list.end(), SONSaveSwitch{});
  // Empty places stay behind the switches in use.
  std::stable_partition(list.begin(), list.end(),
                        [](const SONSaveSwitch& s) { return s.time >= 0; });
}

// Keeps the list in time order; when it is full the eighth switch gives way.
void InsertSwitch(SONChannelState& state, std::int32_t time, int save) {
  auto& list = state.saveSwitches;
  int place = 0;
  // Stops at the first empty place or the first switch not earlier than the new one, and at the
  // last place at the latest, so the index stays inside the list.
  while (place < kSonSaveSwitchCount - 1 && list[place].time >= 0 && list[place].time < time) {
    ++place;
  }
  SONSaveSwitch& at = list[place];
  // A later switch to the same state becomes redundant once the new one comes before it, so it is
  // overwritten: with 100:on in the list, inserting 50:on leaves just 50:on. Inserting 50:off
  // instead shifts the list and gives 50:off, 100:on.
  if (at.time < 0 || at.time == time || at.save == save || place == kSonSaveSwitchCount - 1) {
    at = {time, save};
  } else {
    // Shifts the tail one place towards the end, which pushes out whatever stood in the last
    // place.
    std::move_backward(list.begin() + place, list.end() - 1, list.end());
    list[place] = {time, save};
  }
  state.saveSwitchTime = std::max(state.saveSwitchTime, time);
}

// The saving state at a time after the channel's data: the flag with the switches due by then.
int SavingAt(const SONChannelState& state, std::int32_t time) {
  // Depends on the list being in time order, as the last match wins. With the flag off and
  // switches 100:on and 200:off, time 150 gives on and time 200 gives off.
  int saving = state.saving;
  for (const SONSaveSwitch& s : state.saveSwitches) {
    if (s.time >= 0 && s.time <= time) saving = s.save;
  }
  return saving;
}

// Includes the buffered items of [t1, t2] in what each block saves, or leaves them out. A block
// saves one run of items: a run saved on both sides of a discarded one keeps its first part.
void MarkRange(SONFileSlot& slot, SONChannel channel, std::int32_t t1, std::int32_t t2, int save) {
  // Called with the channel's lock held. It changes only which items the buffers save; the items
  // themselves stay in the block.
  const SONChannelHeader& header = slot.channels[channel];
  SONChannelState& state = slot.states[channel];
  const int used = SONUsedBuffers(state);
  for (int n = 0; n < used; ++n) {
    SONWriteBuffer& buffer = SONBufferFromOldest(state, n);
    const SONBlockHeader head = HeadOf(buffer);
    if (head.startTime > t2 || head.endTime < t1) continue;
    // After the two loops, a is the first item at or after t1 and b is one past the last item at
    // or before t2, so [a, b) is the part of the block inside the range. They are equal when the
    // range falls between two items.
    int a = 0;
    while (a < head.itemCount &&
           SONItemTime(header, slot.header.alignFlags, buffer.block.data(), a) < t1) {
      ++a;
    }
    int b = a;
    while (b < head.itemCount &&
           SONItemTime(header, slot.header.alignFlags, buffer.block.data(), b) <= t2) {
      ++b;
    }
    if (a == b) continue;
    int first = buffer.firstToSave;
    int end = buffer.firstToSave + buffer.itemsToSave;
    // Saving widens the run to cover both parts. A run of items 2 to 3 joined with items 6 to 7
    // becomes 2 to 7, with the items between them included.
    if (save != 0) {
      if (buffer.itemsToSave <= 0) {
        first = a;
        end = b;
      } else {
        first = std::min(first, a);
        end = std::max(end, b);
      }
    } else if (buffer.itemsToSave > 0) {
      // Discarding trims the run from the side the range touches. For a run [0, 10), discarding
      // [0, 4) leaves [4, 10), and discarding [3, 6) leaves [0, 3).
      if (a <= first && b >= end) {
        end = first;
      } else if (a <= first) {
        first = std::max(first, b);
      } else {
        end = std::min(end, a);
      }
    }
    // With an empty run firstToSave keeps its old value. That does no harm, because a later save
    // tests itemsToSave first and then starts from a and b alone.
    if (end <= first) {
      buffer.itemsToSave = 0;
    } else {
      buffer.firstToSave = first;
      buffer.itemsToSave = end - first;
    }
    // Set for each block with items in the range, even when its run came out the same.
    buffer.changed = 1;
  }
}

// Splits the range at the channel's last time: items already buffered are marked one by one, while
// times still to come are covered by switches. An empty range or a channel that is off counts as
// success with nothing done. Takes the channel's lock itself.
std::int16_t SaveRangeOf(SONFileSlot& slot, SONChannel channel, std::int32_t t1, std::int32_t t2,
                         int save) {
  const SONChannelHeader& header = slot.channels[channel];
  if (t2 < t1 || header.kind == kSonChanOff) return 0;
  LockHolder hold(slot.ChannelLock(channel));
  SONChannelState& state = slot.states[channel];
  const std::int32_t last = state.lastTime;
  // The range is inclusive: what follows it takes the saving state from the tick after it.
  const bool ends = t2 < kSonMaxTime;
  const std::int32_t after = ends ? t2 + 1 : t2;
  if (t1 > last) {
    // Must be worked out before DropSwitches, which may remove the very switch that decides the
    // state at t1. Discarding 100 to 200 leaves the switches 100:off and 201:on.
    const int restore = save == 0 || SavingAt(state, t1) != 0 ? 1 : 0;
    DropSwitches(state, t1, t2);
    InsertSwitch(state, t1, save != 0 ? 1 : 0);
    if (ends) InsertSwitch(state, after, restore);
    return 0;
  }
  // The range begins within the channel's data, so the current flag decides what follows a saved
  // range. With last time 100, discarding 80 to 150 marks the items from 80 to 100 and sets the
  // switches 101:off and 151:on. The flag itself is not touched.
  const int restore = save == 0 || state.saving != 0 ? 1 : 0;
  MarkRange(slot, channel, std::max(t1, 0), std::min(t2, last), save);
  if (t2 > last) {
    DropSwitches(state, last + 1, t2);
    InsertSwitch(state, last + 1, save != 0 ? 1 : 0);
    if (ends) InsertSwitch(state, after, restore);
  }
  return 0;
}

std::int16_t WritableSlot(SONHandle handle, SONFileSlot** slot) {
  *slot = SONSlotOf(handle);
  // The slot may be used only when the result is 0; a read-only file also leaves the pointer set.
  if (*slot == nullptr || !(*slot)->headersAllocated) return kSonNoFile;
  if ((*slot)->readOnly) return kSonReadOnly;
  return 0;
}

std::int16_t Ranges(SONHandle handle, int channel, std::int32_t t1, std::int32_t t2, int save) {
  SONFileSlot* slot = nullptr;
  std::int16_t status = WritableSlot(handle, &slot);
  if (status != 0) return status;
  int first = 0;
  int last = 0;
  status = TargetChannels(*slot, channel, &first, &last);
  if (status != 0) return status;
  // Channels that are off pass through SaveRangeOf as successes, so a call for all channels does
  // not fail on them.
  for (int n = first; n <= last; ++n) {
    status = SaveRangeOf(*slot, static_cast<SONChannel>(n), t1, t2, save);
    if (status != 0) return status;
  }
  return 0;
}

// Writes back the head and one item of a block that is only on disk.
std::int16_t WriteItemOnDisk(SONFileSlot& slot, std::int32_t offset, const SONBlockHeader& head,
                             const std::uint8_t* item, int itemSize, int index) {
  // The start and end times, four bytes each with the lowest byte first, go to offset 8 of the
  // block head. A start time of 0x01020304 is stored as 04 03 02 01. The links and the item count
  // on disk are not rewritten.
  std::uint8_t times[8];
  for (int i = 0; i < 4; ++i) {
    times[i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(head.startTime) >> (8 * i));
    times[4 + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(head.endTime) >> (8 * i));
  }
  std::int16_t status = SONWriteAtSlot(slot, times, sizeof times, offset + 8);
  if (status != 0) return status;
  return SONWriteAtSlot(slot, item, static_cast<std::uint16_t>(itemSize),
                        offset + kSonBlockHeaderSize + index * itemSize);
}

// The end time of the block before, or the start time of the block after, a loaded block.
std::int16_t NeighbourTime(SONFileSlot& slot, SONChannel channel, std::int32_t reference,
                           bool endTime, std::int64_t* time) {
  // Without a neighbour *time is left alone, so the caller sets it beforehand to a limit that no
  // valid time reaches.
  if (reference < 1) return 0;
  SONBlockHeader head;
  // A block still in a write buffer is read from there, because its copy in memory may hold newer
  // times than the disk or may not be on disk yet.
  if (const SONWriteBuffer* buffer = SONBufferHolding(slot, channel, reference)) {
    head = HeadOf(*buffer);
  } else if (reference < kSonFirstDiskReference) {
    return 0;
  } else {
    const std::int16_t status = SONReadBlockHead(slot, reference, &head);
    if (status != 0) return status;
  }
  *time = endTime ? head.endTime : head.startTime;
  return 0;
}

// Rebuilds the next links of one channel's chain from its last block back.
std::int16_t LinkChannel(SONHandle handle, SONFileSlot& slot, SONChannel channel) {
  // Follows the previous links and gives each block the one visited before it as its next. For a
  // chain A, B, C the walk sets C to none, then B to C, then A to B.
  const SONChannelHeader& header = slot.channels[channel];
  std::int32_t later = kSonNoBlock;
  std::int32_t offset = header.lastBlock;
  for (std::int32_t walked = 0; offset > 0; ++walked) {
    // Ends the walk on a damaged chain whose previous links run in a circle.
    if (walked > SONChainLimit(slot, channel)) return kSonCorruptFile;
    SONBlockHeader head;
    std::int16_t status = SONReadBlockHead(slot, offset, &head);
    if (status != 0) return status;
    status = SONSetNextBlock(handle, offset, later);
    if (status != 0) return status;
    later = offset;
    offset = head.previousBlock;
  }
  return 0;
}

}  // namespace

std::int16_t SONSetSaving(SONHandle handle, int channel, std::int32_t time, int save) {
  // Negative times count as 0. Channel -1 covers all channels, and those that are off are skipped.
  if (time < 0) time = 0;
  SONFileSlot* slot = SONSlotOf(handle);
  if (slot == nullptr || !slot->headersAllocated) return kSonNoFile;
  if (channel > static_cast<int>(slot->channels.size()) - 1) return kSonNoChannel;
  if (slot->readOnly) return kSonReadOnly;
  int first = 0;
  int last = 0;
  const std::int16_t status = TargetChannels(*slot, channel, &first, &last);
  if (status != 0) return status;
  const int flag = save != 0 ? 1 : 0;
  for (int n = first; n <= last; ++n) {
    const auto number = static_cast<SONChannel>(n);
    if (slot->channels[number].kind == kSonChanOff) continue;
    LockHolder hold(slot->ChannelLock(number));
    SONChannelState& state = slot->states[number];
    // The new setting holds from this time on, so it cancels the switches already waiting at or
    // after it.
    DropSwitches(state, time, kSonMaxTime);
    // With data up to 500, a call for time 300 marks the buffered items from 300 to 500 and
    // changes the flag at once. A call for 800 leaves the flag alone and waits as a switch. A
    // channel without data has a negative last time and takes the switch as well.
    if (state.lastTime >= 0 && time <= state.lastTime) {
      MarkRange(*slot, number, time, state.lastTime, flag);
      state.saving = flag;
    } else {
      InsertSwitch(state, time, flag);
    }
  }
  return 0;
}

std::int16_t SONSaveChannelRange(SONHandle handle, SONChannel channel, std::int32_t t1,
                                 std::int32_t t2, int save) {
  SONFileSlot* slot = nullptr;
  std::int16_t status = SONLookupChannelIn(handle, channel, &slot, nullptr);
  if (status != 0) return status;
  if (slot->readOnly) return kSonReadOnly;
  return SaveRangeOf(*slot, channel, t1, t2, save);
}

std::int16_t SONSaveRange(SONHandle handle, int channel, std::int32_t t1, std::int32_t t2) {
  return Ranges(handle, channel, t1, t2, 1);
}

std::int16_t SONDiscardRange(SONHandle handle, int channel, std::int32_t t1, std::int32_t t2) {
  return Ranges(handle, channel, t1, t2, 0);
}

std::int16_t SONAdvanceSaveTime(SONHandle handle, SONChannel channel, std::int32_t time) {
  SONFileSlot* slot = nullptr;
  const std::int16_t status = SONLookupChannelIn(handle, channel, &slot, nullptr);
  if (status != 0) return status;
  if (slot->readOnly) return kSonReadOnly;
  LockHolder hold(slot->ChannelLock(channel));
  SONChannelState& state = slot->states[channel];
  // The flag takes over the state of the switches that are due before they are dropped; the other
  // order would lose them. With the flag off and switches 100:on and 300:off, advancing to 200
  // turns the flag on and leaves 300:off waiting.
  state.saving = SavingAt(state, time);
  DropSwitches(state, 0, time);
  state.saveSwitchTime = std::max(state.saveSwitchTime, time);
  return 0;
}

int SONGetSaving(SONHandle handle, SONChannel channel) {
  SONFileSlot* slot = nullptr;
  SONChannelHeader* header = nullptr;
  const std::int16_t status = SONLookupChannelIn(handle, channel, &slot, &header);
  // Errors come back through the same int as the flag, so callers must tell them apart from 0 and
  // 1. Switches still waiting are not taken into account.
  if (status != 0) return status;
  return header->kind == kSonChanOff ? 0 : slot->states[channel].saving;
}

std::int32_t SONDataBytes(SONHandle handle) {
  SONFileSlot* slot = SONSlotOf(handle);
  if (slot == nullptr || !slot->headersAllocated) return kSonNoFile;
  std::int64_t bytes = 0;
  for (std::size_t n = 0; n < slot->channels.size(); ++n) {
    const SONChannelHeader& header = slot->channels[n];
    if (header.kind == kSonChanOff) continue;
    const std::int64_t itemSize = SONItemSizeOf(header, slot->header.alignFlags);
    // Counts each block on disk as full, so a partly filled block adds more than it holds. Three
    // blocks of 100 items of 4 bytes give 1200.
    bytes += static_cast<std::int64_t>(header.blockCount) * header.itemsPerBlock * itemSize;
    SONChannelState& state = slot->states[n];
    const int used = SONUsedBuffers(state);
    for (int b = 0; b < used; ++b) {
      const SONWriteBuffer& buffer = SONBufferFromOldest(state, b);
      // Buffers already on disk are in blockCount and would be counted twice. Of the rest, only
      // the items marked for saving count.
      if (buffer.onDisk == 0 && buffer.itemsToSave > 0) bytes += buffer.itemsToSave * itemSize;
    }
  }
  // The sum is kept in 64 bits and capped at the largest 32-bit value, so a big total does not
  // turn negative and look like an error.
  return static_cast<std::int32_t>(std::min<std::int64_t>(bytes, 0x7FFFFFFF));
}

// Returns 1 when the marker was changed, 0 when no marker has this time or the new time does not
// fit, and otherwise an error status. The item begins with its new time, hence the minimum of 4
// bytes; with fewer bytes than a whole item, the rest of the stored marker is kept.
std::int16_t SONEditMarker(SONHandle handle, SONChannel channel, std::int32_t time,
                           const void* item, int bytes) {
  SONFileSlot* slot = nullptr;
  SONChannelHeader* header = nullptr;
  std::int16_t status = SONLookupChannelIn(handle, channel, &slot, &header);
  if (status != 0) return status;
  const int itemSize = SONItemSizeOf(*header, slot->header.alignFlags);
  if (!IsSonMarkerKind(header->kind) || bytes < 4 || bytes > itemSize) return kSonNoChannel;
  if (slot->readOnly) return kSonReadOnly;
  LockHolder hold(slot->ChannelLock(channel));
  const std::int32_t reference = SONFindBlock(handle, channel, time, time);
  // One value carries both outcomes: zero for no block with this time, below zero for an error.
  if (reference <= 0) return static_cast<std::int16_t>(reference);
  status = SONLoadBlock(handle, channel, reference);
  if (status != 0) return status;
  std::uint8_t* work = slot->workBlock.data();
  SONBlockHeader head = ParseSONBlockHeader(std::span(slot->workBlock).first(kSonBlockHeaderSize));
  int index = 0;
  while (index < head.itemCount &&
         SONItemTime(*header, slot->header.alignFlags, work, index) != time) {
    ++index;
  }
  if (index == head.itemCount) return 0;

  const std::int32_t moved = ByteView(static_cast<const std::uint8_t*>(item), 4).Int32(0);
  if (moved != time) {
    // The items stay in strict time order, across the neighbouring blocks too.
    std::int64_t before = -1;
    std::int64_t after = static_cast<std::int64_t>(kSonMaxTime) + 1;
    if (index > 0) {
      before = SONItemTime(*header, slot->header.alignFlags, work, index - 1);
    } else {
      status = NeighbourTime(*slot, channel, head.previousBlock, true, &before);
      if (status != 0) return status;
    }
    if (index + 1 < head.itemCount) {
      after = SONItemTime(*header, slot->header.alignFlags, work, index + 1);
    } else {
      status = NeighbourTime(*slot, channel, head.nextBlock, false, &after);
      if (status != 0) return status;
    }
    // Refused before anything has been written. Between markers at 100 and 300, one at 200 may
    // move to 299 but not to 300.
    if (moved <= before || moved >= after || moved < 0) return 0;
  }
  std::uint8_t* target = work + kSonBlockHeaderSize + static_cast<std::size_t>(index) * itemSize;
  std::memcpy(target, item, static_cast<std::size_t>(bytes));
  const SONBlockHeader old = head;
  // The head's times follow its first and last items; in a block with a single item both change.
  if (index == 0) head.startTime = moved;
  if (index + 1 == head.itemCount) head.endTime = moved;
  SONWriteBuffer* buffer = SONBufferHolding(*slot, channel, reference);
  // The head is read again from the buffer so that only its two times change and its other fields
  // stay as the buffer has them.
  if (buffer != nullptr) {
    std::memcpy(buffer->block.data() + (target - work), target, static_cast<std::size_t>(itemSize));
    SONBlockHeader held = HeadOf(*buffer);
    held.startTime = head.startTime;
    held.endTime = head.endTime;
    PutSONBlockHeader(held, std::span(buffer->block).first(kSonBlockHeaderSize));
    buffer->changed = 1;
    SONUpdateEarliestBuffered(slot->states[channel]);
  } else {
    status = WriteItemOnDisk(*slot, reference, head, target, itemSize, index);
    if (status != 0) return status;
  }
  // The work block now has the new item but still the old times in its head bytes, so it must not
  // be reused as a copy of this block.
  slot->heldOffset = kSonNoBlock;
  SONChannelState& state = slot->states[channel];
  if (head.startTime != old.startTime || head.endTime != old.endTime) {
    // The lookup table keeps the times of blocks; it is built again from the chain.
    state.lookupCount = 0;
    state.lookupLevel = 0;
    state.blocksSinceLookupEntry = 0;
  }
  // Only the channel's very last marker moves its last time, and it may move it back: changing the
  // marker at 500 to 450 makes the last time 450.
  if (time == state.lastTime && head.nextBlock < 1 && index + 1 == head.itemCount) {
    state.lastTime = moved;
    header->channelLastTime = moved;
    SONRaiseFileLastTime(handle, moved);
    slot->headerChanged = true;
  }
  return 1;
}

std::int16_t SONDeleteChannel(SONHandle handle, SONChannel channel) {
  SONFileSlot* slot = nullptr;
  SONChannelHeader* header = nullptr;
  std::int16_t status = SONLookupChannelIn(handle, channel, &slot, &header);
  if (status != 0) return status;
  if (header->kind == kSonChanOff) return 0;
  if (slot->readOnly) return kSonReadOnly;
  // Keeps an error from linking the chains while the deletion carries on; it is returned at the
  // end ahead of the header status.
  std::int16_t result = 0;
  {
    LockHolder hold(slot->ChannelLock(channel));
    if (header->blockCount > 0) {
      const std::int64_t deleted =
          static_cast<std::int64_t>(header->deletedBlockCount) + header->blockCount;
      // A chain to be reused needs its links, and a count that its field can hold.
      bool keep = header->blockSize % 512 == 0 && header->blockSize > 0 && deleted <= 0xFFFF;
      // In this link state the next links are built first, as the deleted chain is followed from
      // its first block onwards. If that fails, the blocks are given up but the channel is still
      // deleted.
      if (keep && slot->header.linkState == 0) keep = LinkChannel(handle, *slot, channel) == 0;
      if (keep) {
        // Puts this channel's chain in front of the older deleted one: its last block points to
        // the old head, and its first block becomes the new head. The header changes only after
        // the link has been written.
        status = SONSetNextBlock(handle, header->lastBlock, header->deletedChainHead);
        keep = status == 0;
        if (status != 0) result = status;
      }
      if (keep) {
        header->deletedBlockCount = static_cast<std::uint16_t>(deleted);
        header->deletedChainHead = header->firstBlock;
        SONChannelState& state = slot->states[channel];
        // The blocks handed over are sound; a chain they join from the file is checked still.
        state.deletedChainChecked = state.deletedChainChecked || deleted == header->blockCount;
      } else {
        // The older deleted chain is given up too, so count and head always agree.
        header->deletedBlockCount = 0;
        header->deletedChainHead = kSonNoBlock;
      }
    }
    header->kind = kSonChanOff;
    header->blockCount = 0;
    header->firstBlock = kSonNoBlock;
    header->lastBlock = kSonNoBlock;
    header->channelLastTime = 0;
    SONResetChannelState(*slot, channel);
    SONEmptyBuffers(*slot, channel);
    if (slot->heldChannel == channel) slot->heldOffset = kSonNoBlock;
  }
  slot->headerChanged = true;
  status = static_cast<std::int16_t>(SONRecomputeLastTimesOf(*slot));
  if (result == 0 && status < 0) result = status;
  // The other channels' data in their write buffers is newer than their last blocks on disk.
  for (std::size_t n = 0; n < slot->channels.size(); ++n) {
    SONChannelHeader& other = slot->channels[n];
    const std::int32_t held = slot->states[n].lastTime;
    if (other.kind != kSonChanOff && held > other.channelLastTime) {
      other.channelLastTime = held;
      slot->header.fileLastTime = std::max(slot->header.fileLastTime, held);
    }
  }
  status = SONWriteHeadersOf(*slot);
  return result != 0 ? result : status;
}

// Empties each channel but keeps its kind and setup. The chains of deleted blocks go as well,
// because the blocks they point to are cut off the file.
std::int16_t SONClearAllData(SONHandle handle) {
  SONFileSlot* slot = nullptr;
  std::int16_t status = WritableSlot(handle, &slot);
  if (status != 0) return status;
  for (std::size_t n = 0; n < slot->channels.size(); ++n) {
    const auto channel = static_cast<SONChannel>(n);
    LockHolder hold(slot->ChannelLock(channel));
    SONChannelHeader& header = slot->channels[n];
    header.blockCount = 0;
    header.firstBlock = kSonNoBlock;
    header.lastBlock = kSonNoBlock;
    header.deletedBlockCount = 0;
    header.deletedChainHead = kSonNoBlock;
    header.channelLastTime = 0;
    header.currentLevel = header.initialLevel;
    SONResetChannelState(*slot, channel);
    SONEmptyBuffers(*slot, channel);
  }
  slot->header.fileLastTime = 0;
  slot->heldOffset = kSonNoBlock;
  slot->heldChannel = kSonNoChannelHeld;
  slot->fileEnd = slot->header.firstBlockOffset;
  slot->headerChanged = true;
  // The headers are written even when the cut fails, since the channels in memory are already
  // empty; the error from the cut is returned first.
  status = SONTruncateFile(handle, slot->fileEnd);
  const std::int16_t written = SONWriteHeadersOf(*slot);
  return status != 0 ? status : written;
}

std::int16_t SONFlushFile(SONHandle handle, bool releaseBuffers) {
  SONFileSlot* slot = nullptr;
  const std::int16_t status = WritableSlot(handle, &slot);
  if (status != 0) return status;
  std::int16_t result = 0;
  for (std::size_t n = 0; n < slot->channels.size(); ++n) {
    const auto channel = static_cast<SONChannel>(n);
    LockHolder hold(slot->ChannelLock(channel));
    const std::int16_t written = SONWriteChannelBuffers(handle, *slot, channel, releaseBuffers);
    if (written != 0) {
      result = written;
      // Stops at the first channel that fails; the later ones are not written in this call.
      break;
    }
  }
  // The headers describe the blocks that did reach the disk, so they are written in any case,
  // with each channel's last time as its last block on disk holds it: data still in memory, or
  // discarded, is not in the file.
  std::array<std::int32_t, kSonMaxChannels> held{};
  const std::int32_t fileLast = slot->header.fileLastTime;
  // Starts from 0 so that the maximum built up below comes only from the times that go into the
  // headers.
  slot->header.fileLastTime = 0;
  for (std::size_t n = 0; n < slot->channels.size(); ++n) {
    SONChannelHeader& header = slot->channels[n];
    held[n] = header.channelLastTime;
    SONBlockHeader last;
    if (header.kind == kSonChanOff || header.blockCount == 0) {
      header.channelLastTime = 0;
    } else if (SONReadBlockHead(*slot, header.lastBlock, &last) == 0) {
      header.channelLastTime = last.endTime;
    }
    slot->header.fileLastTime = std::max(slot->header.fileLastTime, header.channelLastTime);
  }
  const std::int16_t headers = SONWriteHeadersOf(*slot);
  // Puts the times in memory back, as they also cover buffered data that later calls still depend
  // on.
  for (std::size_t n = 0; n < slot->channels.size(); ++n)
    slot->channels[n].channelLastTime = held[n];
  slot->header.fileLastTime = fileLast;
  if (result == 0) result = headers;
  // The flush stands first in the condition so that it runs even after an earlier error; that
  // error is the one returned.
  if (!NarrowFileFlush(slot->file) && result == 0) result = kSonNoAccess;
  return result;
}

std::int16_t SONWriteHeaders(SONHandle handle) {
  SONFileSlot* slot = SONSlotOf(handle);
  if (slot == nullptr || !slot->headersAllocated) return kSonNoFile;
  // Passes the headers on as they stand in memory, without the swap of last times that
  // SONFlushFile makes.
  return SONWriteHeadersOf(*slot);
}
