/*
 * Loads the markers of the selected sweep into memory and answers queries about them and about the
 * marker definitions. When the sweep changes, SweepSelected has LoadMarkers copy the record bytes
 * of the sweep's marker blocks end to end into records_, parse them into markers_ and put those in
 * time order. The entries of markers_ hold offsets into records_, so the two are filled and
 * emptied together. A marker index is a place in that time order and means something only while
 * the same sweep stays selected. Queries check the selection and the index first, then answer from
 * memory, while ReadMarkerData goes back to the file through the directory's data-block table.
 */
#include "Korvane/KorvaneMarkerReader.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

// A marker block in the file: a head of this many bytes, then the marker records.
static constexpr std::int64_t kMarkerBlockHead = 64;
// A data block of a marker: its bytes begin this far after its position.
static constexpr std::int64_t kMarkerDataHead = 64;
// An entry of a sweep's marker data-block table, after the table's first 8 bytes; its last
// 64-bit word is the data block's position.
static constexpr std::uint64_t kDataTableHead = 8;
static constexpr std::uint64_t kDataTableEntry = 32;
static constexpr std::uint64_t kDataTablePosition = 24;

// Only a negative size is refused here; LoadMarkers later holds each block it reads to this size.
// With a size of 0 the file still opens, but no sweep with markers loads, since a block needs at
// least its 64-byte head.
KorvaneStatus KorvaneMarkerReader::OpenExtras() {
  // As with the sample blocks, the declared size bounds the marker blocks and the buffer grows
  // with the blocks read.
  return info_.markerBufferSize < 0 ? Corrupt() : kKorvaneOk;
}

void KorvaneMarkerReader::CloseExtras() {
  records_ = {};
  markers_ = {};
  // The definitions outlive a change of sweep, so they are dropped here and not in LoadMarkers.
  definitions_ = {};
}

// ---- Definitions ----

KorvaneStatus KorvaneMarkerReader::GetMarkerDefinition(int index, wchar_t* name, int nameLength,
                                                       wchar_t* second, int secondLength,
                                                       wchar_t* unit, int unitLength,
                                                       std::int32_t* exponent, wchar_t* fourth,
                                                       int fourthLength) {
  // This needs no selected sweep. A definition index out of range shares the status of a bad
  // channel.
  if (index < 0 || static_cast<std::size_t>(index) >= definitions_.size()) {
    return kKorvaneBadChannel;
  }
  const KorvaneMarkerDefinition& d = definitions_[static_cast<std::size_t>(index)];
  PutText(d.name, name, nameLength);
  PutText(d.second, second, secondLength);
  PutText(d.unit, unit, unitLength);
  StoreResult(exponent, d.exponent);
  return PutText(d.fourth, fourth, fourthLength);
}

KorvaneStatus KorvaneMarkerReader::GetMarkerDefinitionCount(std::int32_t* count) {
  StoreResult(count, static_cast<std::int32_t>(definitions_.size()));
  return kKorvaneOk;
}

KorvaneStatus KorvaneMarkerReader::GetMarkerDefinitionValue(int index, double* value) {
  // The index is checked before the sweep, so a bad index is reported as such even when no sweep
  // is selected.
  if (index < 0 || static_cast<std::size_t>(index) >= definitions_.size()) {
    return kKorvaneBadChannel;
  }
  if (const KorvaneStatus status = RequireSweep(); status != kKorvaneOk) return status;
  const KorvaneSweepTables& t = sweep_->tables;
  // The value stands at the start of its record, so the record size is the step: with values at
  // 4096 and records of 24 bytes, index 3 is read at 4168.
  StoreResult(value,
              Directory().Float64(t.values + t.valueRecord * static_cast<std::uint64_t>(index)));
  return kKorvaneOk;
}

KorvaneStatus KorvaneMarkerReader::GetSweepName(wchar_t* buffer, int length) {
  if (const KorvaneStatus status = RequireSweep(); status != kKorvaneOk) return status;
  return PutText(sweep_->name, buffer, length);
}

// ---- Loading ----

KorvaneStatus KorvaneMarkerReader::SweepSelected(bool changed) {
  // Selecting the same sweep again keeps the markers already loaded and reads nothing.
  if (!changed) return kKorvaneOk;
  KorvaneStatus status;
  // The buffers are sized by counts from the file, so running out of memory is turned into a
  // status here instead of leaving as an exception.
  try {
    status = LoadMarkers();
  } catch (const std::bad_alloc&) {
    status = kKorvaneOutOfMemory;
  }
  // LoadMarkers can fail with records_ filled and markers_ half built. Emptying both means a
  // failed load leaves no markers rather than some of them.
  if (status != kKorvaneOk) {
    records_ = {};
    markers_ = {};
  }
  return status;
}

KorvaneStatus KorvaneMarkerReader::LoadMarkers() {
  records_ = {};
  markers_ = {};
  const KorvaneSweepTables& t = sweep_->tables;
  std::vector<KorvaneMarkerBlock> blocks(static_cast<std::size_t>(t.markerBlockCount));
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    const ByteView d =
        Directory().Sub(t.markerBlocks + kMarkerBlockDescriptor * b, kMarkerBlockDescriptor);
    blocks[b] = {.byteSize = d.Int64(0),
                 .markers = d.Int64(8),
                 .recordBytes = d.Int64(16),
                 .position = d.Int64(24)};
  }

  // A sweep whose blocks hold no markers has none, whatever else its descriptors say.
  std::int64_t totalCount = 0;
  for (const KorvaneMarkerBlock& block : blocks) {
    // Each count is checked before it is added: counts of -5 and 5 would otherwise sum to 0 and
    // pass for a sweep without markers.
    if (block.markers < 0 || block.markers > std::numeric_limits<std::int32_t>::max()) {
      return kKorvaneMarkersCorrupt;
    }
    totalCount += block.markers;
  }
  if (totalCount == 0) return kKorvaneOk;
  // The limit lets GetMarkerCount hand out the number of markers as a 32-bit value.
  if (totalCount > std::numeric_limits<std::int32_t>::max()) return kKorvaneMarkersCorrupt;

  // The blocks' records are read from the file side by side, so together they fit in it. A
  // block that holds no records adds nothing and is not read.
  std::int64_t totalSize = 0;
  for (const KorvaneMarkerBlock& block : blocks) {
    // The skip applies only when both numbers are zero; a block that claims markers but no bytes
    // still goes through the checks. The reading loop below must skip by the same condition, or it
    // would read a block that was not checked here.
    if (block.recordBytes == 0 && block.markers == 0) continue;
    // The block size is compared with the head before the head is subtracted from it. A block of
    // 1000 bytes can hold at most 936 bytes of records.
    if (block.recordBytes < 0 || block.byteSize < kMarkerBlockHead ||
        block.recordBytes > block.byteSize - kMarkerBlockHead ||
        block.byteSize > info_.markerBufferSize) {
      return kKorvaneMarkersCorrupt;
    }
    totalSize += block.recordBytes;
    if (totalSize > FileSize() || totalSize > std::numeric_limits<std::int32_t>::max()) {
      return kKorvaneMarkersCorrupt;
    }
  }
  // Every record takes at least its head, so this bounds the reserve below by bytes the file
  // really has. If the head were 40 bytes, 100 bytes of records could hold no more than 2 markers.
  if (totalCount > totalSize / static_cast<std::int64_t>(MarkerRecordHead())) {
    return kKorvaneMarkersCorrupt;
  }

  // Only the records of each block are read, straight into place; the block as a whole must
  // still lie inside the file.
  records_.resize(static_cast<std::size_t>(totalSize));
  std::size_t filled = 0;
  for (const KorvaneMarkerBlock& block : blocks) {
    if (block.recordBytes == 0 && block.markers == 0) continue;
    KorvaneStatus status = CheckFileRange(block.position, block.byteSize);
    if (status == kKorvaneOk) {
      // The records go behind those of the blocks before, without the heads. For a block of 1000
      // bytes at 4096, the range checked is 4096 to 5096 and the read starts at 4160.
      status = ReadFileBytes(block.position + kMarkerBlockHead, block.recordBytes,
                             records_.data() + filled);
    }
    if (status != kKorvaneOk) return status;
    filled += static_cast<std::size_t>(block.recordBytes);
  }

  // Each record starts with its own size; the next one follows it.
  const ByteView all(records_.data(), records_.size());
  markers_.reserve(static_cast<std::size_t>(totalCount));
  std::uint64_t offset = 0;
  // The walk goes by the total count and not block by block; bytes left after the last counted
  // marker are ignored.
  for (std::int64_t i = 0; i < totalCount; ++i) {
    if (offset >= all.Size()) return kKorvaneMarkersCorrupt;
    const std::uint64_t size = all.UInt64(offset);
    // A size below the head is refused, which also keeps a size of 0 from holding the walk at one
    // record.
    if (size < MarkerRecordHead() || !all.Has(offset, size)) return kKorvaneMarkersCorrupt;
    KorvaneMarker marker;
    if (!ParseMarker(all.Sub(offset, size), &marker)) return kKorvaneMarkersCorrupt;
    // ParseMarker sees one record and gives places within it; adding the record's offset makes
    // them places in records_. A text at 64 in a record at 96 becomes 160. Sorting then moves the
    // markers but not their bytes, so these places stay right.
    marker.textAt += offset;
    marker.dataAt += offset;
    markers_.push_back(marker);
    offset += size;
  }
  // Markers are mostly stored in time order; only those that are not are sorted, so that a
  // sweep's markers load in time in proportion to their number.
  const auto earlier = [](const KorvaneMarker& a, const KorvaneMarker& b) {
    return a.time < b.time;
  };
  if (!std::is_sorted(markers_.begin(), markers_.end(), earlier)) {
    // The stable sort keeps markers of equal time in the order of the file.
    std::stable_sort(markers_.begin(), markers_.end(), earlier);
  }
  return kKorvaneOk;
}

// ---- Markers ----

KorvaneStatus KorvaneMarkerReader::CheckMarker(int index) const {
  if (const KorvaneStatus status = RequireSweep(); status != kKorvaneOk) return status;
  return index >= 0 && static_cast<std::size_t>(index) < markers_.size() ? kKorvaneOk
                                                                         : kKorvaneBadMarker;
}

KorvaneStatus KorvaneMarkerReader::CheckMarkerRange(int first, int count) const {
  if (const KorvaneStatus status = RequireSweep(); status != kKorvaneOk) return status;
  // A negative count asks for nothing: only a range that reaches outside the markers fails.
  const std::int64_t end = std::int64_t{first} + count;
  // The end is exclusive and computed in 64 bits, so a large first and count cannot wrap. With 7
  // markers, first 5 and count 2 pass, count 3 fails, and first 7 with count 0 passes as an empty
  // range.
  return first >= 0 && end <= static_cast<std::int64_t>(markers_.size()) ? kKorvaneOk
                                                                         : kKorvaneBadMarker;
}

KorvaneStatus KorvaneMarkerReader::GetMarkerCount(std::int32_t* count) {
  if (const KorvaneStatus status = RequireSweep(); status != kKorvaneOk) return status;
  StoreResult(count, static_cast<std::int32_t>(markers_.size()));
  return kKorvaneOk;
}

KorvaneStatus KorvaneMarkerReader::GetMarkerInfo(int index, std::int32_t* type, std::int64_t* time,
                                                 double* value, std::int32_t* textLength,
                                                 std::int32_t* dataLength,
                                                 std::int64_t* fileDataLength) {
  if (const KorvaneStatus status = CheckMarker(index); status != kKorvaneOk) return status;
  const KorvaneMarker& m = markers_[static_cast<std::size_t>(index)];
  StoreResult(type, m.type);
  StoreResult(time, m.time);
  StoreResult(value, m.value);
  StoreResult(textLength, static_cast<std::int32_t>(m.textLength));
  StoreResult(dataLength, static_cast<std::int32_t>(m.dataLength));
  StoreResult(fileDataLength, m.fileDataLength);
  return kKorvaneOk;
}

KorvaneStatus KorvaneMarkerReader::GetMarkerTypes(int first, int count, std::int32_t* types) {
  if (const KorvaneStatus status = CheckMarkerRange(first, count); status != kKorvaneOk) {
    return status;
  }
  const auto from = static_cast<std::size_t>(first);
  for (int i = 0; i < count; ++i) types[i] = markers_[from + static_cast<std::size_t>(i)].type;
  return kKorvaneOk;
}

KorvaneStatus KorvaneMarkerReader::GetMarkerTimes(int first, int count, double* seconds) {
  if (const KorvaneStatus status = CheckMarkerRange(first, count); status != kKorvaneOk) {
    return status;
  }
  double rate = 0;
  GetSampleRate(&rate);
  rate = KorvaneUsableRate(rate);
  const auto from = static_cast<std::size_t>(first);
  for (int i = 0; i < count; ++i) {
    // Marker times are stored in samples: a time of 2500 divided by a rate of 1000 gives 2.5
    // seconds.
    seconds[i] = static_cast<double>(markers_[from + static_cast<std::size_t>(i)].time) / rate;
  }
  return kKorvaneOk;
}

KorvaneStatus KorvaneMarkerReader::GetMarkerValues(int first, int count, double* values) {
  if (const KorvaneStatus status = CheckMarkerRange(first, count); status != kKorvaneOk) {
    return status;
  }
  const auto from = static_cast<std::size_t>(first);
  for (int i = 0; i < count; ++i) values[i] = markers_[from + static_cast<std::size_t>(i)].value;
  return kKorvaneOk;
}

KorvaneStatus KorvaneMarkerReader::GetMarkerText(int index, wchar_t* buffer, int length) {
  if (const KorvaneStatus status = CheckMarker(index); status != kKorvaneOk) return status;
  const KorvaneMarker& m = markers_[static_cast<std::size_t>(index)];
  // The stored length counts the terminator.
  const std::int64_t chars = m.textLength > 0 ? m.textLength - 1 : 0;
  // A stored length of 6 gives 5 characters; lengths of 1 and 0 both give an empty text.
  return PutText(Utf16Field(ByteView(records_.data(), records_.size()), m.textAt,
                            static_cast<std::uint64_t>(chars)),
                 buffer, length);
}

KorvaneStatus KorvaneMarkerReader::GetMarkerData(int index, void* buffer, int size) {
  if (const KorvaneStatus status = CheckMarker(index); status != kKorvaneOk) return status;
  const KorvaneMarker& m = markers_[static_cast<std::size_t>(index)];
  if (buffer == nullptr || size <= 0) return kKorvaneOk;
  // A smaller buffer gets the first bytes and no error; GetMarkerInfo reports the full length.
  const std::int64_t n = std::min<std::int64_t>(size, m.dataLength);
  if (n > 0) std::memcpy(buffer, records_.data() + m.dataAt, static_cast<std::size_t>(n));
  return kKorvaneOk;
}

KorvaneStatus KorvaneMarkerReader::ReadMarkerData(int index, void* buffer, int size) {
  if (const KorvaneStatus status = CheckMarker(index); status != kKorvaneOk) return status;
  const KorvaneMarker& m = markers_[static_cast<std::size_t>(index)];
  const std::int64_t n = std::min<std::int64_t>(size, m.fileDataLength);
  // A marker without a data block is no failure: the call succeeds and leaves the buffer as it
  // was.
  if (!m.hasDataBlock || buffer == nullptr || n <= 0) return kKorvaneOk;
  const ByteView directory = Directory();
  // Dividing the room left in the directory bounds the block number before it is multiplied by the
  // entry size, so the product cannot wrap. This is a coarse test: with a directory of 1000 bytes
  // and the table at 200, numbers up to 25 pass.
  if (m.dataBlock >
      (directory.Size() - std::min<std::uint64_t>(directory.Size(), sweep_->markerDataTable)) /
          kDataTableEntry) {
    return Corrupt();
  }
  const std::uint64_t entry =
      sweep_->markerDataTable + kDataTableHead + kDataTableEntry * m.dataBlock;
  // The exact test, which counts the table's head and the whole entry. In the same example entry
  // 23 ends at 976 and passes, while entry 24 would end at 1008 and fails.
  if (!directory.Has(entry, kDataTableEntry)) return Corrupt();
  const std::int64_t position = directory.Int64(entry + kDataTablePosition);
  // The upper limit leaves room to add the head without overflow; ReadFileBytes then checks the
  // place against the file.
  if (position < 0 || position > std::numeric_limits<std::int64_t>::max() - kMarkerDataHead) {
    return Corrupt();
  }
  return ReadFileBytes(position + kMarkerDataHead, n, static_cast<std::uint8_t*>(buffer));
}
