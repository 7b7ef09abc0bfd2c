// Reading channel data: event times, marker heads and items, waveform samples and the item
// before a time. Each read holds the channel's lock and walks the channel's blocks through the
// working block buffer, from the block that SONFindBlock names.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <type_traits>
#include <vector>

#include "Common/ByteView.h"
#include "Common/StoredSamples.h"
#include "Son/Filing/SonSlot.h"

namespace {

// 1 / 6553.6: a sample of full scale maps to five times the channel's scale.
constexpr double kSampleUnit = 0.000152587890625;

// The block in the working buffer, seen as its head and its items.
class LoadedBlock {
 public:
  LoadedBlock(const SONFileSlot& slot, SONChannel channel)
      : view_(slot.workBlock.data(), slot.channels[channel].blockSize),
        itemSize_(SONItemSizeOf(slot.channels[channel], slot.header.alignFlags)),
        head_(ParseSONBlockHeader(std::span(slot.workBlock).first(kSonBlockHeaderSize))) {}

  const SONBlockHeader& Head() const { return head_; }
  int Count() const { return head_.itemCount; }
  std::int32_t Time(int item) const { return view_.Int32(Offset(item)); }
  SONMarker Marker(int item) const {
    SONMarker marker{.time = Time(item)};
    view_.Copy(Offset(item) + 4, marker.codes, 4);
    return marker;
  }
  ByteView Item(int item) const { return view_.Sub(Offset(item), itemSize_); }
  // The one sample of a waveform item.
  std::int16_t Sample(int item) const { return view_.Int16(Offset(item)); }
  float RealSample(int item) const { return view_.Float32(Offset(item)); }
  int ItemSize() const { return itemSize_; }
  // The one samples of items first .. first + count - 1, as store(m, sample) for m from 0:
  // straight from the block's bytes when they all lie in it, else one by one.
  template <typename T, typename Store>
  void EachSample(std::int64_t first, std::int64_t count, Store store) const {
    const std::uint64_t at = kSonBlockHeaderSize + static_cast<std::uint64_t>(first) * itemSize_;
    if (view_.Has(at, static_cast<std::uint64_t>(count) * itemSize_)) {
      stored::ForEach<T>(view_.Data() + at, static_cast<std::size_t>(itemSize_),
                         static_cast<std::size_t>(count), view_.Order(), store);
      return;
    }
    for (std::int64_t m = 0; m < count; ++m) {
      const int item = static_cast<int>(first + m);
      if constexpr (std::is_same_v<T, float>) {
        store(static_cast<std::size_t>(m), RealSample(item));
      } else {
        store(static_cast<std::size_t>(m), Sample(item));
      }
    }
  }

 private:
  std::uint64_t Offset(int item) const {
    return kSonBlockHeaderSize + static_cast<std::uint64_t>(item) * itemSize_;
  }
  ByteView view_;
  int itemSize_;
  SONBlockHeader head_;
};

// Moves a read along the chain, counting blocks so that a looping chain ends as damaged.
class BlockCursor {
 public:
  BlockCursor(SONHandle handle, SONFileSlot& slot, SONChannel channel)
      : handle_(handle), slot_(slot), channel_(channel) {}

  std::int16_t Load(std::int32_t reference) {
    if (++loaded_ > SONChainLimit(slot_, channel_)) return kSonCorruptFile;
    const bool following = loaded_ > 1;
    const std::int32_t previousEnd = following ? Block().Head().endTime : 0;
    const std::int16_t status = SONLoadBlock(handle_, channel_, reference);
    if (status != 0) return status;
    // A chain runs forward in time; one that turns back is damaged (and may loop).
    const SONBlockHeader head = Block().Head();
    if (following && head.itemCount > 0 && head.startTime < previousEnd) return kSonCorruptFile;
    return 0;
  }
  // For the moves back along the chain, which meet earlier blocks by design.
  std::int16_t LoadEarlier(std::int32_t reference) {
    if (++loaded_ > SONChainLimit(slot_, channel_)) return kSonCorruptFile;
    return SONLoadBlock(handle_, channel_, reference);
  }
  LoadedBlock Block() const { return LoadedBlock(slot_, channel_); }

 private:
  SONHandle handle_;
  SONFileSlot& slot_;
  SONChannel channel_;
  std::int32_t loaded_ = 0;
};

bool Passes(const SONMarker& marker, const SONMarkerFilter* filter) {
  return filter == nullptr || SONFilterMatch(marker, filter) != 0;
}

// What a read of markers does with each item it meets: store it, or stop there.
enum class ItemStep { kStore, kSkip, kStop };

// The walk shared by the readers of event times, marker heads and marker items: items before
// t1 in the first block are passed over, then decide() chooses for each item; the next block is
// loaded while room is left, the block links on and it does not end after t2.
template <typename Decide, typename Store>
std::int32_t WalkItems(SONHandle handle, SONFileSlot& slot, SONChannel channel, std::int32_t first,
                       std::int32_t maximum, std::int32_t t1, std::int32_t t2,
                       std::uint8_t* levelAtT1, Decide decide, Store store) {
  BlockCursor cursor(handle, slot, channel);
  std::int16_t status = cursor.Load(first);
  if (status != 0) return status;
  std::int32_t count = 0;
  bool firstBlock = true;
  for (;;) {
    const LoadedBlock block = cursor.Block();
    int item = 0;
    if (firstBlock) {
      while (item < block.Count() && block.Time(item) < t1) ++item;
      // Every event toggles the level, so the events passed over give the level at t1.
      if (levelAtT1 != nullptr) {
        *levelAtT1 = static_cast<std::uint8_t>(((block.Head().levelFlags & 1) ^ item) & 1);
      }
      firstBlock = false;
    }
    for (; item < block.Count() && count < maximum; ++item) {
      const ItemStep step = decide(block, item);
      if (step == ItemStep::kStop) return count;
      if (step == ItemStep::kStore) store(block, item, count++);
    }
    const SONBlockHeader& head = block.Head();
    if (count >= maximum || head.nextBlock < 1 || head.endTime > t2) return count;
    status = cursor.Load(head.nextBlock);
    if (status != 0) return status;
  }
}

// The common checks of a read: handle, channel and a kind that the read serves.
template <typename KindTest>
std::int16_t CheckRead(SONHandle handle, SONChannel channel, KindTest kindFits, SONFileSlot** slot,
                       SONChannelHeader** header) {
  const std::int16_t status = SONLookupChannelIn(handle, channel, slot, header);
  if (status != 0) return status;
  return kindFits((*header)->kind) ? 0 : kSonNoChannel;
}

bool EventOrMarkerKind(int kind) { return IsSonEventKind(kind) || IsSonMarkerKind(kind); }

std::int16_t RealWaveToAdc(float value, const SONChannelHeader& header) {
  const double factor = header.channelScale == 0.0f ? 0.0 : 6553.6 / header.channelScale;
  const double sample = (static_cast<double>(value) - header.channelOffset) * factor;
  if (std::isnan(sample)) return 0;
  if (sample > 32767.0) return 32767;
  if (sample < -32768.0) return -32768;
  return static_cast<std::int16_t>(sample);
}

// Samples of a waveform channel (kinds 1 and 9) from t1 to t2, stopping at the first gap;
// put(index, block, item, count) stores samples item .. item + count - 1 of the block from
// position index on.
template <typename Put>
std::int32_t ReadWaveform(SONHandle handle, SONFileSlot& slot, SONChannel channel,
                          std::int32_t maximum, std::int32_t t1, std::int32_t t2,
                          std::int32_t* firstTime, Put put) {
  const std::int32_t found = SONFindBlock(handle, channel, t1, t2);
  if (found <= 0) return found;
  BlockCursor cursor(handle, slot, channel);
  std::int16_t status = cursor.Load(found);
  if (status != 0) return status;
  const std::int64_t divide = slot.channels[channel].divide;
  std::int32_t count = 0;
  bool firstBlock = true;
  for (;;) {
    const LoadedBlock block = cursor.Block();
    const SONBlockHeader& head = block.Head();
    std::int64_t item = 0;
    if (firstBlock) {
      if (head.startTime < t1)
        item = (static_cast<std::int64_t>(t1) - head.startTime + divide - 1) / divide;
      if (firstTime != nullptr)
        *firstTime = static_cast<std::int32_t>(head.startTime + item * divide);
      firstBlock = false;
    }
    // The block's samples up to the last one not after t2, within the room left.
    const std::int64_t last = std::min<std::int64_t>(
        {block.Count() - 1, (static_cast<std::int64_t>(t2) - head.startTime) / divide,
         item + (maximum - count) - 1});
    if (item <= last) {
      put(count, block, item, last - item + 1);
      count += static_cast<std::int32_t>(last - item + 1);
    }
    // The next sample, the first of a contiguous next block, would lie after t2: t2 may fall
    // between the last sample of this block and the first of the next.
    if (head.endTime + divide > t2 || count >= maximum || head.nextBlock < 1) return count;
    const std::int32_t previousEnd = head.endTime;
    status = cursor.Load(head.nextBlock);
    if (status != 0) return status;
    // One read never crosses a gap in the sampling.
    if (cursor.Block().Head().startTime != previousEnd + divide) return count;
  }
}

// Trace 0 of the wave-marker items of a kind-6 channel, read as one waveform.
std::int32_t ReadWaveMarkSamples(SONHandle handle, SONFileSlot& slot, SONChannel channel,
                                 std::int16_t* samples, std::int32_t maximum, std::int32_t t1,
                                 std::int32_t t2, std::int32_t* firstTime,
                                 const SONMarkerFilter* filter) {
  const SONChannelHeader& header = slot.channels[channel];
  const std::int64_t traces = header.traceCount;
  const std::int64_t points = header.extraBytes / (2 * traces);
  const std::int64_t divide = header.divide;
  const std::int64_t span = (points - 1) * divide;
  std::vector<std::uint8_t> item;
  try {
    item.assign(static_cast<std::size_t>(SONItemSizeOf(header, slot.header.alignFlags)), 0);
  } catch (const std::bad_alloc&) {
    return kSonOutOfMemory;
  }
  if (t1 >= t2 || points < 1) return 0;
  std::int64_t t = t1;
  std::int32_t count = 0;
  bool firstItem = true;
  while (count < maximum) {
    const std::int64_t from = std::max<std::int64_t>(t - span, 0);
    const std::int32_t read = SONReadMarkerItems(handle, channel, item.data(), 1,
                                                 static_cast<std::int32_t>(from), t2, filter);
    if (read < 0) return read;
    if (read == 0) break;
    const ByteView view(item.data(), item.size());
    const std::int64_t itemTime = view.Int32(0);
    std::int64_t n = itemTime >= t ? 0 : (t - itemTime + divide - 1) / divide;
    const std::int64_t sampleTime = itemTime + n * divide;
    if (firstItem) {
      if (firstTime != nullptr) *firstTime = static_cast<std::int32_t>(sampleTime);
      firstItem = false;
    } else if (sampleTime != t) {
      break;
    }
    const std::int64_t last = std::min(points - 1, (t2 - itemTime) / divide);
    if (n > last) break;
    for (; n <= last && count < maximum; ++n) {
      samples[count++] = view.Int16(8 + 2 * (n * traces));
    }
    t = itemTime + n * divide;
    if (t >= t2) break;
  }
  return count;
}

}  // namespace

std::int32_t SONReadEventTimes(SONHandle handle, SONChannel channel, std::int32_t* times,
                               std::int32_t maximum, std::int32_t t1, std::int32_t t2,
                               std::uint8_t* level, const SONMarkerFilter* filter) {
  SONFileSlot* slot = nullptr;
  SONChannelHeader* header = nullptr;
  const std::int16_t status = CheckRead(handle, channel, EventOrMarkerKind, &slot, &header);
  if (status != 0) return status;
  LockHolder hold(slot->ChannelLock(channel));
  const bool levels = IsSonEventKind(header->kind);
  if (t1 < 0) t1 = 0;
  const std::int32_t found = SONFindBlock(handle, channel, t1, t2);
  if (found < 0) return found;
  if (found == 0) {
    if (levels && level != nullptr) {
      // The level at t1: after the last event when none follows, else before the next block.
      const std::int32_t after = SONFindBlock(handle, channel, t1, kSonMaxTime);
      if (after < 0) return after;
      if (after == 0) {
        *level = header->currentLevel;
      } else {
        const std::int16_t load = SONLoadBlock(handle, channel, after);
        if (load != 0) return load;
        // The block's starting level, toggled by each of its events before t1.
        const LoadedBlock block(*slot, channel);
        int before = 0;
        while (before < block.Count() && block.Time(before) < t1) ++before;
        *level = static_cast<std::uint8_t>(((block.Head().levelFlags & 1) ^ before) & 1);
      }
    }
    return 0;
  }
  return WalkItems(
      handle, *slot, channel, found, maximum, t1, t2, levels ? level : nullptr,
      [&](const LoadedBlock& block, int item) {
        const std::int32_t time = block.Time(item);
        if (levels) return time > t2 ? ItemStep::kStop : ItemStep::kStore;
        if (time > t2 || time < t1) return ItemStep::kStop;
        return Passes(block.Marker(item), filter) ? ItemStep::kStore : ItemStep::kSkip;
      },
      [&](const LoadedBlock& block, int item, std::int32_t at) { times[at] = block.Time(item); });
}

namespace {

// The walk of SONReadMarkers and SONReadMarkerItems: every item from t1 that passes the filter,
// up to the first after t2.
template <typename Store>
std::int32_t ReadMarkerWalk(SONHandle handle, SONChannel channel, std::int32_t maximum,
                            std::int32_t t1, std::int32_t t2, const SONMarkerFilter* filter,
                            Store store) {
  SONFileSlot* slot = nullptr;
  SONChannelHeader* header = nullptr;
  const std::int16_t status = CheckRead(handle, channel, IsSonMarkerKind, &slot, &header);
  if (status != 0) return status;
  LockHolder hold(slot->ChannelLock(channel));
  if (t1 < 0) t1 = 0;
  const std::int32_t found = SONFindBlock(handle, channel, t1, t2);
  if (found <= 0) return found;
  return WalkItems(
      handle, *slot, channel, found, maximum, t1, t2, nullptr,
      [&](const LoadedBlock& block, int item) {
        if (block.Time(item) > t2) return ItemStep::kStop;
        return Passes(block.Marker(item), filter) ? ItemStep::kStore : ItemStep::kSkip;
      },
      store);
}

}  // namespace

std::int32_t SONReadMarkers(SONHandle handle, SONChannel channel, SONMarker* markers,
                            std::int32_t maximum, std::int32_t t1, std::int32_t t2,
                            const SONMarkerFilter* filter) {
  return ReadMarkerWalk(handle, channel, maximum, t1, t2, filter,
                        [&](const LoadedBlock& block, int item, std::int32_t at) {
                          markers[at] = block.Marker(item);
                        });
}

std::int32_t SONReadMarkerItems(SONHandle handle, SONChannel channel, void* items,
                                std::int32_t maximum, std::int32_t t1, std::int32_t t2,
                                const SONMarkerFilter* filter) {
  auto* out = static_cast<std::uint8_t*>(items);
  return ReadMarkerWalk(handle, channel, maximum, t1, t2, filter,
                        [&](const LoadedBlock& block, int item, std::int32_t at) {
                          const std::size_t size = static_cast<std::size_t>(block.ItemSize());
                          block.Item(item).Copy(0, out + at * size, size);
                        });
}

std::int32_t SONReadAdcSamples(SONHandle handle, SONChannel channel, std::int16_t* samples,
                               std::int32_t maximum, std::int32_t t1, std::int32_t t2,
                               std::int32_t* firstTime, const SONMarkerFilter* filter) {
  SONFileSlot* slot = nullptr;
  SONChannelHeader* header = nullptr;
  const std::int16_t status = CheckRead(handle, channel, IsSonSampledKind, &slot, &header);
  if (status != 0) return status;
  if (header->kind == kSonAdcMark) {
    return ReadWaveMarkSamples(handle, *slot, channel, samples, maximum, t1, t2, firstTime, filter);
  }
  LockHolder hold(slot->ChannelLock(channel));
  if (header->kind == kSonAdc) {
    return ReadWaveform(
        handle, *slot, channel, maximum, t1, t2, firstTime,
        [&](std::int32_t at, const LoadedBlock& block, std::int64_t item, std::int64_t n) {
          block.EachSample<std::int16_t>(
              item, n, [&](std::size_t m, std::int16_t sample) { samples[at + m] = sample; });
        });
  }
  return ReadWaveform(
      handle, *slot, channel, maximum, t1, t2, firstTime,
      [&](std::int32_t at, const LoadedBlock& block, std::int64_t item, std::int64_t n) {
        block.EachSample<float>(item, n, [&](std::size_t m, float value) {
          samples[at + m] = RealWaveToAdc(value, *header);
        });
      });
}

std::int32_t SONReadRealSamples(SONHandle handle, SONChannel channel, float* values,
                                std::int32_t maximum, std::int32_t t1, std::int32_t t2,
                                std::int32_t* firstTime, const SONMarkerFilter* filter) {
  SONFileSlot* slot = nullptr;
  SONChannelHeader* header = nullptr;
  const std::int16_t status = CheckRead(handle, channel, IsSonSampledKind, &slot, &header);
  if (status != 0) return status;
  if (header->kind == kSonRealWave) {
    LockHolder hold(slot->ChannelLock(channel));
    return ReadWaveform(
        handle, *slot, channel, maximum, t1, t2, firstTime,
        [&](std::int32_t at, const LoadedBlock& block, std::int64_t item, std::int64_t n) {
          block.EachSample<float>(item, n,
                                  [&](std::size_t m, float value) { values[at + m] = value; });
        });
  }
  const double scale = header->channelScale * kSampleUnit;
  const double offset = header->channelOffset;
  if (header->kind == kSonAdc) {
    LockHolder hold(slot->ChannelLock(channel));
    return ReadWaveform(
        handle, *slot, channel, maximum, t1, t2, firstTime,
        [&](std::int32_t at, const LoadedBlock& block, std::int64_t item, std::int64_t n) {
          block.EachSample<std::int16_t>(item, n, [&](std::size_t m, std::int16_t sample) {
            values[at + m] = static_cast<float>(sample * scale + offset);
          });
        });
  }
  if (maximum < 1) return 0;
  std::vector<std::int16_t> samples;
  try {
    samples.resize(static_cast<std::size_t>(maximum));
  } catch (const std::bad_alloc&) {
    return kSonOutOfMemory;
  }
  const std::int32_t count =
      SONReadAdcSamples(handle, channel, samples.data(), maximum, t1, t2, firstTime, filter);
  for (std::int32_t i = 0; i < count; ++i) {
    values[i] = static_cast<float>(samples[i] * scale + header->channelOffset);
  }
  return count;
}

std::int32_t SONFindPreviousItem(SONHandle handle, SONChannel channel, std::int32_t time,
                                 std::int32_t earliest, SONItemValue* value, std::uint8_t* codes,
                                 int* isMarker, const SONMarkerFilter* filter) {
  SONFileSlot* slot = nullptr;
  SONChannelHeader* header = nullptr;
  if (SONLookupChannelIn(handle, channel, &slot, &header) != 0) return -1;
  if (earliest >= time || header->kind == kSonChanOff) return -1;
  const bool markers = IsSonMarkerKind(header->kind);
  if (isMarker != nullptr) *isMarker = markers ? 1 : 0;
  LockHolder hold(slot->ChannelLock(channel));
  SONChannelState& state = slot->states[channel];

  std::int32_t found = SONFindBlock(handle, channel, time - 1, kSonMaxTime);
  if (found < 0) return -1;
  if (found == 0 && state.HasWriteBuffers()) {
    for (int n = 0; n < state.buffersAllocated; ++n) {
      const int index = (state.oldestBuffer + n) % state.buffersAllocated;
      const SONBlockHeader block = ParseSONBlockHeader((*state.buffers)[index].block);
      if (block.itemCount > 0 && block.startTime < time) found = index + 1;
    }
  }
  if (found == 0) found = header->lastBlock;
  if (found < 1) return -1;
  BlockCursor cursor(handle, *slot, channel);
  if (cursor.Load(found) != 0) return -1;
  if (cursor.Block().Head().startTime >= time) {
    const std::int32_t previous = cursor.Block().Head().previousBlock;
    if (previous < 1 || previous == found || cursor.LoadEarlier(previous) != 0) return -1;
    if (cursor.Block().Head().startTime >= time) return -1;
  }

  if (IsSonWaveformKind(header->kind)) {
    const LoadedBlock block = cursor.Block();
    if (block.Count() < 1) return -1;
    const std::int64_t divide = header->divide;
    const std::int64_t index = std::min<std::int64_t>(
        (static_cast<std::int64_t>(time) - block.Head().startTime - 1) / divide, block.Count() - 1);
    const std::int64_t at = block.Head().startTime + index * divide;
    if (value != nullptr) {
      if (header->kind == kSonAdc)
        value->adc = block.Item(static_cast<int>(index)).Int16(0);
      else
        value->real = block.Item(static_cast<int>(index)).Float32(0);
    }
    return at < earliest ? -1 : static_cast<std::int32_t>(at);
  }

  for (;;) {
    const LoadedBlock block = cursor.Block();
    for (int item = block.Count() - 1; item >= 0; --item) {
      const std::int32_t at = block.Time(item);
      if (at >= time) continue;
      if (at < earliest) return -1;
      if (markers && !Passes(block.Marker(item), filter)) continue;
      if (header->kind == kSonEventBoth && value != nullptr) {
        value->level = static_cast<std::uint8_t>(((block.Head().levelFlags & 1) ^ (item + 1)) & 1);
      }
      if (markers && codes != nullptr) std::memcpy(codes, block.Marker(item).codes, 4);
      return at;
    }
    // Only a marker filter makes the search go on into earlier blocks.
    const std::int32_t previous = block.Head().previousBlock;
    if (!markers || filter == nullptr || previous < 1 || cursor.LoadEarlier(previous) != 0) {
      return -1;
    }
  }
}

std::int32_t SONAccessMarkerItem(SONHandle handle, SONChannel channel, void* items,
                                 std::int32_t index, SONMarker* head, void* data, bool write) {
  SONFileSlot* slot = nullptr;
  SONChannelHeader* header = nullptr;
  const std::int16_t status = CheckRead(handle, channel, IsSonMarkerKind, &slot, &header);
  if (status != 0) return status;
  if (index < 0) return kSonBadParameter;
  const std::size_t size =
      static_cast<std::size_t>(SONItemSizeOf(*header, slot->header.alignFlags));
  std::uint8_t* item = static_cast<std::uint8_t*>(items) + static_cast<std::size_t>(index) * size;
  if (write) {
    for (int i = 0; i < 4; ++i) item[i] = static_cast<std::uint8_t>(head->time >> (8 * i));
    std::memcpy(item + 4, head->codes, 4);
  } else {
    const ByteView view(item, size);
    head->time = view.Int32(0);
    view.Copy(4, head->codes, 4);
  }
  const std::int32_t extra = header->extraBytes;
  if (extra < 1) return extra;
  std::int32_t moved = extra;
  if (header->kind == kSonTextMark) {
    const char* text = write ? static_cast<const char*>(data) : reinterpret_cast<char*>(item + 8);
    std::int32_t length = 0;
    while (length < extra && text[length] != 0) ++length;
    // The text and its terminator must fit in the item's attached bytes.
    if (length + 1 > extra) return kSonBadParameter;
    moved = length + 1;
  } else if (header->kind == kSonMarker) {
    return 0;
  }
  if (write) {
    std::memcpy(item + 8, data, static_cast<std::size_t>(moved));
  } else {
    std::memcpy(data, item + 8, static_cast<std::size_t>(moved));
  }
  return moved;
}
