// The fifth layout. The file ends with two parts, each filled up to a multiple of 1,024 bytes:
// the first holds 48 bytes and then the header, the second 48 bytes. The directory holds the
// channel records from byte 64, the marker definitions right after them and a table of series
// records, each with its own table of the sweeps' parts.
#include "Common/Text.h"
#include "Korvane/KorvaneVersionReaders.h"

// Reads the fifth layout, in which a series must be chosen before its sweeps can be reached. The
// header gives the series table, SelectSeries takes from it one series with its own sweep table,
// and LocateSweep works from that table. Segments and markers then follow from the selected sweep
// and from the definitions read with the directory. The selections depend on one another, so
// choosing a series drops the sweep and segment chosen before.
static constexpr std::int32_t kTrailerUnit = 1024;
static constexpr std::int32_t kTrailerLead = 48;
static constexpr std::int32_t kHeaderSize = 1392;

// The header distance is counted from the end of the file. The first part rounds 48 + 1392 = 1440
// up to 2048 and the second rounds 48 up to 1024, 3072 bytes together; the header starts 48 bytes
// into them, so the distance is 3024.
static KorvaneLayout V5Layout() {
  return {
      .order = ByteOrder::kLittle,
      .headerDistance = RoundUpToMultiple(kTrailerLead + kHeaderSize, kTrailerUnit) +
                        RoundUpToMultiple(kTrailerLead, kTrailerUnit) - kTrailerLead,
      .headerSize = kHeaderSize,
      .blockHead = 64,
      .blockEntrySize = 32,
      .escape = KorvaneEscape::kReplaces,
      .fixedBlocks = false,
      .scalingPerSweep = true,
      .voltUnits = false,
  };
}

static constexpr std::uint64_t kChannelTable = 64;
static constexpr std::uint64_t kChannelRecord = 136;
static constexpr std::uint64_t kDefinitionRecord = 496;
// The sweep count at byte 328 ends this head, and the series' table of sweep positions follows
// directly.
static constexpr std::uint64_t kSeriesRecordHead = 336;
static constexpr std::uint64_t kScalingRecord = 48;
static constexpr std::uint64_t kDefinitionValueRecord = 40;
static constexpr std::uint64_t kSweepRecordHead = 528;
static constexpr std::uint64_t kMarkerRecordHead = 64;

KorvaneV5Reader::KorvaneV5Reader(std::int32_t minorVersion)
    : KorvaneMarkerReader(V5Layout()), minorVersion_(minorVersion) {}

// The shared fields sweepCount and sweepTable describe series here, not sweeps. Code in this class
// that needs the number of sweeps must take it from series_.
KorvaneStatus KorvaneV5Reader::ParseHeader(ByteView h) {
  info_.creationTime = h.UInt64(0);
  info_.text = Utf16Field(h, 16, 80);
  info_.secondText = Utf16Field(h, 528, 80);
  info_.clock = h.Float64(1040);
  info_.divisor = static_cast<double>(h.Int64(1048));
  info_.channelCount = h.Int64(1056);
  info_.blockBufferSize = h.Int64(1064);
  info_.blockSize = h.Int64(1072);
  info_.definitionCount = h.Int64(1080);
  info_.markerBufferSize = h.Int64(1088);
  info_.sweepCount = h.Int64(1096);  // the series
  info_.fileId = h.UInt64(1104);
  info_.directorySize = h.Int64(1112);
  info_.directoryPosition = h.Int64(1120);
  info_.sweepTable = h.UInt64(1128);  // the series table
  return info_.sweepCount == 0 ? kKorvaneNoData : kKorvaneOk;
}

KorvaneStatus KorvaneV5Reader::ParseDirectory() {
  const std::uint64_t definitionTable =
      kChannelTable + kChannelRecord * static_cast<std::uint64_t>(info_.channelCount);
  // The checks run left to right and come before the lists are resized, so a count from the file
  // cannot size a list that the directory could not hold.
  if (!DirectoryHolds(kChannelTable, info_.channelCount, kChannelRecord) ||
      !DirectoryHolds(definitionTable, info_.definitionCount, kDefinitionRecord) ||
      !DirectoryHolds(info_.sweepTable, info_.sweepCount, 8)) {
    return Corrupt();
  }
  const ByteView directory = Directory();
  channels_.resize(static_cast<std::size_t>(info_.channelCount));
  for (std::size_t i = 0; i < channels_.size(); ++i) {
    const ByteView r = directory.Sub(kChannelTable + kChannelRecord * i, kChannelRecord);
    KorvaneChannel& c = channels_[i];
    c.name = Utf16Field(r, 0, 16);
    c.second = Utf16Field(r, 32, 32);
    c.units = Utf16Field(r, 96, 16);
    // Only the low 32 bits of the stored word are kept.
    c.flag = static_cast<std::int32_t>(r.UInt64(128));
  }
  definitions_.resize(static_cast<std::size_t>(info_.definitionCount));
  for (std::size_t i = 0; i < definitions_.size(); ++i) {
    const ByteView r = directory.Sub(definitionTable + kDefinitionRecord * i, kDefinitionRecord);
    // The exponent is the low half of its word taken as signed, so 0xFFFFFFFD becomes -3. The kind
    // stays 0 because ParseMarker here reads every marker the same way and never looks at it.
    definitions_[i] = {.name = Utf16Field(r, 8, 80),
                       .second = Utf16Field(r, 168, 80),
                       .unit = Utf16Field(r, 392, 16),
                       .fourth = Utf16Field(r, 328, 32),
                       .exponent = static_cast<std::int32_t>(r.UInt64(424)),
                       .kind = 0};
  }
  return kKorvaneOk;
}

// A series left in place would still satisfy RequireSeries once another file was open, with
// positions that belong to the old directory. The base class has extras of its own, so its version
// must run too.
void KorvaneV5Reader::CloseExtras() {
  series_.reset();
  KorvaneMarkerReader::CloseExtras();
}

// ---- Series ----

KorvaneStatus KorvaneV5Reader::RequireSeries() const {
  // The open check comes first, so a closed reader reports that status rather than
  // kKorvaneNoSeries.
  if (const KorvaneStatus status = RequireOpen(); status != kKorvaneOk) return status;
  return series_ ? kKorvaneOk : kKorvaneNoSeries;
}

// Replaces the selected series only once the new record has passed its checks; every failure
// return leaves the earlier series, sweep and segment selected.
KorvaneStatus KorvaneV5Reader::SelectSeries(int series) {
  if (const KorvaneStatus status = RequireOpen(); status != kKorvaneOk) return status;
  if (series < 0 || series >= info_.sweepCount) return kKorvaneBadSeries;
  const ByteView directory = Directory();
  const std::uint64_t record =
      directory.UInt64(info_.sweepTable + 8 * static_cast<std::uint64_t>(series));
  if (!directory.Has(record, kSeriesRecordHead)) return Corrupt();
  const std::int64_t sweeps = directory.Int64(record + 328);
  if (!DirectoryHolds(record + kSeriesRecordHead, sweeps, 8)) return Corrupt();
  try {
    // The new Series is built completely before it is assigned, so running out of memory while its
    // texts are read does not disturb the old one.
    series_ = Series{.name = Utf16Field(directory, record, 80),
                     .text = Utf16Field(directory, record + 160, 80),
                     .time = directory.UInt64(record + 320),
                     .sweepCount = sweeps,
                     .sweepTable = record + kSeriesRecordHead};
  } catch (const std::bad_alloc&) {
    return kKorvaneOutOfMemory;
  }
  // The old sweep and segment hold positions found through the previous series and must not be
  // used with the new one.
  sweep_.reset();
  segment_.reset();
  return kKorvaneOk;
}

KorvaneStatus KorvaneV5Reader::GetSeriesName(wchar_t* buffer, int length) {
  if (const KorvaneStatus status = RequireSeries(); status != kKorvaneOk) return status;
  return PutText(series_->name, buffer, length);
}

// Needs no selected series, as the count comes from the header.
KorvaneStatus KorvaneV5Reader::GetSeriesCount(std::int32_t* count) {
  StoreResult(count, static_cast<std::int32_t>(info_.sweepCount));
  return kKorvaneOk;
}

KorvaneStatus KorvaneV5Reader::GetSeriesText(wchar_t* buffer, int length) {
  if (const KorvaneStatus status = RequireSeries(); status != kKorvaneOk) return status;
  return PutText(series_->text, buffer, length);
}

KorvaneStatus KorvaneV5Reader::GetSeriesTime(std::uint64_t* fileTime) {
  if (const KorvaneStatus status = RequireSeries(); status != kKorvaneOk) return status;
  StoreResult(fileTime, series_->time);
  return kKorvaneOk;
}

// ---- Sweeps ----

KorvaneStatus KorvaneV5Reader::GetSweepText(wchar_t* buffer, int length) {
  // The text was filled in by LocateSweep, so a sweep must be selected.
  if (const KorvaneStatus status = RequireSweep(); status != kKorvaneOk) return status;
  return PutText(sweep_->text, buffer, length);
}

KorvaneStatus KorvaneV5Reader::GetSweepSecondText(wchar_t* buffer, int length) {
  if (const KorvaneStatus status = RequireSweep(); status != kKorvaneOk) return status;
  return PutText(sweep_->secondText, buffer, length);
}

// Dereferences series_, so the caller must have made sure that a series is selected. The index is
// checked against that series' own sweep count, not against info_.sweepCount.
KorvaneStatus KorvaneV5Reader::LocateSweep(int sweep, KorvaneSweep* out) {
  if (sweep < 0 || sweep >= series_->sweepCount) return kKorvaneBadSweep;
  const ByteView directory = Directory();
  const std::uint64_t part =
      directory.UInt64(series_->sweepTable + 8 * static_cast<std::uint64_t>(sweep));
  const auto channels = static_cast<std::uint64_t>(channels_.size());
  const auto definitions = static_cast<std::uint64_t>(definitions_.size());
  if (!DirectoryHolds(part, info_.channelCount, kScalingRecord)) return Corrupt();
  // Calibrations, definition values and the sweep record stand back to back. With 2 channels and 3
  // definitions the values start at part + 96 and the record at part + 216.
  const std::uint64_t values = part + kScalingRecord * channels;
  if (!DirectoryHolds(values, info_.definitionCount, kDefinitionValueRecord)) return Corrupt();
  const std::uint64_t record = values + kDefinitionValueRecord * definitions;
  if (!directory.Has(record, kSweepRecordHead)) return Corrupt();

  out->record = record;
  out->name = Utf16Field(directory, record, 80);
  out->text = Utf16Field(directory, record + 160, 80);
  out->secondText = Utf16Field(directory, record + 320, 80);
  out->time = directory.UInt64(record + 480);
  out->segmentCount = directory.Int64(record + 488);
  out->length = directory.Int64(record + 496);
  out->markerDataTable = directory.UInt64(record + 504);
  out->segments = directory.UInt64(record + 512);
  const std::int64_t markerBlocks = directory.Int64(record + 520);
  // Both counts come from the sweep record, so they are tied to the directory here, before
  // anything steps through the segment table or the marker descriptors.
  if (!DirectoryHolds(out->segments, out->segmentCount, 8) ||
      !DirectoryHolds(record + kSweepRecordHead, markerBlocks, kMarkerBlockDescriptor)) {
    return Corrupt();
  }
  out->tables = {.scaling = part,
                 .scalingRecord = kScalingRecord,
                 .values = values,
                 .valueRecord = kDefinitionValueRecord,
                 .markerBlocks = record + kSweepRecordHead,
                 .markerBlockCount = markerBlocks};
  return kKorvaneOk;
}

KorvaneStatus KorvaneV5Reader::LocateSegment(int segment, KorvaneSegment* out) {
  return LocateTabledSegment(sweep_->segments, segment, info_.channelCount, out);
}

KorvaneBlockEntry KorvaneV5Reader::ParseBlockEntry(ByteView entry) const {
  return {.byteSize = entry.Int64(0), .samples = entry.Int64(8), .position = entry.Int64(24)};
}

// ---- Markers ----

std::uint64_t KorvaneV5Reader::MarkerRecordHead() const { return kMarkerRecordHead; }

// Every check precedes the first store, so a false return leaves the marker untouched. The record
// must hold at least the 64 bytes of its fixed part, or `room` would wrap.
bool KorvaneV5Reader::ParseMarker(ByteView record, KorvaneMarker* marker) const {
  const std::int64_t type = record.Int64(8);
  if (type < 0 || type >= static_cast<std::int64_t>(definitions_.size())) return false;
  const std::int64_t textLength = record.Int64(32);
  const std::int64_t dataLength = record.Int64(40);
  const std::int64_t fileDataLength = record.Int64(48);
  // The text and then the data follow the fixed part, inside the record. The length of the
  // data in the data block is only used by a read of that block, which reads nothing for a
  // length below 1.
  const std::uint64_t room = record.Size() - kMarkerRecordHead;
  // The order matters: once the text is known to fit, subtracting its bytes from the room cannot
  // wrap. In a 100-byte record the room is 36; a text of 10 characters takes 20 and leaves at most
  // 16 for data, which then starts at byte 84.
  if (textLength < 0 || dataLength < 0 || static_cast<std::uint64_t>(textLength) > room / 2 ||
      static_cast<std::uint64_t>(dataLength) > room - 2 * static_cast<std::uint64_t>(textLength)) {
    return false;
  }
  marker->type = static_cast<std::int32_t>(type);
  marker->time = record.Int64(16);
  marker->value = record.Float64(24);
  marker->textLength = textLength;
  marker->textAt = kMarkerRecordHead;
  marker->dataLength = dataLength;
  marker->dataAt = kMarkerRecordHead + 2 * static_cast<std::uint64_t>(textLength);
  marker->fileDataLength = fileDataLength;
  // Unlike the fourth layout, no index value stands for a missing block, and the index keeps all
  // 64 bits.
  marker->hasDataBlock = true;
  marker->dataBlock = record.UInt64(56);
  return true;
}
