// The accessors of the file header and of each channel header.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Son/Filing/SonSlot.h"

namespace {

// A handle without a slot and a slot whose headers are not allocated both give null, so one null
// test lets an accessor use slot->header and slot->channels.
SONFileSlot* HeaderSlot(SONHandle handle) {
  SONFileSlot* slot = SONSlotOf(handle);
  return slot != nullptr && slot->headersAllocated ? slot : nullptr;
}

// The channel's header, or null where the common channel check fails.
SONChannelHeader* ChannelOf(SONHandle handle, SONChannel channel, SONFileSlot** slot = nullptr) {
  SONChannelHeader* header = nullptr;
  // The status code is lost here. Functions that must tell the caller why a lookup failed go
  // through SONLookupChannel or SONLookupChannelIn instead.
  return SONLookupChannelIn(handle, channel, slot, &header) == 0 ? header : nullptr;
}

// SONClose writes the headers back only if this flag is set and the file is writable, so a setter
// that skips it may lose its change at close.
void MarkChanged(SONHandle handle) {
  if (SONFileSlot* slot = SONSlotOf(handle)) slot->headerChanged = true;
}

// The points of one trace of a wave-marker item.
std::uint16_t PointsPerTrace(const SONChannelHeader& channel) {
  // A point takes two bytes in each trace: 128 attached bytes with 2 traces give 128 / 4 = 32
  // points. The zero case keeps the division defined for channels that have no traces.
  return channel.traceCount == 0
             ? 0
             : static_cast<std::uint16_t>(channel.extraBytes / (2 * channel.traceCount));
}

}  // namespace

std::int16_t SONChannelCount(SONHandle handle) {
  const SONFileSlot* slot = HeaderSlot(handle);
  return slot != nullptr ? slot->header.channelCount : -1;
}

std::uint16_t SONGetTickUnits(SONHandle handle) {
  const SONFileSlot* slot = HeaderSlot(handle);
  // Zero stands for a handle without headers. CheckSampling refuses to open a file whose tickUnits
  // is zero, so a freshly opened file does not report it.
  return slot != nullptr ? slot->header.tickUnits : 0;
}

std::uint16_t SONGetAdcTickUnits(SONHandle handle) {
  const SONFileSlot* slot = HeaderSlot(handle);
  return slot != nullptr ? slot->header.adcTickUnits : 0;
}

std::int16_t SONSetTimeUnits(SONHandle handle, std::uint16_t tickUnits,
                             std::uint16_t adcTickUnits) {
  SONFileSlot* slot = HeaderSlot(handle);
  if (slot == nullptr) return -1;
  slot->header.tickUnits = tickUnits;
  // This value also weighs on the version picked at close. Below version 6 a waveform's divide
  // must be a whole multiple of it: a divide of 40 fits with 10 units, stored as 4, but with 16
  // units it forces version 6.
  slot->header.adcTickUnits = adcTickUnits;
  slot->headerChanged = true;
  return 0;
}

double SONAccessTimeBase(SONHandle handle, double timeBase) {
  SONFileSlot* slot = HeaderSlot(handle);
  if (slot == nullptr) return 0.0;
  const double old = slot->header.timeBase;
  // Zero, a negative number and NaN all fail this test, so passing any of them reads the time base
  // without changing it.
  if (timeBase > 0.0) {
    slot->header.timeBase = timeBase;
    slot->headerChanged = true;
  }
  return old;
}

std::int32_t SONGetFileLastTime(SONHandle handle) {
  const SONFileSlot* slot = HeaderSlot(handle);
  // This is the time stored in the file header; the channels are not consulted, unlike in
  // SONGetLastTime.
  return slot != nullptr ? slot->header.fileLastTime : -1;
}

std::int32_t SONGetLastTime(SONHandle handle) {
  const SONFileSlot* slot = HeaderSlot(handle);
  if (slot == nullptr) return -1;
  std::int32_t largest = 0;
  for (const SONChannelHeader& channel : slot->channels) {
    // A negative channel time ends the scan and is returned as it stands, even if other channels
    // hold later times: 500 and 300 give 500, but 500 and -1 give -1.
    if (channel.channelLastTime < 0) return channel.channelLastTime;
    largest = std::max(largest, channel.channelLastTime);
  }
  return largest;
}

std::int32_t SONRecomputeLastTimes(SONHandle handle) {
  SONFileSlot* slot = HeaderSlot(handle);
  // The result is a status, 0 on success, and not a time. Each used channel's time is taken from
  // the head of its last block; a failed read stops the pass, leaving the channels before it
  // updated and the file time as it was.
  return slot != nullptr ? SONRecomputeLastTimesOf(*slot) : kSonNoFile;
}

void SONRaiseFileLastTime(SONHandle handle, std::int32_t time) {
  SONFileSlot* slot = HeaderSlot(handle);
  // The time can only rise: with 1000 stored, 900 and 1000 are ignored and leave the header
  // unmarked, while 1200 replaces it.
  if (slot == nullptr || time <= slot->header.fileLastTime) return;
  slot->header.fileLastTime = time;
  slot->headerChanged = true;
}

std::int32_t SONGetFirstBlockOffset(SONHandle handle) {
  const SONFileSlot* slot = HeaderSlot(handle);
  return slot != nullptr ? slot->header.firstBlockOffset : -1;
}

std::int16_t SONFileVersion(SONHandle handle) {
  const SONFileSlot* slot = HeaderSlot(handle);
  // header.formatVersion cannot serve here, because opening sets it to the newest version once the
  // file is accepted. versionAtOpen keeps the number read from the file until SONWriteHeadersOf
  // replaces it.
  return slot != nullptr ? static_cast<std::int16_t>(slot->versionAtOpen) : -1;
}

void SONGetFileComment(SONHandle handle, int index, char* buffer, int limit) {
  if (buffer == nullptr || limit < 0) return;
  // Ending the string before the other checks gives the caller an empty text for a bad handle or
  // index. The buffer needs room for this byte even when limit is 0.
  buffer[0] = 0;
  const SONFileSlot* slot = HeaderSlot(handle);
  if (slot == nullptr || index < 0 || index >= kSonFileCommentCount) return;
  CopySONText(slot->header.fileComments[index], buffer, static_cast<std::size_t>(limit));
}

void SONSetFileComment(SONHandle handle, int index, const char* text) {
  SONFileSlot* slot = HeaderSlot(handle);
  if (slot == nullptr || index < 0 || index >= kSonFileCommentCount) return;
  StoreSONText(slot->header.fileComments[index], text);
  slot->headerChanged = true;
}

std::int16_t SONAccessCreationDate(SONHandle handle, SONTimeDate* out, const SONTimeDate* in) {
  SONFileSlot* slot = HeaderSlot(handle);
  if (slot == nullptr) return kSonNoFile;
  std::int16_t result = 0;
  // The old date goes out before the new one is stored, so one call can exchange them. The two
  // pointers must name different objects, or the new date is overwritten before it is read.
  if (out != nullptr) {
    *out = slot->header.creationDate;
    // The result describes the old date, as judged by SONCheckTimeDate; it stays 0 when no old
    // date was asked for.
    result = static_cast<std::int16_t>(SONCheckTimeDate(*out));
  }
  if (in != nullptr) {
    // Only a check result of exactly 1 lets a date in. On refusal the header keeps its date, but
    // out has already been filled.
    if (SONCheckTimeDate(*in) != 1) return kSonBadParameter;
    slot->header.creationDate = *in;
    slot->headerChanged = true;
  }
  return result;
}

std::int16_t SONAccessCreatorTag(SONHandle handle, std::uint8_t* out, const std::uint8_t* in) {
  SONFileSlot* slot = HeaderSlot(handle);
  if (slot == nullptr) return kSonNoFile;
  // The tag is eight raw bytes with no terminator, so both pointers must reach eight bytes. It is
  // read out before the new one goes in, which again calls for separate buffers.
  if (out != nullptr) std::memcpy(out, slot->header.creatorTag.data(), 8);
  if (in != nullptr) {
    std::memcpy(slot->header.creatorTag.data(), in, 8);
    slot->headerChanged = true;
  }
  return 0;
}

// Mode -1 asks for the flag, -2 asks whether both layouts are the same for this file, and 1 and 0
// try to turn item alignment on and off.
std::int16_t SONAlignControl(SONHandle handle, int mode) {
  SONFileSlot* slot = HeaderSlot(handle);
  if (slot == nullptr) return -1;
  std::uint8_t& flags = slot->header.alignFlags;
  if (mode == -1) return flags & kSonAlignItems;
  // Padding changes the layout only where attached data is not already a multiple of 4.
  const bool layoutsDiffer =
      std::any_of(slot->channels.begin(), slot->channels.end(), [](const SONChannelHeader& c) {
        // Attached data of 8 bytes is laid out alike with and without padding; 10 bytes is not.
        // One such channel is enough to make the layouts differ.
        return (c.kind == kSonAdcMark || c.kind == kSonTextMark) && c.extraBytes % 4 != 0;
      });
  // Only the two modes that change the flag are refused for a read-only file; the queries still
  // work there.
  if ((mode == 0 || mode == 1) && slot->readOnly) return kSonReadOnly;
  if (mode < -2 || mode > 1) return kSonBadParameter;
  if (mode == -2) return layoutsDiffer ? 0 : 1;
  if (mode == 1) {
    // Turning the flag on would change where items are expected in such channels, so it is left as
    // it was and 0 is returned.
    if (layoutsDiffer) return 0;
    // With this flag set, ChooseCloseVersion closes the file as version 7; below that version it
    // clears the flags.
    flags |= kSonAlignItems;
    slot->headerChanged = true;
    return 1;
  }
  // A flag already in force stays while some channel depends on the padding, and the 1 tells the
  // caller that alignment is still on.
  if ((flags & kSonAlignItems) != 0 && layoutsDiffer) return 1;
  flags &= static_cast<std::uint8_t>(~kSonAlignItems);
  slot->headerChanged = true;
  return 0;
}

std::uint16_t SONExtraDataSize(SONHandle handle) {
  const SONFileSlot* slot = HeaderSlot(handle);
  return slot != nullptr ? slot->header.extraDataSize : 0;
}

std::int16_t SONAccessExtraData(SONHandle handle, void* buffer, std::uint16_t count,
                                std::uint16_t offset, bool write) {
  SONFileSlot* slot = HeaderSlot(handle);
  if (slot == nullptr) return -1;
  const std::uint32_t size = slot->header.extraDataSize;
  // The sum is formed in 32 bits, so a count of 65535 at offset 10 gives 65545 and is refused
  // instead of wrapping to 9. A file without an extra area refuses even a count of 0.
  if (size == 0 || static_cast<std::uint32_t>(count) + offset > size) return kSonNoExtra;
  // The extra area follows the file header and the channel table. Its bytes go straight to or from
  // the file, so headerChanged is not involved.
  const std::int32_t at = kSonFileHeaderSize + slot->header.channelTableSize + offset;
  return write ? SONWriteAtSlot(*slot, buffer, count, at) : SONReadAtSlot(*slot, buffer, count, at);
}

std::int32_t SONFileBytes(SONHandle handle) {
  const SONFileSlot* slot = HeaderSlot(handle);
  if (slot == nullptr) return -1;
  std::int64_t bytes = slot->fileEnd;
  for (std::size_t n = 0; n < slot->channels.size(); ++n) {
    const SONChannelState& state = slot->states[n];
    if (!state.HasWriteBuffers()) continue;
    std::int64_t pending = 0;
    for (int i = 0; i < state.buffersAllocated; ++i) {
      const SONWriteBuffer& buffer = (*state.buffers)[i];
      // Only buffers that hold items and are not yet on disk can add to the file's length.
      if (buffer.onDisk == 0 && ParseSONBlockHeader(buffer.block).itemCount > 0) ++pending;
    }
    // Deleted blocks are set against the pending ones: 5 pending and 2 deleted blocks of 512 bytes
    // add 3 * 512 = 1536 bytes.
    pending -= slot->channels[n].deletedBlockCount;
    // More deleted than pending blocks give a negative count, which must not shrink the total
    // below fileEnd.
    if (pending > 0) bytes += pending * slot->channels[n].blockSize;
  }
  // The total is kept in 64 bits and capped at the largest value the return type holds.
  return static_cast<std::int32_t>(std::min<std::int64_t>(bytes, 0x7FFFFFFF));
}

std::int16_t SONLookupChannel(SONHandle handle, SONChannel channel, SONChannelHeader** header) {
  return SONLookupChannelIn(handle, channel, nullptr, header);
}

SONChannelHeader* SONChannelHeaderOf(SONHandle handle, SONChannel channel) {
  // The pointer leads to the live header, not a copy. Nothing is marked here, so a caller that
  // changes the header must set headerChanged as well.
  return ChannelOf(handle, channel);
}

int SONGetChannelKind(SONHandle handle, SONChannel channel) {
  const SONChannelHeader* header = ChannelOf(handle, channel);
  return header != nullptr ? header->kind : 0;
}

int SONItemSize(SONHandle handle, SONChannel channel) {
  SONFileSlot* slot = nullptr;
  const SONChannelHeader* header = ChannelOf(handle, channel, &slot);
  // The size depends on the file's alignment flags as well as on the channel, which is why the
  // slot is fetched along with the header.
  return header != nullptr ? SONItemSizeOf(*header, slot->header.alignFlags) : 0;
}

std::int32_t SONGetDivide(SONHandle handle, SONChannel channel) {
  SONChannelHeader* header = nullptr;
  const std::int16_t status = SONLookupChannel(handle, channel, &header);
  if (status != 0) return status;
  // A channel that is off reports 1, so a caller can still multiply or divide by the result; a
  // negative status must be ruled out first.
  return header->kind == kSonChanOff ? 1 : header->divide;
}

std::int32_t SONGetChannelLastTime(SONHandle handle, SONChannel channel) {
  SONChannelHeader* header = nullptr;
  const std::int16_t status = SONLookupChannel(handle, channel, &header);
  if (status != 0) return status;
  return header->kind == kSonChanOff ? 0 : header->channelLastTime;
}

std::int32_t SONReadLastBlockTime(SONHandle handle, SONChannel channel) {
  SONFileSlot* slot = nullptr;
  SONChannelHeader* header = nullptr;
  const std::int16_t status = SONLookupChannelIn(handle, channel, &slot, &header);
  if (status != 0) return status;
  // Without a block there is no head to read, and 0 is the answer rather than an error.
  if (header->kind == kSonChanOff || header->blockCount == 0) return 0;
  SONBlockHeader block;
  // The time comes from the block itself, so it can differ from the channelLastTime kept in the
  // header.
  const std::int16_t read = SONReadBlockHead(*slot, header->lastBlock, &block);
  return read != 0 ? read : block.endTime;
}

int SONGetTraceCount(SONHandle handle, SONChannel channel) {
  SONChannelHeader* header = nullptr;
  const std::int16_t status = SONLookupChannel(handle, channel, &header);
  if (status != 0) return status;
  // The field is a trace count only for wave markers; in older layouts it holds a waveform
  // channel's divider, so other kinds answer 1.
  return header->kind == kSonAdcMark ? header->traceCount : 1;
}

int SONGetPhysicalChannel(SONHandle handle, SONChannel channel) {
  const SONChannelHeader* header = ChannelOf(handle, channel);
  return header != nullptr && header->kind != kSonChanOff ? header->physicalChannel : -1;
}

void SONGetChannelComment(SONHandle handle, SONChannel channel, char* buffer, int limit) {
  if (buffer == nullptr || limit < 0) return;
  buffer[0] = 0;
  if (const SONChannelHeader* header = ChannelOf(handle, channel)) {
    CopySONText(header->channelComment, buffer, static_cast<std::size_t>(limit));
  }
}

void SONSetChannelComment(SONHandle handle, SONChannel channel, const char* text) {
  if (SONChannelHeader* header = ChannelOf(handle, channel)) {
    StoreSONText(header->channelComment, text);
    MarkChanged(handle);
  }
}

void SONGetChannelTitle(SONHandle handle, SONChannel channel, char* buffer) {
  if (buffer == nullptr) return;
  buffer[0] = 0;
  if (const SONChannelHeader* header = ChannelOf(handle, channel)) {
    // There is no limit parameter: the copy is bounded by the title field's own capacity, and the
    // caller's buffer must be sized for a full title.
    CopySONText(header->channelTitle, buffer, decltype(header->channelTitle)::kCapacity);
  }
}

void SONSetChannelTitle(SONHandle handle, SONChannel channel, const char* text) {
  if (SONChannelHeader* header = ChannelOf(handle, channel)) {
    StoreSONText(header->channelTitle, text);
    MarkChanged(handle);
  }
}

void SONGetAdcInfo(SONHandle handle, SONChannel channel, float* scale, float* offset, char* units,
                   std::uint16_t* points, std::int16_t* preTrigger) {
  const SONChannelHeader* header = ChannelOf(handle, channel);
  // On a failed lookup or another kind no output is touched, so callers should set their variables
  // beforehand.
  if (header == nullptr || !IsSonSampledKind(header->kind)) return;
  const bool waveMarks = header->kind == kSonAdcMark;
  if (scale != nullptr) *scale = header->channelScale;
  if (offset != nullptr) *offset = header->channelOffset;
  if (units != nullptr) CopySONText(header->channelUnits, units, 5);
  if (points != nullptr) *points = waveMarks ? PointsPerTrace(*header) : 1;
  if (preTrigger != nullptr) *preTrigger = waveMarks ? header->preTrigger : 0;
}

void SONGetMarkerInfo(SONHandle handle, SONChannel channel, char* units, std::uint16_t* points,
                      std::int16_t* preTrigger) {
  const SONChannelHeader* header = ChannelOf(handle, channel);
  // This is a range test on the kind numbers, so a new kind numbered between these two would be
  // let in as well.
  if (header == nullptr || header->kind < kSonAdcMark || header->kind > kSonTextMark) return;
  if (units != nullptr) CopySONText(header->channelUnits, units, 5);
  // What is counted depends on the kind. 80 attached bytes are 40 points for a wave marker with
  // one trace, 20 values for kSonRealMark and 80 bytes for the remaining kind.
  if (points != nullptr) {
    *points = header->kind == kSonAdcMark    ? PointsPerTrace(*header)
              : header->kind == kSonRealMark ? static_cast<std::uint16_t>(header->extraBytes / 4)
                                             : header->extraBytes;
  }
  if (preTrigger != nullptr) *preTrigger = header->kind == kSonAdcMark ? header->preTrigger : 0;
}

void SONGetValueRange(SONHandle handle, SONChannel channel, float* low, float* high) {
  const SONChannelHeader* header = ChannelOf(handle, channel);
  if (header == nullptr) return;
  // A channel that is off keeps this range of 0 to 1; a failed lookup has already returned with
  // the outputs untouched.
  float from = 0.0f;
  float to = 1.0f;
  if (IsSonSampledKind(header->kind)) {
    // The range spans five scale units either side of the offset: scale 2 and offset 1 give -9 to
    // 11. A negative scale puts low above high.
    from = header->channelOffset - 5.0f * header->channelScale;
    to = header->channelOffset + 5.0f * header->channelScale;
  } else if (header->kind == kSonRealMark) {
    from = header->LowValue();
    to = header->HighValue();
  } else if (header->kind != kSonChanOff) {
    to = header->idealRate;
  }
  if (low != nullptr) *low = from;
  if (high != nullptr) *high = to;
}

float SONIdealRate(SONHandle handle, SONChannel channel, float rate) {
  SONChannelHeader* header = ChannelOf(handle, channel);
  if (header == nullptr) return 0.0f;
  const float old = header->idealRate;
  // Zero is a rate that can be stored; a negative number or NaN only reads the old one.
  if (rate >= 0.0f) {
    header->idealRate = rate;
    MarkChanged(handle);
  }
  return old;
}

void SONGetChannelLimits(SONHandle handle, SONChannel channel, float* rate, float* low,
                         float* high) {
  // The negative rate makes this call a pure read, so asking for the limits does not mark the
  // header as changed.
  const float old = SONIdealRate(handle, channel, -1.0f);
  if (rate != nullptr) *rate = old;
  SONGetValueRange(handle, channel, low, high);
}

std::int16_t SONSetRealMarkRange(SONHandle handle, SONChannel channel, float low, float high) {
  SONChannelHeader* header = ChannelOf(handle, channel);
  // Zero here means nothing was done, so the result alone does not prove that a range was stored.
  if (header == nullptr || header->kind != kSonRealMark) return 0;
  if (low > high) return kSonBadParameter;
  // For this kind the scale and offset fields hold the low and high limits, so code that reads
  // them must look at the kind first.
  header->channelScale = low;
  header->channelOffset = high;
  MarkChanged(handle);
  return 0;
}

void SONSetChannelUnits(SONHandle handle, SONChannel channel, const char* text) {
  SONChannelHeader* header = ChannelOf(handle, channel);
  if (header == nullptr) return;
  if (IsSonSampledKind(header->kind) || header->kind == kSonRealMark) {
    StoreSONText(header->channelUnits, text);
    MarkChanged(handle);
  }
}

void SONSetChannelScale(SONHandle handle, SONChannel channel, float scale) {
  SONChannelHeader* header = ChannelOf(handle, channel);
  if (header == nullptr || !IsSonSampledKind(header->kind)) return;
  // A scale of zero would collapse the value range to the offset alone, and CheckSampling refuses
  // a waveform or wave marker whose scale is NaN when the file is next opened.
  if (scale == 0.0f || std::isnan(scale)) return;
  header->channelScale = scale;
  MarkChanged(handle);
}

void SONSetChannelOffset(SONHandle handle, SONChannel channel, float offset) {
  SONChannelHeader* header = ChannelOf(handle, channel);
  if (header == nullptr || !IsSonSampledKind(header->kind)) return;
  header->channelOffset = offset;
  MarkChanged(handle);
}

int SONGetBlockSize(SONHandle handle, SONChannel channel) {
  const SONChannelHeader* header = ChannelOf(handle, channel);
  return header != nullptr ? header->blockSize : 0;
}

int SONGetItemsPerBlock(SONHandle handle, SONChannel channel) {
  const SONChannelHeader* header = ChannelOf(handle, channel);
  return header != nullptr ? header->itemsPerBlock : 0;
}

int SONGetBlockCount(SONHandle handle, SONChannel channel) {
  const SONChannelHeader* header = ChannelOf(handle, channel);
  return header != nullptr ? header->blockCount : 0;
}

int SONGetDeletedBlockCount(SONHandle handle, SONChannel channel) {
  const SONChannelHeader* header = ChannelOf(handle, channel);
  return header != nullptr ? header->deletedBlockCount : 0;
}

int SONFindFreeChannel(SONHandle handle) {
  const SONFileSlot* slot = HeaderSlot(handle);
  if (slot == nullptr) return -1;
  for (std::size_t n = 0; n < slot->channels.size(); ++n) {
    // The channel is found but not reserved: until its kind is changed, another call returns the
    // same number.
    if (slot->channels[n].kind == kSonChanOff) return static_cast<int>(n);
  }
  // This separates a file with every channel in use from a handle without headers, which gives -1.
  return kSonNoChannel;
}
