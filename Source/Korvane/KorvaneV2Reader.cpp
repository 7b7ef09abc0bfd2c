// The second layout. The header stands 976 bytes before the end of the file; the directory
// holds a table of sweep record positions and a list of typed records of which those of kind 0
// are the channels. Sweeps point to their segments, segments to one block table per channel.
#include "Korvane/KorvaneVersionReaders.h"

static constexpr KorvaneLayout kV2Layout{
    .order = ByteOrder::kLittle,
    .headerDistance = 976,
    .headerSize = 248,
    .blockHead = 32,
    .blockEntrySize = 16,
    .escape = KorvaneEscape::kAdds,
    .fixedBlocks = true,
    .scalingPerSweep = false,
    .voltUnits = true,
};

// A record of the channel list: a 64-bit kind, a 64-bit body size, the body.
static constexpr std::uint64_t kListRecordHead = 16;
static constexpr std::uint64_t kChannelKind = 0;
// The channels' bodies are taken to stand one after another at this stride.
static constexpr std::uint64_t kChannelStride = 144;
// The part of a channel body that is read: up to the end of its 8-character name.
static constexpr std::uint64_t kChannelBodyRead = 80;
static constexpr std::uint64_t kSweepRecordHead = 24;

KorvaneV2Reader::KorvaneV2Reader() : KorvaneLayoutReader(kV2Layout) {}

KorvaneStatus KorvaneV2Reader::ParseHeader(ByteView h) {
  info_.creationTime = h.UInt64(0);
  info_.text = Utf16Field(h, 16, 80);
  info_.clock = h.Float64(176);
  info_.channelCount = h.Int64(184);
  info_.divisor = static_cast<double>(h.Int64(192));
  info_.sweepCount = h.Int64(200);
  info_.fileId = h.UInt64(208);
  info_.directorySize = h.Int64(216);
  info_.directoryPosition = h.Int64(224);
  info_.sweepTable = h.UInt64(232);
  channelList_ = h.UInt64(240);
  return info_.sweepCount == 0 ? kKorvaneNoData : kKorvaneOk;
}

KorvaneStatus KorvaneV2Reader::ParseDirectory() {
  if (!DirectoryHolds(info_.sweepTable, info_.sweepCount, 8) || info_.channelCount < 0) {
    return Corrupt();
  }
  const ByteView directory = Directory();
  std::uint64_t record = channelList_;
  std::uint64_t firstBody = 0;
  std::size_t channels = 0;
  for (std::int64_t i = 0; i < info_.channelCount; ++i) {
    if (!directory.Has(record, kListRecordHead)) return Corrupt();
    const std::uint64_t kind = directory.UInt64(record);
    const std::uint64_t bodySize = directory.UInt64(record + 8);
    if (!directory.Has(record + kListRecordHead, bodySize)) return Corrupt();
    if (kind == kChannelKind && channels++ == 0) firstBody = record + kListRecordHead;
    record += kListRecordHead + bodySize;
  }
  // Every channel's body, up to the last field read, lies in the directory.
  if (channels > 0 &&
      !directory.Has(firstBody + kChannelStride * (channels - 1), kChannelBodyRead)) {
    return Corrupt();
  }
  channels_.resize(channels);
  for (std::size_t i = 0; i < channels; ++i) {
    const ByteView body = directory.Sub(firstBody + kChannelStride * i, kChannelBodyRead);
    KorvaneChannel& c = channels_[i];
    c.blockSize = body.Int64(8);
    c.scaling = {.maximum = body.Float64(16),
                 .minimum = body.Float64(24),
                 .adcMaximum = body.Int64(32),
                 .adcMinimum = body.Int64(40),
                 .gain = body.Float64(56)};
    c.name = Utf16Field(body, 64, 8);
  }
  // The first channel sizes the block buffer and gives the file's block size.
  if (channels > 0) {
    info_.blockBufferSize = directory.Int64(firstBody);
    info_.blockSize = channels_[0].blockSize;
  }
  return kKorvaneOk;
}

KorvaneStatus KorvaneV2Reader::LocateSweep(int sweep, KorvaneSweep* out) {
  if (sweep < 0 || sweep >= info_.sweepCount) return kKorvaneBadSweep;
  const ByteView directory = Directory();
  const std::uint64_t record =
      directory.UInt64(info_.sweepTable + 8 * static_cast<std::uint64_t>(sweep));
  if (!directory.Has(record, kSweepRecordHead)) return Corrupt();
  out->record = record;
  out->time = directory.UInt64(record);
  out->segmentCount = directory.Int64(record + 8);
  out->length = directory.Int64(record + 16);
  out->segments = record + kSweepRecordHead;
  if (!DirectoryHolds(out->segments, out->segmentCount, 8)) return Corrupt();
  return kKorvaneOk;
}

KorvaneStatus KorvaneV2Reader::LocateSegment(int segment, KorvaneSegment* out) {
  return LocateTabledSegment(sweep_->segments, segment, static_cast<std::int64_t>(channels_.size()),
                             out);
}

KorvaneBlockEntry KorvaneV2Reader::ParseBlockEntry(ByteView entry) const {
  return {.byteSize = entry.Int64(0), .samples = 0, .position = entry.Int64(8)};
}

std::int64_t KorvaneV2Reader::FixedBlockSize(int channel) const {
  return channels_[static_cast<std::size_t>(channel)].blockSize;
}
