// The fourth layout. The header stands 976 bytes before the end of the file. The directory
// holds the channel records from byte 64, the marker definitions right after them and a table
// of the sweeps' parts. A sweep's part is its channel calibrations, records that are skipped,
// its definition values and then the sweep record with its marker block descriptors.
#include "Korvane/KorvaneVersionReaders.h"

// Turns the bytes of the fourth layout into the fields the shared reader classes work with.
// Parsing the header supplies counts and table positions; parsing the directory checks them and
// fills the channel and definition lists. Locating a sweep then relies on the sizes of both lists,
// because its parts stand back to back without stored positions. Segments are located through the
// selected sweep, and markers are read by the kind of their definition, so each step needs the
// ones before it. A failed bounds check ends in Corrupt(), or in false for a marker.
static constexpr KorvaneLayout kV4Layout{
    .order = ByteOrder::kLittle,
    .headerDistance = 976,
    .headerSize = 448,
    .blockHead = 64,
    .blockEntrySize = 32,
    .escape = KorvaneEscape::kReplaces,
    .fixedBlocks = false,
    .scalingPerSweep = true,
    .voltUnits = true,
};

static constexpr std::uint64_t kChannelTable = 64;
static constexpr std::uint64_t kChannelRecord = 96;
static constexpr std::uint64_t kDefinitionRecord = 312;
static constexpr std::uint64_t kScalingRecord = 40;
static constexpr std::uint64_t kExtraSweepRecord = 40;
// The marker block count at byte 264 is the last field of this head, so the descriptors begin at
// byte 272.
static constexpr std::uint64_t kSweepRecordHead = 272;
static constexpr std::uint64_t kMarkerRecordHead = 48;

// What the markers of a definition carry.
static constexpr std::int64_t kMarkerKindText = 0;
// Any kind other than these two takes the default branch of ParseMarker, where the marker refers
// to a data block instead of carrying its content.
static constexpr std::int64_t kMarkerKindRecordData = 4;
// The low 32 bits of a data block index that names no block.
static constexpr std::uint32_t kNoDataBlock = 0xFFFFFFFF;

KorvaneV4Reader::KorvaneV4Reader() : KorvaneMarkerReader(kV4Layout) {}

// All fields are stored before the sweep count is tested, so a file without sweeps yields
// kKorvaneNoData with info_ already filled.
KorvaneStatus KorvaneV4Reader::ParseHeader(ByteView h) {
  info_.creationTime = h.UInt64(0);
  info_.text = Utf16Field(h, 16, 80);
  info_.secondText = Utf16Field(h, 176, 80);
  info_.clock = h.Float64(336);
  info_.divisor = static_cast<double>(h.Int64(344));
  info_.channelCount = h.Int64(352);
  info_.blockBufferSize = h.Int64(360);
  info_.blockSize = h.Int64(368);
  extraSweepRecords_ = h.Int64(376);
  info_.definitionCount = h.Int64(384);
  info_.markerBufferSize = h.Int64(392);
  info_.sweepCount = h.Int64(408);
  info_.fileId = h.UInt64(416);
  info_.directorySize = h.Int64(424);
  info_.directoryPosition = h.Int64(432);
  info_.sweepTable = h.UInt64(440);
  return info_.sweepCount == 0 ? kKorvaneNoData : kKorvaneOk;
}

KorvaneStatus KorvaneV4Reader::ParseDirectory() {
  // No position is stored for the definitions; it follows from the channel count. With 2 channels
  // they start at 64 + 96 x 2 = 256.
  const std::uint64_t definitionTable =
      kChannelTable + kChannelRecord * static_cast<std::uint64_t>(info_.channelCount);
  if (!DirectoryHolds(kChannelTable, info_.channelCount, kChannelRecord) ||
      !DirectoryHolds(definitionTable, info_.definitionCount, kDefinitionRecord) ||
      !DirectoryHolds(info_.sweepTable, info_.sweepCount, 8)) {
    return Corrupt();
  }
  const ByteView directory = Directory();
  // The counts come from the file, so they size the lists only after the checks above have tied
  // them to the directory.
  channels_.resize(static_cast<std::size_t>(info_.channelCount));
  for (std::size_t i = 0; i < channels_.size(); ++i) {
    channels_[i].name = Utf16Field(directory, kChannelTable + kChannelRecord * i, 16);
  }
  definitions_.resize(static_cast<std::size_t>(info_.definitionCount));
  for (std::size_t i = 0; i < definitions_.size(); ++i) {
    const ByteView r = directory.Sub(definitionTable + kDefinitionRecord * i, kDefinitionRecord);
    definitions_[i] = {.name = Utf16Field(r, 0, 80),
                       .second = Utf16Field(r, 256, 16),
                       .unit = Utf16Field(r, 224, 16),
                       .fourth = Utf16Field(r, 160, 32),
                       .exponent = 0,
                       .kind = r.Int64(304)};
  }
  return kKorvaneOk;
}

// Walks the sweep's parts in order, checking each before its size is used to reach the next. With
// 2 channels, 1 skipped record and 3 definitions, the values start at part + 120 and the sweep
// record at part + 144.
KorvaneStatus KorvaneV4Reader::LocateSweep(int sweep, KorvaneSweep* out) {
  if (sweep < 0 || sweep >= info_.sweepCount) return kKorvaneBadSweep;
  const ByteView directory = Directory();
  const std::uint64_t part =
      directory.UInt64(info_.sweepTable + 8 * static_cast<std::uint64_t>(sweep));
  const auto channels = static_cast<std::uint64_t>(channels_.size());
  const auto definitions = static_cast<std::uint64_t>(definitions_.size());
  if (!DirectoryHolds(part, info_.channelCount, kScalingRecord)) return Corrupt();
  const std::uint64_t extra = part + kScalingRecord * channels;
  if (!DirectoryHolds(extra, extraSweepRecords_, kExtraSweepRecord)) return Corrupt();
  const std::uint64_t values =
      extra + kExtraSweepRecord * static_cast<std::uint64_t>(extraSweepRecords_);
  if (!DirectoryHolds(values, info_.definitionCount, 8)) return Corrupt();
  const std::uint64_t record = values + 8 * definitions;
  if (!directory.Has(record, kSweepRecordHead)) return Corrupt();

  // From here on a failure leaves `out` partly filled, so its content counts only together with
  // kKorvaneOk.
  out->record = record;
  out->name = Utf16Field(directory, record, 80);
  out->time = directory.UInt64(record + 224);
  out->segmentCount = directory.Int64(record + 232);
  out->length = directory.Int64(record + 240);
  out->markerDataTable = directory.UInt64(record + 248);
  out->segments = directory.UInt64(record + 256);
  const std::int64_t markerBlocks = directory.Int64(record + 264);
  if (!DirectoryHolds(out->segments, out->segmentCount, 8) ||
      !DirectoryHolds(record + kSweepRecordHead, markerBlocks, kMarkerBlockDescriptor)) {
    return Corrupt();
  }
  out->tables = {.scaling = part,
                 .scalingRecord = kScalingRecord,
                 .values = values,
                 .valueRecord = 8,
                 .markerBlocks = record + kSweepRecordHead,
                 .markerBlockCount = markerBlocks};
  return kKorvaneOk;
}

// Reads sweep_, so a sweep must have been selected first.
KorvaneStatus KorvaneV4Reader::LocateSegment(int segment, KorvaneSegment* out) {
  return LocateTabledSegment(sweep_->segments, segment, info_.channelCount, out);
}

// Blocks differ in length in this layout, so each entry brings its own sample count. Bytes 16 to
// 23 are not read.
KorvaneBlockEntry KorvaneV4Reader::ParseBlockEntry(ByteView entry) const {
  return {.byteSize = entry.Int64(0), .samples = entry.Int64(8), .position = entry.Int64(24)};
}

std::uint64_t KorvaneV4Reader::MarkerRecordHead() const { return kMarkerRecordHead; }

// The record must be at least kMarkerRecordHead bytes long, or the unsigned subtraction for `room`
// would wrap. Type, time and value are already stored when a bad length returns false.
bool KorvaneV4Reader::ParseMarker(ByteView record, KorvaneMarker* marker) const {
  const std::int64_t type = record.Int64(8);
  if (type < 0 || type >= static_cast<std::int64_t>(definitions_.size())) return false;
  marker->type = static_cast<std::int32_t>(type);
  marker->time = record.Int64(16);
  marker->value = record.Float64(24);
  // One length word whose meaning depends on what the definition's markers carry.
  const std::int64_t length = record.Int64(32);
  const std::uint64_t room = record.Size() - kMarkerRecordHead;
  switch (definitions_[static_cast<std::size_t>(type)].kind) {
    case kMarkerKindText:
      // The length counts 16-bit characters. Halving the room instead of doubling the length keeps
      // a huge length from overflowing: 20 bytes of room allow at most 10 characters.
      if (length < 0 || static_cast<std::uint64_t>(length) > room / 2) return false;
      marker->textLength = length;
      marker->textAt = kMarkerRecordHead;
      return true;
    case kMarkerKindRecordData:
      if (length < 0 || static_cast<std::uint64_t>(length) > room) return false;
      marker->dataLength = length;
      marker->dataAt = kMarkerRecordHead;
      return true;
    default: {
      // The data lies in a data block of the file; the length is its low 32 bits, taken as
      // signed. Only a read of that block uses it, which reads nothing for a length below 1.
      const auto fileLength = static_cast<std::int32_t>(static_cast<std::uint32_t>(length));
      marker->fileDataLength = fileLength;
      // Only the low half of the word is compared and kept, so the high half has no say in whether
      // a block is named.
      const auto block = static_cast<std::uint32_t>(record.UInt64(40));
      marker->hasDataBlock = block != kNoDataBlock;
      marker->dataBlock = block;
      return true;
    }
  }
}
