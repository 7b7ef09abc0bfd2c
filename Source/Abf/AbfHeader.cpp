/*
 * Turns the header of an ABF file, version 1.x or version 2, into one ABFHeader, so that later
 * code sees a single layout. Both readers fetch bytes through ABFFileReader, view them as a
 * ByteView and copy values out by fixed byte offset. The version 1 reader fills the header from
 * the newest layout and then lets the converters for older layouts write over it. The version 2
 * reader goes from the section table to the strings, then to the records, and keeps the raw
 * records in ABF2Tables. The first failing status is returned at once, which leaves the header and
 * the tables partly filled.
 */
#include "Abf/AbfHeader.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "Abf/AbfReader.h"
#include "Common/File.h"

// Reads exactly count bytes or fails. The offset is checked first, so the subtraction cannot go
// negative, and comparing count with the rest of the file avoids an overflow of offset + count. In
// a file of 100 bytes, 10 bytes at offset 90 pass and 11 are refused. A count of zero passes even
// at the very end and reads nothing.
int ABFFileReader::Read(std::int64_t offset, void* buffer, std::uint64_t count) const {
  if (offset < 0 || offset > fileSize_ || count > std::uint64_t(fileSize_ - offset)) {
    return kAbfCorrupted;
  }
  auto* bytes = static_cast<std::uint8_t*>(buffer);
  while (count > 0) {
    // Pieces of at most 1 GiB keep the length within 32 bits; a request of 2.5 GiB takes three
    // reads.
    const std::uint32_t chunk = std::uint32_t(std::min<std::uint64_t>(count, 1u << 30));
    const SystemError error = FileReadAt(file_, offset, bytes, chunk);
    // Reaching the end here, although the range check passed, is reported as a damaged file and
    // leaves the stored system error alone; other errors are stored for the caller to look up.
    if (error == kErrorHandleEof) return kAbfCorrupted;
    if (error != 0) {
      *lastError_ = error;
      return kAbfSystemError;
    }
    offset += chunk;
    bytes += chunk;
    count -= chunk;
  }
  return kAbfOk;
}

// Reads count records of size bytes each that begin at a block boundary. Dividing the file size
// bounds count before memory is allocated and keeps count * size from overflowing: with 1000 bytes
// and records of 128, a count of 7 goes on and 8 is refused. Read then checks the range from the
// actual start, so a block beyond the file fails even when count is 0.
int ABFFileReader::ReadRecords(std::int64_t block, std::int64_t count, std::uint32_t size,
                               std::vector<std::uint8_t>* bytes) const {
  if (block < 0 || count < 0 || count > fileSize_ / size) return kAbfCorrupted;
  bytes->assign(std::size_t(count) * size, 0);
  return Read(block * kAbfBlockSize, bytes->data(), bytes->size());
}

// Copies a fixed-width text field of the file as it stands (blanks, NULs and all).
template <std::size_t N>
static void CopyField(char (&field)[N], ByteView bytes, std::uint64_t offset) {
  bytes.Copy(offset, field, N);
}

// Copies a NUL-terminated text into a fixed field, cut at the field's width.
template <std::size_t N>
static void CopyText(char (&field)[N], const char* text, std::size_t limit = N) {
  // Clearing the field first leaves zeros after a shorter text. A text of N bytes or more fills
  // the field and leaves no terminator.
  std::memset(field, 0, N);
  const std::size_t n = std::min(std::strlen(text), std::min(limit, N));
  std::memcpy(field, text, n);
}

// ---- Version 1.x --------------------------------------------------------------------------

static constexpr std::size_t kV1ShortHeader = 2048;
static constexpr std::size_t kV1LongHeader = 6144;
// From version 1.5 on the header holds 6144 bytes and a DAC table for two DACs; up to 1.65 the
// telegraph settings of one channel sat in the first 2048 bytes.
static constexpr int kV1FirstLongHeader = 500;
// The version limits count thousandths above 1.0, so 650 means version 1.65.
static constexpr int kV1FirstTelegraphTable = 650;

// The old single-DAC layout of headers before version 1.5.
static void ConvertPre15(ByteView v1, ABFHeader* h) {
  const std::int16_t active = v1.Int16(1440);
  // An active DAC out of range is tolerated: the waveform then goes to DAC 0, while the P/N
  // holding level and the user list are left out.
  const bool activeValid = active >= 0 && active < kAbfMaxDacs;
  const int a = activeValid ? active : 0;
  h->dacFileBlock[a] = v1.Int32(60);
  h->dacFileEpisodes[a] = v1.Int32(64);
  h->interEpisodeLevel[a] = v1.Int16(1442);
  const std::int16_t waveform = v1.Int16(1438);
  // The old field joins switch and source in one number: 0 is off, kAbfDacFileWaveform plays the
  // DAC file, and any other value counts as an epoch waveform. The source is set even when the
  // waveform is off, so waveformEnable has to be consulted as well.
  h->waveformSource[a] = waveform == kAbfDacFileWaveform ? kAbfDacFileWaveform : kAbfEpochWaveform;
  h->waveformEnable[a] = waveform != 0 ? 1 : 0;
  for (int e = 0; e < kAbfEpochsPerDac; ++e) {
    h->epochType[a][e] = v1.Int16(1444 + 2 * e);
    h->epochInitLevel[a][e] = v1.Float32(1464 + 4 * e);
    h->epochLevelInc[a][e] = v1.Float32(1504 + 4 * e);
    // Durations are 16-bit values in this layout and are widened to the 32 bits of the later one.
    h->epochInitDuration[a][e] = v1.Int16(1544 + 2 * e);
    h->epochDurationInc[a][e] = v1.Int16(1564 + 2 * e);
  }
  h->dacFileScale[a] = v1.Float32(1620);
  h->dacFileOffset[a] = v1.Float32(1624);
  h->conditEnable[0] = v1.Int16(1718);
  h->conditNumPulses[0] = v1.Int32(1722);
  h->baselineDuration[0] = v1.Float32(1726);
  h->baselineLevel[0] = v1.Float32(1730);
  h->stepDuration[0] = v1.Float32(1734);
  h->stepLevel[0] = v1.Float32(1738);
  h->postTrainPeriod[0] = v1.Float32(1742);
  h->postTrainLevel[0] = v1.Float32(1746);
  if (activeValid) {
    h->pnPolarity = v1.Int16(1936);
    h->pnHoldingLevel[a] = v1.Float32(1942);
    h->ulEnable[a] = v1.Int16(1966);
    h->ulParamToVary[a] = v1.Int16(1762);
    // The old list text has only 80 bytes, so the field is cleared first to leave no remains of
    // another text behind it.
    std::memset(h->ulParamValueList[a], 0, sizeof h->ulParamValueList[a]);
    v1.Copy(1764, h->ulParamValueList[a], 80);
  }
  for (int d = 0; d < kAbfMaxDacs; ++d) {
    // Factor 1 and offset 0 make a calibration that changes nothing; it is set for each DAC, not
    // just for the active one.
    h->dacCalibrationFactor[d] = 1.0f;
    h->dacCalibrationOffset[d] = 0.0f;
  }
  std::memset(h->fileComment, 0, sizeof h->fileComment);
  v1.Copy(310, h->fileComment, 56);
}

// Before version 1.65 one telegraphed channel was described in the first 2048 bytes.
static int ConvertPre165Telegraph(ByteView v1, ABFHeader* h) {
  const std::int16_t enable = v1.Int16(262);
  const std::int16_t channel = v1.Int16(264);
  if (channel < 0 || channel >= kAbfMaxAdcChannels) return enable != 0 ? kAbfCorrupted : kAbfOk;
  h->telegraphEnable[channel] = enable;
  h->telegraphAdditGain[channel] = v1.Float32(268);
  h->telegraphFilter[channel] = v1.Float32(272);
  return kAbfOk;
}

// Reads a version 1.x header. Only channels named in the sampling sequence get their values; the
// entries of other channels keep what the caller passed in.
int ABFReadVersion1Header(const ABFFileReader& file, ABFHeader* h) {
  // The buffer has the long size and starts as zeros whatever the version, so one set of offsets
  // serves both header lengths.
  std::vector<std::uint8_t> bytes(kV1LongHeader, 0);
  if (const int status = file.Read(0, bytes.data(), kV1ShortHeader)) return status;
  const ByteView v1(bytes.data(), bytes.size());

  const float version = v1.Float32(4);
  // Written as a negated range so that a NaN, which fails both comparisons, is refused too.
  if (!(version >= 1.0f && version < 2.0f)) return kAbfBadVersion;
  // Rounding is needed because a 32-bit float holds 1.65 as slightly less: the product is about
  // 649.99998, which truncation would turn into 649 and so into the older telegraph layout.
  const int minor = static_cast<int>(std::lround((double(version) - 1.0) * 1000.0));
  // For a short header the upper 4096 bytes stay zero, so the fields taken from offset 2048 on
  // come out as 0 and not as whatever follows the header in the file.
  if (minor > kV1FirstLongHeader) {
    if (const int status = file.Read(kV1ShortHeader, bytes.data() + kV1ShortHeader,
                                     kV1LongHeader - kV1ShortHeader)) {
      return status;
    }
  }

  h->fileVersion = version;
  h->operationMode = v1.Int16(8);
  h->actualAcqLength = v1.Int32(10);
  h->actualEpisodes = v1.Int32(16);
  h->fileStartDate = v1.UInt32(20);
  // Stored in seconds. No time of day is long enough to pass 32 bits of milliseconds; one that
  // does is held at the top, which names no time, rather than wrapped round to one.
  h->fileStartTimeMS =
      std::uint32_t(std::min<std::uint64_t>(std::uint64_t{v1.UInt32(24)} * 1000, UINT32_MAX));
  h->dataSectionBlock = v1.Int32(40);
  h->tagSectionBlock = v1.Int32(44);
  h->tagCount = v1.Int32(48);
  h->deltaSectionBlock = v1.Int32(72);
  h->deltaCount = v1.Int32(76);
  h->synchArrayBlock = v1.Int32(92);
  h->synchArrayCount = v1.Int32(96);
  h->dataFormat = v1.Int16(100);
  h->annotationSectionBlock = v1.Int32(108);
  h->annotationCount = v1.Int32(112);
  h->adcChannelCount = v1.Int16(120);
  // The count must be valid before it scales the interval below and bounds the channel loop. With
  // 4 channels, a stored interval of 25 becomes a sequence interval of 100.
  if (h->adcChannelCount < 1 || h->adcChannelCount > kAbfMaxAdcChannels) return kAbfCorrupted;
  // Stored as the interval between successive samples of any channel.
  h->sequenceInterval = v1.Float32(122) * float(h->adcChannelCount);
  h->synchTimeUnit = v1.Float32(130);
  h->samplesPerEpisode = v1.Int32(138);
  h->triggerThreshold = v1.Float32(164);
  h->triggerSource = v1.Int16(168);
  h->triggerAction = v1.Int16(170);
  h->triggerPolarity = v1.Int16(172);
  h->episodeStartToStart = v1.Float32(178);
  h->runStartToStart = v1.Float32(182);
  h->averageCount = v1.Int32(190);
  h->adcRange = v1.Float32(244);
  h->dacRange = v1.Float32(248);
  h->adcResolution = v1.Int32(252);
  h->dacResolution = v1.Int32(256);
  h->experimentType = v1.Int16(260);
  for (int i = 0; i < 3; ++i) h->cellID[i] = v1.Float32(282 + 4 * i);
  CopyField(h->creatorInfo, v1, 294);

  for (int i = 0; i < h->adcChannelCount; ++i) {
    // The sequence entry p is the physical channel, and the per-channel arrays are indexed by p,
    // not by the position i. If entry 1 names channel 3, the name comes from 442 + 30 = 472 and
    // goes to slot 3. The range check must come before p is used as an index.
    const std::int16_t p = v1.Int16(410 + 2 * i);
    if (p < 0 || p >= kAbfMaxAdcChannels) return kAbfCorrupted;
    h->adcSamplingSeq[i] = p;
    h->adcPtoLChannelMap[p] = v1.Int16(378 + 2 * p);
    CopyField(h->adcChannelName[p], v1, 442 + 10 * p);
    CopyField(h->adcUnits[p], v1, 602 + 8 * p);
    h->adcProgrammableGain[p] = v1.Float32(730 + 4 * p);
    h->instrumentScaleFactor[p] = v1.Float32(922 + 4 * p);
    h->instrumentOffset[p] = v1.Float32(986 + 4 * p);
    h->signalGain[p] = v1.Float32(1050 + 4 * p);
    h->signalOffset[p] = v1.Float32(1114 + 4 * p);
    h->signalLowpassFilter[p] = v1.Float32(1178 + 4 * p);
    h->signalHighpassFilter[p] = v1.Float32(1242 + 4 * p);
    h->lowpassFilterType[p] = v1.Int8(1988 + p);
    h->highpassFilterType[p] = v1.Int8(2004 + p);
    h->telegraphEnable[p] = v1.Int16(4512 + 2 * p);
    h->telegraphAdditGain[p] = v1.Float32(4576 + 4 * p);
    h->telegraphFilter[p] = v1.Float32(4640 + 4 * p);
  }
  for (int d = 0; d < 4; ++d) {
    CopyField(h->dacChannelName[d], v1, 1306 + 10 * d);
    CopyField(h->dacUnits[d], v1, 1346 + 8 * d);
    h->dacScaleFactor[d] = v1.Float32(1378 + 4 * d);
    h->dacHoldingLevel[d] = v1.Float32(1394 + 4 * d);
  }
  h->signalType = v1.Int16(1410);
  h->digitalEnable = v1.Int16(1436);
  h->digitalHolding = v1.Int16(1584);
  h->digitalInterEpisode = v1.Int16(1586);
  h->pnPosition = v1.Int16(1934);
  h->pnPolarity = v1.Int16(1936);
  h->pnNumPulses = v1.Int16(1938);
  h->pnSettlingTime = v1.Float32(1946);
  h->pnInterpulse = v1.Float32(1950);
  h->averageAlgorithm = v1.Int16(2020);
  h->averageWeighting = v1.Float32(2022);

  // The DAC table of two waveform DACs.
  for (int d = 0; d < 2; ++d) {
    // In this table the two DACs' values lie next to each other field by field, so d is scaled by
    // the size of the field: 2 bytes for the switches, 4 for the conditioning levels.
    h->waveformEnable[d] = v1.Int16(2296 + 2 * d);
    h->waveformSource[d] = v1.Int16(2300 + 2 * d);
    h->interEpisodeLevel[d] = v1.Int16(2304 + 2 * d);
    // Each DAC has a row per field, 20 bytes for the 16-bit types and 40 for the 32-bit values.
    // Epoch 2 of DAC 1 thus has its type at 2308 + 20 + 4 = 2332 and its first level at 2348 + 40
    // + 8 = 2396.
    for (int e = 0; e < kAbfEpochsPerDac; ++e) {
      h->epochType[d][e] = v1.Int16(2308 + 20 * d + 2 * e);
      h->epochInitLevel[d][e] = v1.Float32(2348 + 40 * d + 4 * e);
      h->epochLevelInc[d][e] = v1.Float32(2428 + 40 * d + 4 * e);
      h->epochInitDuration[d][e] = v1.Int32(2508 + 40 * d + 4 * e);
      h->epochDurationInc[d][e] = v1.Int32(2588 + 40 * d + 4 * e);
    }
    h->conditEnable[d] = v1.Int16(3260 + 2 * d);
    h->conditNumPulses[d] = v1.Int32(3264 + 4 * d);
    h->baselineDuration[d] = v1.Float32(3272 + 4 * d);
    h->baselineLevel[d] = v1.Float32(3280 + 4 * d);
    h->stepDuration[d] = v1.Float32(3288 + 4 * d);
    h->stepLevel[d] = v1.Float32(3296 + 4 * d);
    h->postTrainPeriod[d] = v1.Float32(3304 + 4 * d);
    h->postTrainLevel[d] = v1.Float32(3312 + 4 * d);
  }
  // The four list texts lie 256 bytes apart from 3376 and end at 4400, where the repeat flags
  // begin.
  for (int l = 0; l < 4; ++l) {
    h->ulEnable[l] = v1.Int16(3360 + 2 * l);
    h->ulParamToVary[l] = v1.Int16(3368 + 2 * l);
    CopyField(h->ulParamValueList[l], v1, 3376 + 256 * l);
    h->ulRepeat[l] = v1.Int16(4400 + 2 * l);
  }
  CopyField(h->fileComment, v1, 5154);
  h->ltpType = v1.Int16(5814);
  h->alternateDACOutputState = v1.Int16(5876);

  // The converters come last because they replace values copied above. A file from before 1.5 goes
  // through both, one from between 1.5 and 1.65 only through the telegraph one.
  if (minor <= kV1FirstLongHeader) ConvertPre15(v1, h);
  if (minor < kV1FirstTelegraphTable) return ConvertPre165Telegraph(v1, h);
  return kAbfOk;
}

// ---- Version 2 ----------------------------------------------------------------------------

namespace {

// Where a section begins, in blocks, and how many entries it has. The count is read as a signed
// number, so a damaged one can be negative and has to be checked before use. Block 0 marks an
// optional section as absent.
struct SectionDescriptor {
  std::uint32_t block = 0;
  std::int64_t count = 0;  // the low 32 bits of the stored number of entries
};

// The values are positions in the file's section table and are used directly as indexes into it,
// so they cannot be renumbered; the gaps are sections that are not read here.
enum Section : int {
  kProtocolSection = 0,
  kAdcSection = 1,
  kDacSection = 2,
  kEpochSection = 3,
  kEpochPerDacSection = 5,
  kUserListSection = 6,
  kMathSection = 8,
  kStringsSection = 9,
  kDataSection = 10,
  kTagSection = 11,
  kDeltaSection = 13,
  kSynchArraySection = 15,
  kAnnotationSection = 16,
  kSectionCount = 18,
};

constexpr std::uint32_t kFileHeaderSize = 512;
constexpr std::uint32_t kProtocolSize = 512;
constexpr std::uint32_t kStringsHeaderSize = 44;
constexpr std::uint32_t kMathSize = 128;

// A string index of another section: 0 is no text, k the k-th string of the Strings section.
int StringAt(const ABF2Tables& tables, std::int32_t index, const char** text) {
  // Static, since the caller keeps the pointer after the return.
  static const char kEmpty[] = "";
  if (index == 0) {
    *text = kEmpty;
    return kAbfOk;
  }
  // An index equal to the number of strings is valid, as index k uses entry k - 1. The pointer
  // handed out leads into tables.strings and holds until that buffer is changed.
  if (index < 0 || std::size_t(index) > tables.stringStarts.size()) return kAbfCorrupted;
  *text = tables.strings.data() + tables.stringStarts[std::size_t(index) - 1];
  return kAbfOk;
}

// Loads the string section and notes where each text starts. The starts are appended, so the
// tables must come in empty.
int ReadStrings(const ABFFileReader& file, std::uint32_t block, ABF2Tables* tables) {
  std::uint8_t head[kStringsHeaderSize];
  const std::int64_t start = std::int64_t(block) * kAbfBlockSize;
  if (const int status = file.Read(start, head, sizeof head)) return status;
  const ByteView header(head, sizeof head);
  if (std::memcmp(head, "SSCH", 4) != 0 || header.UInt32(4) != 1) return kAbfBadVersion;
  const std::uint32_t stringCount = header.UInt32(8);
  const std::uint32_t size = header.UInt32(16);
  // Bounds the allocation by the file's size; the read after it checks the exact range.
  if (size > file.FileSize()) return kAbfCorrupted;
  tables->strings.assign(std::size_t(size) + 1, 0);  // a terminator after the last text too
  if (const int status = file.Read(start + kStringsHeaderSize, tables->strings.data(), size)) {
    return status;
  }
  std::uint32_t at = 0;
  // Stops at the declared number of strings or at the end of the bytes, whichever comes first. The
  // 7 bytes V m 0 0 p A 0 give the starts 0, 3 and 4, the second text being empty. Fewer strings
  // than declared are accepted here; StringAt refuses an index to one that was not found.
  while (tables->stringStarts.size() < stringCount && at < size) {
    tables->stringStarts.push_back(at);
    while (at < size && tables->strings[at] != 0) ++at;
    ++at;
  }
  return kAbfOk;
}

}  // namespace

// Reads a version 2 header. Values common to both generations go into the header, while the ADC,
// DAC, epoch and user list records stay in the tables as raw bytes. A string index out of range in
// a record makes the whole call fail.
int ABFReadVersion2Header(const ABFFileReader& file, ABFHeader* h, ABF2Tables* tables) {
  std::uint8_t fileHeader[kFileHeaderSize];
  if (const int status = file.Read(0, fileHeader, sizeof fileHeader)) return status;
  const ByteView head(fileHeader, sizeof fileHeader);
  // Byte 7 is the major version and byte 6 counts hundredths: 2 and 9 give 2.09.
  h->fileVersion = float(head.UInt8(7)) + float(head.UInt8(6)) / 100.0f;
  h->actualEpisodes = head.Int32(12);
  h->fileStartDate = head.UInt32(16);
  // Already in milliseconds, unlike the seconds of version 1.
  h->fileStartTimeMS = head.UInt32(20);
  h->dataFormat = head.Int16(30);

  SectionDescriptor sections[kSectionCount];
  for (int k = 0; k < kSectionCount; ++k) {
    // Descriptors take 16 bytes each from offset 76, with the block first and the count 8 bytes
    // in. For the ADC section, entry 1, these are at 92 and 100.
    sections[k].block = head.UInt32(76 + 16 * k);
    sections[k].count = head.Int32(76 + 16 * k + 8);
  }
  const auto asBlock = [](std::uint32_t block) { return std::int32_t(block); };
  h->dataSectionBlock = asBlock(sections[kDataSection].block);
  h->actualAcqLength = std::int32_t(sections[kDataSection].count);
  h->tagSectionBlock = asBlock(sections[kTagSection].block);
  h->tagCount = std::int32_t(sections[kTagSection].count);
  h->deltaSectionBlock = asBlock(sections[kDeltaSection].block);
  h->deltaCount = std::int32_t(sections[kDeltaSection].count);
  h->synchArrayBlock = asBlock(sections[kSynchArraySection].block);
  h->synchArrayCount = std::int32_t(sections[kSynchArraySection].count);
  h->annotationSectionBlock = asBlock(sections[kAnnotationSection].block);
  h->annotationCount = std::int32_t(sections[kAnnotationSection].count);
  const std::int64_t adcCount = sections[kAdcSection].count;
  // At least one channel is required. The check also makes the narrowing to 16 bits lossless and
  // keeps the record loop inside the header's arrays.
  if (adcCount < 1 || adcCount > kAbfMaxAdcChannels) return kAbfCorrupted;
  h->adcChannelCount = std::int16_t(adcCount);

  // The strings must be loaded before the first StringAt call, since the comment, names, units and
  // user lists are all looked up in them.
  if (const int status = ReadStrings(file, sections[kStringsSection].block, tables)) return status;

  std::uint8_t protocolBytes[kProtocolSize];
  if (const int status = file.Read(std::int64_t(sections[kProtocolSection].block) * kAbfBlockSize,
                                   protocolBytes, sizeof protocolBytes)) {
    return status;
  }
  const ByteView protocol(protocolBytes, sizeof protocolBytes);
  h->operationMode = protocol.Int16(0);
  // Taken as stored; there is no multiplication by the channel count as in version 1.
  h->sequenceInterval = protocol.Float32(2);
  h->synchTimeUnit = protocol.Float32(14);
  h->samplesPerEpisode = protocol.Int32(22);
  h->triggerThreshold = protocol.Float32(48);
  h->triggerSource = protocol.Int16(52);
  h->triggerAction = protocol.Int16(54);
  h->triggerPolarity = protocol.Int16(56);
  h->episodeStartToStart = protocol.Float32(62);
  h->runStartToStart = protocol.Float32(66);
  h->averageCount = protocol.Int32(70);
  h->adcRange = protocol.Float32(110);
  h->dacRange = protocol.Float32(114);
  h->adcResolution = protocol.Int32(118);
  h->dacResolution = protocol.Int32(122);
  h->experimentType = protocol.Int16(126);
  const char* text = nullptr;
  if (const int status = StringAt(*tables, protocol.Int32(132), &text)) return status;
  CopyText(h->fileComment, text);
  h->signalType = protocol.Int16(138);
  h->digitalEnable = protocol.Int16(140);
  h->digitalHolding = protocol.Int16(144);
  h->digitalInterEpisode = protocol.Int16(146);
  h->averageAlgorithm = protocol.Int16(164);
  h->averageWeighting = protocol.Float32(166);
  h->ltpType = protocol.Int16(180);
  h->alternateDACOutputState = protocol.Int16(182);
  for (int i = 0; i < 3; ++i) h->cellID[i] = protocol.Float32(186 + 4 * i);

  if (const int status = file.ReadRecords(sections[kAdcSection].block, adcCount, kAbf2AdcRecordSize,
                                          &tables->adc)) {
    return status;
  }
  tables->adcCount = int(adcCount);
  for (int i = 0; i < tables->adcCount; ++i) {
    const ByteView adc = tables->Adc(i);
    // The filters of a channel are looked up through this entry.
    const std::int16_t sequenceEntry = adc.Int16(26);
    if (sequenceEntry < 0 || sequenceEntry >= tables->adcCount) return kAbfCorrupted;
    // Channels are numbered by record here, so the sequence is simply 0, 1, 2 and so on, and names
    // and units go into the slot of their record.
    h->adcSamplingSeq[i] = std::int16_t(i);
    if (const int status = StringAt(*tables, adc.Int32(74), &text)) return status;
    CopyText(h->adcChannelName[i], text);
    if (const int status = StringAt(*tables, adc.Int32(78), &text)) return status;
    CopyText(h->adcUnits[i], text);
  }

  const std::int64_t dacCount = sections[kDacSection].count;
  // Unlike the ADC count, a DAC count of 0 is valid and leaves the DAC fields of the header as
  // they came in.
  if (dacCount < 0 || dacCount > kAbfMaxDacs) return kAbfCorrupted;
  if (const int status = file.ReadRecords(sections[kDacSection].block, dacCount, kAbf2DacRecordSize,
                                          &tables->dac)) {
    return status;
  }
  tables->dacCount = int(dacCount);
  if (tables->dacCount > 0) {
    // The header has one set of these P/N timing values for the file, and the first DAC's record
    // supplies it.
    const ByteView first = tables->Dac(0);
    h->pnPosition = first.Int16(102);
    h->pnSettlingTime = first.Float32(106);
    h->pnInterpulse = first.Float32(110);
  }
  for (int d = 0; d < tables->dacCount; ++d) {
    const ByteView dac = tables->Dac(d);
    if (const int status = StringAt(*tables, dac.Int32(24), &text)) return status;
    CopyText(h->dacChannelName[d], text);
    if (const int status = StringAt(*tables, dac.Int32(28), &text)) return status;
    CopyText(h->dacUnits[d], text);
  }

  // A file without this section keeps an empty table. A negative count needs no check of its own,
  // as ReadRecords refuses it.
  if (sections[kEpochPerDacSection].block != 0) {
    const std::int64_t count = sections[kEpochPerDacSection].count;
    if (const int status = file.ReadRecords(sections[kEpochPerDacSection].block, count,
                                            kAbf2EpochPerDacRecordSize, &tables->epochPerDac)) {
      return status;
    }
    tables->epochPerDacCount = int(count);
  }
  if (sections[kEpochSection].block != 0) {
    const std::int64_t count = sections[kEpochSection].count;
    if (const int status = file.ReadRecords(sections[kEpochSection].block, count,
                                            kAbf2EpochRecordSize, &tables->epoch)) {
      return status;
    }
    tables->epochCount = int(count);
  }
  // A count below 1 is treated as no user lists, while one above the limit is refused, because l
  // indexes fixed arrays in the header.
  if (sections[kUserListSection].block != 0 && sections[kUserListSection].count >= 1) {
    const std::int64_t count = sections[kUserListSection].count;
    if (count > kAbfMaxUserLists) return kAbfCorrupted;
    if (const int status = file.ReadRecords(sections[kUserListSection].block, count,
                                            kAbf2UserListRecordSize, &tables->userList)) {
      return status;
    }
    tables->userListCount = int(count);
    for (int l = 0; l < tables->userListCount; ++l) {
      const ByteView list = tables->UserList(l);
      // Having a record is what enables a list in version 2; version 1 stores a flag instead.
      h->ulEnable[l] = 1;
      h->ulParamToVary[l] = list.Int16(4);
      h->ulRepeat[l] = list.Int16(6);
      if (const int status = StringAt(*tables, list.Int32(8), &text)) return status;
      CopyText(h->ulParamValueList[l], text);
    }
  }
  if (sections[kMathSection].block != 0) {
    std::uint8_t math[kMathSize];
    if (const int status = file.Read(std::int64_t(sections[kMathSection].block) * kAbfBlockSize,
                                     math, sizeof math)) {
      return status;
    }
  }
  return kAbfOk;
}
