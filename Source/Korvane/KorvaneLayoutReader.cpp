#include "Korvane/KorvaneLayoutReader.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <new>
#include <utility>

#include "Common/File.h"

KorvaneLayoutReader::~KorvaneLayoutReader() { KorvaneLayoutReader::Close(); }

// ---- Checks ----

KorvaneStatus KorvaneLayoutReader::RequireSweep() const {
  if (const KorvaneStatus status = RequireSeries(); status != kKorvaneOk) return status;
  return sweep_ ? kKorvaneOk : kKorvaneNoSweep;
}

KorvaneStatus KorvaneLayoutReader::RequireSegment() const {
  if (const KorvaneStatus status = RequireSweep(); status != kKorvaneOk) return status;
  return segment_ ? kKorvaneOk : kKorvaneNoSegment;
}

KorvaneStatus KorvaneLayoutReader::RequireChannel(int channel) const {
  return channel >= 0 && static_cast<std::size_t>(channel) < channels_.size() ? kKorvaneOk
                                                                              : kKorvaneBadChannel;
}

KorvaneStatus KorvaneLayoutReader::RequireScaling(int channel) const {
  KorvaneStatus status = layout_.scalingPerSweep ? RequireSweep() : RequireOpen();
  if (status == kKorvaneOk) status = RequireChannel(channel);
  return status;
}

KorvaneScaling KorvaneLayoutReader::ScalingOf(int channel) const {
  const auto c = static_cast<std::size_t>(channel);
  if (!layout_.scalingPerSweep) return channels_[c].scaling;
  const KorvaneSweepTables& t = sweep_->tables;
  const ByteView s = Directory().Sub(t.scaling + t.scalingRecord * c, t.scalingRecord);
  return {.maximum = s.Float64(0),
          .minimum = s.Float64(8),
          .adcMaximum = s.Int64(16),
          .adcMinimum = s.Int64(24),
          .gain = s.Float64(32)};
}

bool KorvaneLayoutReader::DirectoryHolds(std::uint64_t offset, std::int64_t count,
                                         std::uint64_t stride) const {
  if (count < 0 || offset > directory_.size()) return false;
  if (count == 0 || stride == 0) return true;
  return static_cast<std::uint64_t>(count) <= (directory_.size() - offset) / stride;
}

KorvaneStatus KorvaneLayoutReader::CheckFileRange(std::int64_t position, std::int64_t size) {
  if (position < 0 || size < 0 || size > std::numeric_limits<std::uint32_t>::max()) {
    return Corrupt();
  }
  if (position > fileSize_ || size > fileSize_ - position) return ReadFailed(kErrorHandleEof);
  return kKorvaneOk;
}

KorvaneStatus KorvaneLayoutReader::ReadFileBytes(std::int64_t position, std::int64_t size,
                                                 std::uint8_t* out) {
  if (const KorvaneStatus status = CheckFileRange(position, size); status != kKorvaneOk) {
    return status;
  }
  const SystemError error = FileReadAt(file_, position, out, static_cast<std::uint32_t>(size));
  return error == 0 ? kKorvaneOk : ReadFailed(error);
}

KorvaneStatus KorvaneLayoutReader::ReadIntoBuffer(std::int64_t position, std::int64_t size,
                                                  std::vector<std::uint8_t>* buffer) {
  // Checked before the buffer grows, so that it never outgrows the file.
  if (const KorvaneStatus status = CheckFileRange(position, size); status != kKorvaneOk) {
    return status;
  }
  if (buffer->size() < static_cast<std::size_t>(size)) {
    buffer->resize(static_cast<std::size_t>(size));
  }
  return ReadFileBytes(position, size, buffer->data());
}

// ---- Open and close ----

KorvaneStatus KorvaneLayoutReader::Open(FileHandle file) {
  if (opened_) return kKorvaneAlreadyOpen;
  KorvaneStatus status;
  try {
    status = OpenFile(file);
  } catch (const std::bad_alloc&) {
    status = kKorvaneOutOfMemory;
  }
  if (status != kKorvaneOk) {
    // The caller closes the file; what was allocated goes with the reader.
    file_ = nullptr;
    return status;
  }
  opened_ = true;
  return kKorvaneOk;
}

KorvaneStatus KorvaneLayoutReader::OpenFile(FileHandle file) {
  file_ = file;
  if (const SystemError error = FileGetSize(file_, &fileSize_); error != 0) {
    return ReadFailed(error);
  }
  if (fileSize_ < layout_.headerDistance) return ReadFailed(kErrorHandleEof);
  std::vector<std::uint8_t> header(layout_.headerSize);
  KorvaneStatus status =
      ReadFileBytes(fileSize_ - layout_.headerDistance, layout_.headerSize, header.data());
  if (status != kKorvaneOk) return status;
  status = ParseHeader(ByteView(header.data(), header.size(), layout_.order));
  if (status != kKorvaneOk) return status;

  // The directory must lie inside the file: it is read whole.
  if (info_.directorySize < 0 || info_.directoryPosition < 0) return Corrupt();
  if (info_.directorySize > fileSize_) return ReadFailed(kErrorHandleEof);
  directory_.resize(static_cast<std::size_t>(info_.directorySize));
  status = ReadFileBytes(info_.directoryPosition, info_.directorySize, directory_.data());
  if (status != kKorvaneOk) return status;
  status = ParseDirectory();
  if (status != kKorvaneOk) return status;

  // The declared buffer size bounds every block; a short recording may well declare one sized
  // for the largest block it could have held. The buffer itself grows with the blocks read.
  if (info_.blockBufferSize < 0) return Corrupt();
  return OpenExtras();
}

void KorvaneLayoutReader::Close() {
  CloseExtras();
  directory_ = {};
  checkedSegments_ = {};
  sweepBlocks_ = {};
  sweepChannels_ = {};
  cursor_ = {};
  buffered_ = {};
  window_ = {};
  windowStart_ = 0;
  windowSize_ = 0;
  followingPosition_ = -1;
  channels_ = {};
  sweep_.reset();
  segment_.reset();
  opened_ = false;
  if (file_ != nullptr) {
    FileClose(file_);
    file_ = nullptr;
  }
}

// ---- The file ----

KorvaneStatus KorvaneLayoutReader::GetFileId(std::uint64_t* id) {
  StoreResult(id, info_.fileId);
  return kKorvaneOk;
}

KorvaneStatus KorvaneLayoutReader::GetSampleRate(double* samplesPerSecond) {
  StoreResult(samplesPerSecond, info_.clock / info_.divisor);
  return kKorvaneOk;
}

KorvaneStatus KorvaneLayoutReader::GetFileText(wchar_t* buffer, int length) {
  return PutText(info_.text, buffer, length);
}

KorvaneStatus KorvaneLayoutReader::GetFileSecondText(wchar_t* buffer, int length) {
  return PutText(info_.secondText, buffer, length);
}

KorvaneStatus KorvaneLayoutReader::GetCreationTime(std::uint64_t* fileTime) {
  StoreResult(fileTime, info_.creationTime);
  return kKorvaneOk;
}

KorvaneStatus KorvaneLayoutReader::GetFileSignature(std::uint8_t* signature) {
  for (int i = 0; i < 8; ++i) {
    signature[i] = static_cast<std::uint8_t>(info_.fileId >> (8 * i));
    signature[8 + i] = static_cast<std::uint8_t>(info_.creationTime >> (8 * i));
  }
  return kKorvaneOk;
}

// ---- Channels ----

KorvaneStatus KorvaneLayoutReader::GetChannelCount(std::int32_t* count) {
  StoreResult(count, static_cast<std::int32_t>(info_.channelCount));
  return kKorvaneOk;
}

KorvaneStatus KorvaneLayoutReader::GetChannelName(int channel, wchar_t* name, int nameLength,
                                                  wchar_t* second, int secondLength) {
  KorvaneStatus status = RequireOpen();
  if (status == kKorvaneOk) status = RequireChannel(channel);
  if (status != kKorvaneOk) return status;
  const KorvaneChannel& c = channels_[static_cast<std::size_t>(channel)];
  PutText(c.name, name, nameLength);
  return PutText(c.second, second, secondLength);
}

KorvaneStatus KorvaneLayoutReader::GetChannelLevelCount(int channel, std::int64_t* levels) {
  if (const KorvaneStatus status = RequireScaling(channel); status != kKorvaneOk) return status;
  const KorvaneScaling& s = ScalingOf(channel);
  // Computed with wrap-around: converter limits from a damaged file may be anything.
  const std::uint64_t n =
      static_cast<std::uint64_t>(s.adcMaximum) - static_cast<std::uint64_t>(s.adcMinimum) + 1;
  StoreResult(levels, static_cast<std::int64_t>(n));
  return kKorvaneOk;
}

KorvaneStatus KorvaneLayoutReader::GetChannelRange(int channel, double* minimum, double* maximum) {
  if (const KorvaneStatus status = RequireScaling(channel); status != kKorvaneOk) return status;
  const KorvaneScaling& s = ScalingOf(channel);
  StoreResult(minimum, s.minimum / s.gain);
  StoreResult(maximum, s.maximum / s.gain);
  return kKorvaneOk;
}

KorvaneStatus KorvaneLayoutReader::GetChannelGain(int channel, double* gain, wchar_t* units,
                                                  int unitsLength, std::int32_t* flag) {
  if (const KorvaneStatus status = RequireScaling(channel); status != kKorvaneOk) return status;
  const KorvaneChannel& c = channels_[static_cast<std::size_t>(channel)];
  StoreResult(gain, ScalingOf(channel).gain);
  if (!layout_.voltUnits) {
    PutText(c.units, units, unitsLength);
  } else if (units != nullptr && unitsLength >= 2) {
    PutText(L"V", units, unitsLength);
  }
  StoreResult(flag, c.flag);
  return kKorvaneOk;
}

// ---- Sweeps and segments ----

KorvaneStatus KorvaneLayoutReader::GetSweepCount(std::int32_t* count) {
  if (const KorvaneStatus status = RequireSeries(); status != kKorvaneOk) return status;
  StoreResult(count, static_cast<std::int32_t>(SweepsOfSeries()));
  return kKorvaneOk;
}

KorvaneStatus KorvaneLayoutReader::GetSweepLength(std::int64_t* samples) {
  if (const KorvaneStatus status = RequireSweep(); status != kKorvaneOk) return status;
  StoreResult(samples, sweep_->length);
  return kKorvaneOk;
}

KorvaneStatus KorvaneLayoutReader::GetSweepTime(std::uint64_t* fileTime) {
  if (const KorvaneStatus status = RequireSweep(); status != kKorvaneOk) return status;
  StoreResult(fileTime, sweep_->time);
  return kKorvaneOk;
}

KorvaneStatus KorvaneLayoutReader::SelectSweep(int sweep) {
  if (const KorvaneStatus status = RequireSeries(); status != kKorvaneOk) return status;
  try {
    KorvaneSweep next;
    if (const KorvaneStatus status = LocateSweep(sweep, &next); status != kKorvaneOk) {
      return status;
    }
    const bool changed = !sweep_ || sweep_->record != next.record;
    sweep_ = std::move(next);
    sweepBlocks_.clear();
    sweepChannels_.clear();
    segment_.reset();
    return SweepSelected(changed);
  } catch (const std::bad_alloc&) {
    return kKorvaneOutOfMemory;
  }
}

KorvaneStatus KorvaneLayoutReader::DescribeSweep(int sweep, KorvaneSweepLine* line) {
  if (const KorvaneStatus status = RequireSeries(); status != kKorvaneOk) return status;
  try {
    KorvaneSweep found;
    if (const KorvaneStatus status = LocateSweep(sweep, &found); status != kKorvaneOk) {
      return status;
    }
    *line = {.time = found.time,
             .length = found.length,
             .name = std::move(found.name),
             .text = std::move(found.text)};
    return kKorvaneOk;
  } catch (const std::bad_alloc&) {
    return kKorvaneOutOfMemory;
  }
}

KorvaneStatus KorvaneLayoutReader::SelectSweepSegment(int series, int sweep, int segment) {
  if (const KorvaneStatus status = RequireOpen(); status != kKorvaneOk) return status;
  KorvaneStatus status = SelectSeriesOf(series);
  if (status == kKorvaneOk) status = SelectSweep(sweep);
  if (status == kKorvaneOk) status = SelectSegment(segment);
  return status;
}

KorvaneStatus KorvaneLayoutReader::SelectSeriesSweep(int series, int sweep) {
  const KorvaneStatus status = SelectSeriesOf(series);
  return status != kKorvaneOk ? status : SelectSweep(sweep);
}

KorvaneStatus KorvaneLayoutReader::GetSegmentCount(std::int32_t* count) {
  if (const KorvaneStatus status = RequireSweep(); status != kKorvaneOk) return status;
  StoreResult(count, static_cast<std::int32_t>(sweep_->segmentCount));
  return kKorvaneOk;
}

KorvaneStatus KorvaneLayoutReader::GetSegmentLength(std::int64_t* samples) {
  if (const KorvaneStatus status = RequireSegment(); status != kKorvaneOk) return status;
  StoreResult(samples, segment_->samples);
  return kKorvaneOk;
}

KorvaneStatus KorvaneLayoutReader::GetSegmentStart(std::int64_t* sample) {
  if (const KorvaneStatus status = RequireSegment(); status != kKorvaneOk) return status;
  StoreResult(sample, segment_->start);
  return kKorvaneOk;
}

KorvaneStatus KorvaneLayoutReader::SelectSegment(int segment) {
  if (const KorvaneStatus status = RequireSweep(); status != kKorvaneOk) return status;
  if (segment < 0 || segment >= sweep_->segmentCount) return kKorvaneBadSegment;
  try {
    KorvaneSegment next;
    if (const KorvaneStatus status = LocateSegment(segment, &next); status != kKorvaneOk) {
      return status;
    }
    segment_ = next;
    segment_->number = segment;
    return kKorvaneOk;
  } catch (const std::bad_alloc&) {
    return kKorvaneOutOfMemory;
  }
}

KorvaneStatus KorvaneLayoutReader::LocateTabledSegment(std::uint64_t segmentTable, int segment,
                                                       std::int64_t channels, KorvaneSegment* out) {
  const ByteView directory = Directory();
  const std::uint64_t record =
      directory.UInt64(segmentTable + 8 * static_cast<std::uint64_t>(segment));
  if (!directory.Has(record, 16) || !DirectoryHolds(record + 16, channels, 8)) return Corrupt();
  // Every channel's block table must lie inside the directory before the segment is selected.
  // Many segments may share a record: each record is looked over once.
  if (checkedSegments_.empty()) checkedSegments_.resize(directory_.size());
  if (!checkedSegments_[static_cast<std::size_t>(record)]) {
    for (std::int64_t c = 0; c < channels; ++c) {
      const std::uint64_t at = directory.UInt64(record + 16 + 8 * static_cast<std::uint64_t>(c));
      if (!directory.Has(at, 8) ||
          !DirectoryHolds(at + 8, directory.Int64(at), layout_.blockEntrySize)) {
        return Corrupt();
      }
    }
    checkedSegments_[static_cast<std::size_t>(record)] = true;
  }
  out->start = directory.Int64(record);
  out->samples = directory.Int64(record + 8);
  out->tables = record + 16;
  return kKorvaneOk;
}

KorvaneStatus KorvaneLayoutReader::BlockTableOf(int channel, KorvaneBlockTable* table) {
  const ByteView directory = Directory();
  const std::uint64_t at =
      directory.UInt64(segment_->tables + 8 * static_cast<std::uint64_t>(channel));
  if (!directory.Has(at, 8)) return Corrupt();
  const KorvaneBlockTable found = {at + 8, directory.Int64(at)};
  if (!DirectoryHolds(found.entries, found.count, layout_.blockEntrySize)) return Corrupt();
  *table = found;
  return kKorvaneOk;
}

// ---- Blocks ----

KorvaneStatus KorvaneLayoutReader::GetBlockCount(int channel, std::int32_t* count) {
  KorvaneStatus status = RequireSegment();
  if (status == kKorvaneOk) status = RequireChannel(channel);
  KorvaneBlockTable table;
  if (status == kKorvaneOk) status = BlockTableOf(channel, &table);
  if (status != kKorvaneOk) return status;
  StoreResult(count, static_cast<std::int32_t>(table.count));
  return kKorvaneOk;
}

KorvaneStatus KorvaneLayoutReader::GetBlockSize(std::int64_t* samples) {
  if (const KorvaneStatus status = RequireOpen(); status != kKorvaneOk) return status;
  StoreResult(samples, info_.blockSize);
  return kKorvaneOk;
}

KorvaneStatus KorvaneLayoutReader::BlockEntryOf(int channel, int block, KorvaneBlockEntry* entry,
                                                std::uint64_t* place) {
  KorvaneStatus status = RequireSegment();
  if (status == kKorvaneOk) status = RequireChannel(channel);
  KorvaneBlockTable table;
  if (status == kKorvaneOk) status = BlockTableOf(channel, &table);
  if (status != kKorvaneOk) return status;
  if (block < 0 || block >= table.count) return kKorvaneBadBlock;
  const std::uint64_t at =
      table.entries + static_cast<std::uint64_t>(block) * layout_.blockEntrySize;
  *entry = ParseBlockEntry(Directory().Sub(at, layout_.blockEntrySize));
  if (place != nullptr) *place = at;
  return kKorvaneOk;
}

KorvaneStatus KorvaneLayoutReader::GetBlockLength(int channel, int block, std::int64_t* samples) {
  KorvaneBlockEntry entry;
  if (const KorvaneStatus status = BlockEntryOf(channel, block, &entry); status != kKorvaneOk) {
    return status;
  }
  if (!layout_.fixedBlocks) {
    StoreResult(samples, entry.samples);
    return kKorvaneOk;
  }
  // Full blocks of S samples, the last one holding the rest: min(samples - b x S, S).
  const std::int64_t size = FixedBlockSize(channel);
  std::int64_t before = 0;
  std::int64_t rest = 0;
  if (__builtin_mul_overflow(static_cast<std::int64_t>(block), size, &before) ||
      __builtin_sub_overflow(segment_->samples, before, &rest)) {
    rest = 0;
  }
  StoreResult(samples, std::min(rest, size));
  return kKorvaneOk;
}

KorvaneStatus KorvaneLayoutReader::CheckBlocksApart(int channel) {
  // The segment's number and the channel, neither of them negative, as one key.
  const auto segment = static_cast<std::uint64_t>(static_cast<std::uint32_t>(segment_->number));
  const std::uint64_t key = segment << 32 | static_cast<std::uint32_t>(channel);
  if (sweepChannels_.contains(key)) return kKorvaneOk;
  KorvaneBlockTable table;
  if (const KorvaneStatus status = BlockTableOf(channel, &table); status != kKorvaneOk) {
    return status;
  }
  if (table.count > std::numeric_limits<int>::max()) return Corrupt();
  // The bytes of each block that holds samples (in the layouts that store a count a block, one
  // of none is never read); a block whose bytes lie outside the file fails when it is read.
  std::vector<std::pair<std::int64_t, std::int64_t>>& spans = spans_;
  spans.clear();
  for (int block = 0; block < table.count; ++block) {
    KorvaneBlockEntry entry;
    if (BlockEntryOf(channel, block, &entry) != kKorvaneOk ||
        (!layout_.fixedBlocks && entry.samples <= 0) || entry.position < 0 || entry.byteSize <= 0 ||
        entry.position > fileSize_ - entry.byteSize) {
      continue;
    }
    spans.emplace_back(entry.position, entry.position + entry.byteSize);
  }
  // Every block of a sweep holds samples of its own. Blocks that share bytes, within a channel
  // or with another channel or segment (segments or channels that name the same table or
  // record), would give the sweep more samples than the file holds, as many as the tables
  // count, each decoded on its own.
  std::sort(spans.begin(), spans.end());
  std::int64_t end = 0;
  for (const auto& [start, stop] : spans) {
    if (start < end) return Corrupt();
    end = std::max(end, stop);
    const auto after = sweepBlocks_.lower_bound(start);
    if (after != sweepBlocks_.end() && after->first < stop) return Corrupt();
    if (after != sweepBlocks_.begin() && std::prev(after)->second > start) return Corrupt();
  }
  // Blocks that follow one another in the file are kept as one run of bytes, so that a sweep
  // whose blocks were all read keeps few. What a failed allocation leaves half kept is
  // forgotten: it would otherwise meet itself when the same blocks are looked over again.
  try {
    for (const auto& [start, stop] : spans) {
      auto next = sweepBlocks_.lower_bound(start);
      auto run = next;
      if (next != sweepBlocks_.begin() && std::prev(next)->second == start) {
        run = std::prev(next);
        run->second = stop;
      } else {
        run = sweepBlocks_.emplace_hint(next, start, stop);
      }
      if (next != sweepBlocks_.end() && next->first == stop) {
        run->second = next->second;
        sweepBlocks_.erase(next);
      }
    }
    sweepChannels_.insert(key);
  } catch (const std::bad_alloc&) {
    sweepBlocks_.clear();
    sweepChannels_.clear();
    throw;
  }
  return kKorvaneOk;
}

KorvaneStatus KorvaneLayoutReader::DecodeBlock(int channel, int block, std::int64_t first,
                                               std::int64_t count, double* values) {
  KorvaneBlockEntry entry;
  std::uint64_t entryPlace = 0;
  if (const KorvaneStatus status = BlockEntryOf(channel, block, &entry, &entryPlace);
      status != kKorvaneOk) {
    return status;
  }
  std::int64_t length = 0;
  GetBlockLength(channel, block, &length);
  if (length < 0) return Corrupt();
  if (first < 0 || count < 1 || first > length - count) return kKorvaneBadRange;

  // The block is read whole; it holds its head and at least one code per sample, and no more
  // than the file declares a block may hold.
  if (entry.byteSize < static_cast<std::int64_t>(layout_.blockHead) ||
      entry.byteSize > info_.blockBufferSize) {
    return Corrupt();
  }
  // A block read in pieces is read from the file once, and each piece is decoded on from
  // where the one before it stopped.
  const std::uint8_t* bytes = nullptr;
  if (const KorvaneStatus status = WindowBytes(entry.position, entry.byteSize, &bytes);
      status != kKorvaneOk) {
    buffered_ = {};
    return status;
  }
  KorvaneCodePlace place;
  if (buffered_.entry == entryPlace && buffered_.place.samples <= first) place = buffered_.place;
  const ByteView codes = ByteView(bytes, static_cast<std::size_t>(entry.byteSize))
                             .Sub(layout_.blockHead, static_cast<std::uint64_t>(entry.byteSize));
  // A calibration that divides by zero, or holds no number, gives no value of the channel.
  const KorvaneLinear linear = KorvaneLinearOf(ScalingOf(channel));
  if (!std::isfinite(linear.gain) || !std::isfinite(linear.offset)) {
    buffered_ = {};
    return Corrupt();
  }
  if (!KorvaneDecodeCodes(codes, layout_.escape, &place, first - place.samples, count, linear,
                          values)) {
    buffered_ = {};
    return Corrupt();
  }
  buffered_ = {.entry = entryPlace, .place = place};
  return kKorvaneOk;
}

KorvaneStatus KorvaneLayoutReader::WindowBytes(std::int64_t position, std::int64_t size,
                                               const std::uint8_t** bytes) {
  if (const KorvaneStatus status = CheckFileRange(position, size); status != kKorvaneOk) {
    return status;
  }
  // Blocks read one after another read ahead; a block elsewhere, as those of one channel among
  // others' are, is read alone, so that the bytes between are not read once for each channel.
  const bool follows = position == followingPosition_;
  followingPosition_ = position + size;
  if (position < windowStart_ || size > windowSize_ - (position - windowStart_)) {
    // Within the file, and no more than the larger of the read-ahead and the block.
    const std::int64_t ahead =
        follows ? std::max(size, std::min(kReadAhead, fileSize_ - position)) : size;
    windowSize_ = 0;
    if (const KorvaneStatus status = ReadIntoBuffer(position, ahead, &window_);
        status != kKorvaneOk) {
      return status;
    }
    windowStart_ = position;
    windowSize_ = ahead;
  }
  *bytes = window_.data() + (position - windowStart_);
  return kKorvaneOk;
}

KorvaneStatus KorvaneLayoutReader::ReadData(int channel, std::int32_t first, std::int32_t count,
                                            double* values) {
  KorvaneStatus status = RequireSegment();
  if (status == kKorvaneOk) status = RequireChannel(channel);
  if (status == kKorvaneOk) status = CheckBlocksApart(channel);
  if (status != kKorvaneOk) return status;
  const std::int64_t samples = segment_->samples;
  if (count < 1 || first < 0 || std::int64_t{first} + count > samples) return kKorvaneBadRange;

  // The block that holds the first sample, and the first sample's place in it.
  int block = 0;
  std::int64_t position = first;
  std::int64_t length = 0;
  KorvaneBlockTable table;
  if (layout_.fixedBlocks) {
    status = GetBlockLength(channel, 0, &length);
    if (status != kKorvaneOk) return status;
    // A first block of no samples says nothing of where the others start.
    if (length <= 0) return Corrupt();
    block = static_cast<int>(position / length);
    position -= std::int64_t{block} * length;
  } else {
    status = BlockTableOf(channel, &table);
    if (status != kKorvaneOk) return status;
    // Blocks of their own lengths are walked to; a read that starts at or after the block where
    // the last read of the same table ended walks on from there, so that a trace read piece by
    // piece walks its blocks once.
    if (cursor_.table == table.entries && cursor_.start <= first) {
      block = cursor_.block;
      position = first - cursor_.start;
    }
    while (block < table.count) {
      if (GetBlockLength(channel, block, &length) != kKorvaneOk) break;
      if (length < 0) return Corrupt();
      if (length > position) break;
      position -= length;
      ++block;
    }
  }

  std::int64_t blockStart = first - position;
  std::int64_t left = count;
  while (left >= 1) {
    length = 0;
    const KorvaneStatus lengthStatus = GetBlockLength(channel, block, &length);
    if (lengthStatus == kKorvaneOk && length < 0) return Corrupt();
    if (lengthStatus == kKorvaneOk && length == 0 && position == 0) {
      ++block;  // an empty block holds nothing to read
      continue;
    }
    std::int64_t n = left;
    if (position + n > length) n = length - position;
    status = DecodeBlock(channel, block, position, n, values);
    if (status != kKorvaneOk) return status;
    if (!layout_.fixedBlocks) {
      cursor_ = {.table = table.entries, .block = block, .start = blockStart};
    }
    values += n;
    left -= n;
    position = 0;
    blockStart += length;
    ++block;
  }
  return kKorvaneOk;
}
