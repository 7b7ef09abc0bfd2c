// Inside the filing library: the write buffers of a channel and the writing of their blocks,
// shared by the data writers, the save switches, the marker edits and the flushes.
#pragma once

#include "Son/Filing/SonSlot.h"

// A channel's write buffers form a ring: the ones in use run from the oldest without a break,
// each block later in time than the one before it, and the rest are empty.
int SONUsedBuffers(const SONChannelState& state);
// The n-th buffer from the oldest, and the reference (1 to 64) that names it.
SONWriteBuffer& SONBufferFromOldest(SONChannelState& state, int n);
std::int32_t SONReferenceFromOldest(const SONChannelState& state, int n);
// Sets the earliest buffered time from the oldest buffer (-1 when it is empty).
void SONUpdateEarliestBuffered(SONChannelState& state);
// Makes room for a channel's blocks: the working block buffer, the lookup table and the
// descriptors of the write buffers. -8 when they cannot be allocated.
std::int16_t SONPrepareChannel(SONFileSlot& slot, SONChannel channel);
// Empties every write buffer of the channel, keeping their memory.
void SONEmptyBuffers(SONFileSlot& slot, SONChannel channel);
// Writes one buffer's block when it holds items to save and changed since its last write.
std::int16_t SONWriteBufferBlock(SONHandle handle, SONFileSlot& slot, SONChannel channel,
                                 SONWriteBuffer& buffer);
// Writes the channel's buffers from the oldest; with release they are freed afterwards.
std::int16_t SONWriteChannelBuffers(SONHandle handle, SONFileSlot& slot, SONChannel channel,
                                    bool release);
// The time of item index of a block held in memory.
std::int32_t SONItemTime(const SONChannelHeader& channel, std::uint8_t alignFlags,
                         const std::uint8_t* block, int index);
// The buffer that holds the block a reference names (a buffer reference or the disk offset of
// a buffered block), or null.
SONWriteBuffer* SONBufferHolding(SONFileSlot& slot, SONChannel channel, std::int32_t reference);
// Appends count items of itemSize bytes (waveform items at firstTime + n x divide, others at the
// time in their first four bytes) through the channel's write buffers.
std::int32_t SONAppendItems(SONHandle handle, SONChannel channel, const std::uint8_t* items,
                            std::int32_t count, int itemSize, std::int32_t firstTime);
