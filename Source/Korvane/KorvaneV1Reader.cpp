// The first layout. The header stands 1,024 bytes before the end of the file; the directory
// holds a table of sweep record positions and the channel records. Each sweep record is
// followed by its segment records, and each segment record by its block entries, channel by
// channel. Times are seconds since 1904.
#include "Korvane/KorvaneVersionReaders.h"

static constexpr KorvaneLayout kV1Layout{
    .order = ByteOrder::kBig,
    .headerDistance = 1024,
    .headerSize = 160,
    .blockHead = 16,
    .blockEntrySize = 8,
    .escape = KorvaneEscape::kAdds,
    .fixedBlocks = true,
    .scalingPerSweep = false,
    .voltUnits = true,
};

static constexpr std::uint64_t kChannelRecord = 72;
static constexpr std::uint64_t kSweepRecordHead = 16;
static constexpr std::uint64_t kSegmentRecordHead = 16;

// Seconds from 1601-01-01, where file times start, to 1904-01-01.
static constexpr double kSeconds1601To1904 = 9561628800.0;

static std::uint64_t FileTimeOf1904Seconds(std::uint32_t seconds) {
  return static_cast<std::uint64_t>((seconds + kSeconds1601To1904) * 10000000.0);
}

KorvaneV1Reader::KorvaneV1Reader() : KorvaneLayoutReader(kV1Layout) {}

KorvaneStatus KorvaneV1Reader::ParseHeader(ByteView h) {
  info_.clock = h.Float64(16);
  info_.divisor = h.Int32(24);
  info_.text = NarrowField(h, 32, 80);
  info_.creationTime = FileTimeOf1904Seconds(h.UInt32(112));
  info_.directoryPosition = h.UInt32(120);
  info_.directorySize = h.UInt32(124);
  info_.sweepTable = h.UInt32(128);
  channelTable_ = h.UInt32(132);
  info_.fileId = h.UInt32(136);
  info_.blockBufferSize = h.UInt32(144);
  info_.blockSize = h.UInt32(148);
  info_.channelCount = h.Int32(152);
  info_.sweepCount = h.UInt32(156);
  return info_.sweepCount == 0 ? kKorvaneNoData : kKorvaneOk;
}

KorvaneStatus KorvaneV1Reader::ParseDirectory() {
  if (!DirectoryHolds(info_.sweepTable, info_.sweepCount, 4) ||
      !DirectoryHolds(channelTable_, info_.channelCount, kChannelRecord)) {
    return Corrupt();
  }
  const ByteView directory = Directory();
  channels_.resize(static_cast<std::size_t>(info_.channelCount));
  for (std::size_t i = 0; i < channels_.size(); ++i) {
    const ByteView r = directory.Sub(channelTable_ + kChannelRecord * i, kChannelRecord);
    KorvaneChannel& c = channels_[i];
    c.scaling = {.maximum = r.Float64(0),
                 .minimum = r.Float64(8),
                 .adcMaximum = r.Int32(16),
                 .adcMinimum = r.Int32(20),
                 .gain = r.Float64(32)};
    c.name = NarrowField(r, 40, 8);
  }
  return kKorvaneOk;
}

KorvaneStatus KorvaneV1Reader::LocateSweep(int sweep, KorvaneSweep* out) {
  if (sweep < 0 || sweep >= info_.sweepCount) return kKorvaneBadSweep;
  const ByteView directory = Directory();
  const std::uint64_t record =
      directory.UInt32(info_.sweepTable + 4 * static_cast<std::uint64_t>(sweep));
  if (!directory.Has(record, kSweepRecordHead)) return Corrupt();
  out->record = record;
  out->time = FileTimeOf1904Seconds(directory.UInt32(record));
  out->segmentCount = directory.UInt32(record + 4);
  out->blockSize = directory.UInt32(record + 8);
  out->length = directory.UInt32(record + 12);
  out->segments = record + kSweepRecordHead;
  // Every segment record has at least its head, so the directory bounds how many there can be.
  if (!DirectoryHolds(out->segments, out->segmentCount, kSegmentRecordHead)) return Corrupt();
  return kKorvaneOk;
}

KorvaneStatus KorvaneV1Reader::LocateSegment(int segment, KorvaneSegment* out) {
  // The segment records stand one after another, each with its own block count, so a record's
  // place is known only from the one before it. The places found are kept for the sweep: the
  // dialog's pass over the segments steps over each record once.
  const ByteView directory = Directory();
  const auto channels = static_cast<std::int64_t>(channels_.size());
  // The record's block count, once it and its block entries are known to lie in the directory.
  const auto blocksOf = [&](std::uint64_t record, std::int64_t* blocks) {
    if (!directory.Has(record, kSegmentRecordHead)) return false;
    *blocks = directory.UInt32(record + 8);
    return DirectoryHolds(record + kSegmentRecordHead, *blocks * channels,
                          kV1Layout.blockEntrySize);
  };
  if (segmentRecords_.empty() || segmentRecords_.front() != sweep_->segments) {
    segmentRecords_.assign(1, sweep_->segments);
  }
  std::int64_t blocks = 0;
  while (segmentRecords_.size() <= static_cast<std::size_t>(segment)) {
    const std::uint64_t record = segmentRecords_.back();
    if (!blocksOf(record, &blocks)) return Corrupt();
    segmentRecords_.push_back(record + kSegmentRecordHead +
                              static_cast<std::uint64_t>(blocks * channels) *
                                  kV1Layout.blockEntrySize);
  }
  const std::uint64_t record = segmentRecords_[static_cast<std::size_t>(segment)];
  if (!blocksOf(record, &blocks)) return Corrupt();
  const std::uint64_t entries = record + kSegmentRecordHead;
  out->start = directory.UInt32(record);
  out->samples = directory.UInt32(record + 4);
  out->tables = entries;
  out->blocksPerChannel = blocks;
  return kKorvaneOk;
}

KorvaneStatus KorvaneV1Reader::BlockTableOf(int channel, KorvaneBlockTable* table) {
  // The entries of every channel were found inside the directory with the segment.
  const std::int64_t blocks = segment_->blocksPerChannel;
  *table = {
      segment_->tables + static_cast<std::uint64_t>(channel * blocks) * kV1Layout.blockEntrySize,
      blocks};
  return kKorvaneOk;
}

void KorvaneV1Reader::CloseExtras() { segmentRecords_ = {}; }

KorvaneBlockEntry KorvaneV1Reader::ParseBlockEntry(ByteView entry) const {
  return {.byteSize = entry.UInt32(0), .samples = 0, .position = entry.UInt32(4)};
}

std::int64_t KorvaneV1Reader::FixedBlockSize(int /*channel*/) const { return sweep_->blockSize; }
