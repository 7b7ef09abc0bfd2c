// What the four Korvane layouts share: a header near the end of the file, a directory read
// whole at open, sweeps that hold segments, and per segment and channel a table of sample
// blocks. Each layout says where its fields stand (its Parse and Locate functions); the
// selection, the checks, the block decoding and the scaling are written here once.
//
// Nothing from the file is trusted: every table, record and entry is checked against the
// directory before it is read, every block against the file and the block buffer. A position
// or size that cannot be right is reported as a failed read (status 2) with the system's
// "file corrupt" code, one that reaches past the end of the file with "end of file".
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "Korvane/KorvaneReader.h"
#include "Korvane/KorvaneSampleBlocks.h"

struct KorvaneLayout {
  ByteOrder order = ByteOrder::kLittle;
  std::int64_t headerDistance = 0;  // from the end of the file to the header
  std::uint32_t headerSize = 0;
  std::uint64_t blockHead = 0;       // bytes before the first code of a block
  std::uint64_t blockEntrySize = 0;  // bytes of one entry of a block table
  KorvaneEscape escape = KorvaneEscape::kAdds;
  // Block lengths follow from a block size (all blocks full but the last); otherwise each
  // entry of the block table holds its block's sample count.
  bool fixedBlocks = false;
  // Each sweep carries its own channel calibration; otherwise the channel records do.
  bool scalingPerSweep = false;
  // The channels' units are "V"; otherwise each channel record names them.
  bool voltUnits = true;
};

struct KorvaneFileInfo {
  std::uint64_t creationTime = 0;
  std::wstring text;
  std::wstring secondText;
  double clock = 0;
  double divisor = 0;
  std::uint64_t fileId = 0;
  std::int64_t blockSize = 0;     // what GetBlockSize reports
  std::int64_t channelCount = 0;  // what GetChannelCount reports
  std::int64_t sweepCount = 0;    // sweeps of the file; series in a file with series
  std::int64_t definitionCount = 0;
  std::int64_t blockBufferSize = 0;
  std::int64_t markerBufferSize = 0;
  std::int64_t directoryPosition = 0;
  std::int64_t directorySize = 0;
  std::uint64_t sweepTable = 0;  // within the directory: the sweep table, or the series table
};

struct KorvaneChannel {
  std::wstring name;
  std::wstring second;
  std::wstring units;
  std::int32_t flag = 0;
  KorvaneScaling scaling;      // when the calibration is the file's
  std::int64_t blockSize = 0;  // samples per block, when each channel has its own
};

// One block of a table, as the file gives it.
struct KorvaneBlockEntry {
  std::int64_t byteSize = 0;  // head included
  std::int64_t samples = 0;   // when the layout stores it
  std::int64_t position = 0;  // from the start of the file
};

// A marker block of a sweep: where it is and how much of it holds marker records.
struct KorvaneMarkerBlock {
  std::int64_t byteSize = 0;
  std::int64_t markers = 0;
  std::int64_t recordBytes = 0;
  std::int64_t position = 0;
};

// Where a sweep's own tables stand in the directory, in the layouts whose sweeps carry them,
// each checked to lie inside it when the sweep is found. They are read where they are used, so
// that selecting a sweep costs the same whatever the number of channels, definitions or marker
// blocks.
struct KorvaneSweepTables {
  std::uint64_t scaling = 0;  // one calibration record per channel
  std::uint64_t scalingRecord = 0;
  std::uint64_t values = 0;  // one value per marker definition, at the start of its record
  std::uint64_t valueRecord = 0;
  std::uint64_t markerBlocks = 0;  // the marker block descriptors
  std::int64_t markerBlockCount = 0;
};

struct KorvaneSweep {
  std::uint64_t record = 0;  // the sweep record's place in the directory: its identity
  std::wstring name;
  std::wstring text;
  std::wstring secondText;
  std::uint64_t time = 0;
  std::int64_t segmentCount = 0;
  std::int64_t length = 0;
  std::int64_t blockSize = 0;  // when the block size is the sweep's
  std::uint64_t segments = 0;  // the segment table, or the first segment record
  KorvaneSweepTables tables;
  std::uint64_t markerDataTable = 0;
};

// The block table of one channel: its first entry's place in the directory and its length.
struct KorvaneBlockTable {
  std::uint64_t entries = 0;
  std::int64_t count = 0;
};

struct KorvaneSegment {
  std::int64_t start = 0;
  std::int64_t samples = 0;
  // Where the channels' block tables are found, channel after channel: one table position per
  // channel, or (in the first layout) the block entries themselves, blocksPerChannel a channel.
  // A channel's table is looked up when it is used.
  std::uint64_t tables = 0;
  std::int64_t blocksPerChannel = 0;
  int number = -1;  // in the sweep's segment table
};

class KorvaneLayoutReader : public KorvaneReader {
 public:
  ~KorvaneLayoutReader() override;

  KorvaneStatus GetBlockCount(int channel, std::int32_t* count) override;
  KorvaneStatus GetBlockSize(std::int64_t* samples) override;
  KorvaneStatus GetBlockLength(int channel, int block, std::int64_t* samples) override;
  KorvaneStatus GetChannelCount(std::int32_t* count) override;
  KorvaneStatus GetChannelName(int channel, wchar_t* name, int nameLength, wchar_t* second,
                               int secondLength) override;
  KorvaneStatus GetChannelLevelCount(int channel, std::int64_t* levels) override;
  KorvaneStatus GetChannelRange(int channel, double* minimum, double* maximum) override;
  KorvaneStatus GetChannelGain(int channel, double* gain, wchar_t* units, int unitsLength,
                               std::int32_t* flag) override;
  KorvaneStatus GetFileId(std::uint64_t* id) override;
  void Close() override;
  KorvaneStatus Open(FileHandle file) override;
  KorvaneStatus GetSampleRate(double* samplesPerSecond) override;
  KorvaneStatus GetFileText(wchar_t* buffer, int length) override;
  KorvaneStatus GetFileSecondText(wchar_t* buffer, int length) override;
  KorvaneStatus GetCreationTime(std::uint64_t* fileTime) override;
  KorvaneStatus GetFileSignature(std::uint8_t* signature) override;
  KorvaneStatus GetSegmentCount(std::int32_t* count) override;
  KorvaneStatus GetSegmentLength(std::int64_t* samples) override;
  KorvaneStatus GetSegmentStart(std::int64_t* sample) override;
  KorvaneStatus ReadData(int channel, std::int32_t first, std::int32_t count,
                         double* values) override;
  KorvaneStatus SelectSegment(int segment) override;
  KorvaneStatus GetSweepCount(std::int32_t* count) override;
  KorvaneStatus GetSweepLength(std::int64_t* samples) override;
  KorvaneStatus GetSweepTime(std::uint64_t* fileTime) override;
  KorvaneStatus SelectSweep(int sweep) override;
  KorvaneStatus SelectSweepSegment(int series, int sweep, int segment) override;
  KorvaneStatus SelectSeriesSweep(int series, int sweep) override;
  KorvaneStatus DescribeSweep(int sweep, KorvaneSweepLine* line) override;

 protected:
  explicit KorvaneLayoutReader(const KorvaneLayout& layout) : layout_(layout) {}

  // The layout's own reading. Each fills the model from bytes already read and checks every
  // place it reads against the directory.
  // The header: info_; kKorvaneNoData for a file without sweeps (or series).
  virtual KorvaneStatus ParseHeader(ByteView header) = 0;
  // The directory's file-wide tables: channels_, and what the layout keeps of its own.
  virtual KorvaneStatus ParseDirectory() = 0;
  // The sweep of the selected series (kKorvaneBadSweep when there is none of that number).
  virtual KorvaneStatus LocateSweep(int sweep, KorvaneSweep* out) = 0;
  // The segment of the selected sweep (kKorvaneBadSegment when there is none).
  virtual KorvaneStatus LocateSegment(int segment, KorvaneSegment* out) = 0;
  virtual KorvaneBlockEntry ParseBlockEntry(ByteView entry) const = 0;
  // Samples per full block of a channel, in layouts with fixed blocks.
  virtual std::int64_t FixedBlockSize(int /*channel*/) const { return 0; }
  // Runs after a sweep was selected; changed when it is not the one selected before.
  virtual KorvaneStatus SweepSelected(bool /*changed*/) { return kKorvaneOk; }
  // Selects the series that SelectSweepSegment and SelectSeriesSweep name; a layout without
  // series does not look at it.
  virtual KorvaneStatus SelectSeriesOf(int /*series*/) { return kKorvaneOk; }
  // Sweeps of the selected series.
  virtual std::int64_t SweepsOfSeries() const { return info_.sweepCount; }
  // What a layout allocates beyond the directory and the block buffer, and frees again.
  virtual KorvaneStatus OpenExtras() { return kKorvaneOk; }
  virtual void CloseExtras() {}

  // The checks that open a run of queries, in the order the statuses take precedence.
  KorvaneStatus RequireOpen() const { return opened_ ? kKorvaneOk : kKorvaneNotOpen; }
  virtual KorvaneStatus RequireSeries() const { return RequireOpen(); }
  KorvaneStatus RequireSweep() const;
  KorvaneStatus RequireSegment() const;
  KorvaneStatus RequireChannel(int channel) const;
  // The checks before a channel's calibration is used: it may belong to the sweep.
  KorvaneStatus RequireScaling(int channel) const;
  KorvaneScaling ScalingOf(int channel) const;
  // The block table of a channel of the selected segment. The layouts after the first find it
  // through the segment record's table position.
  virtual KorvaneStatus BlockTableOf(int channel, KorvaneBlockTable* table);

  // A segment of a segment table, whose records hold a start, a sample count and one
  // block-table position per channel; each block table starts with its block count. The
  // layouts after the first keep their segments so.
  KorvaneStatus LocateTabledSegment(std::uint64_t segmentTable, int segment, std::int64_t channels,
                                    KorvaneSegment* out);
  // True when count records of stride bytes from offset lie inside the directory.
  bool DirectoryHolds(std::uint64_t offset, std::int64_t count, std::uint64_t stride) const;
  ByteView Directory() const {
    return ByteView(directory_.data(), directory_.size(), layout_.order);
  }
  std::int64_t FileSize() const { return fileSize_; }
  // Reads bytes of the file at a position; a position or size outside the file fails.
  KorvaneStatus ReadFileBytes(std::int64_t position, std::int64_t size, std::uint8_t* out);
  // Fails as a read of those bytes would when they do not lie inside the file.
  KorvaneStatus CheckFileRange(std::int64_t position, std::int64_t size);
  // The same into a buffer that grows to the size read: it never outgrows the file.
  KorvaneStatus ReadIntoBuffer(std::int64_t position, std::int64_t size,
                               std::vector<std::uint8_t>* buffer);

  const KorvaneLayout layout_;
  KorvaneFileInfo info_;
  std::vector<KorvaneChannel> channels_;
  std::optional<KorvaneSweep> sweep_;
  std::optional<KorvaneSegment> segment_;

 private:
  KorvaneStatus OpenFile(FileHandle file);
  // The entry of a block, and where it stands in the directory.
  KorvaneStatus BlockEntryOf(int channel, int block, KorvaneBlockEntry* entry,
                             std::uint64_t* place = nullptr);
  // Fails as a damaged file when blocks of a channel of the selected segment share bytes with
  // each other or with blocks of the sweep read before.
  KorvaneStatus CheckBlocksApart(int channel);
  KorvaneStatus DecodeBlock(int channel, int block, std::int64_t first, std::int64_t count,
                            double* values);
  // The size bytes of the file from position, in the window.
  KorvaneStatus WindowBytes(std::int64_t position, std::int64_t size, const std::uint8_t** bytes);

  bool opened_ = false;
  std::int64_t fileSize_ = 0;
  std::vector<std::uint8_t> directory_;
  // Where the last read of blocks of their own lengths ended: the block table read, a block of
  // it and the sample of the segment that the block starts with (no table is at 0).
  struct BlockCursor {
    std::uint64_t table = 0;
    int block = 0;
    std::int64_t start = 0;
  };
  BlockCursor cursor_;
  // Marks the places of the segment records whose block tables were all found inside the
  // directory, one mark a byte of it once a segment was selected.
  std::vector<bool> checkedSegments_;
  // The bytes of the blocks of the selected sweep that reads have looked over, as runs (where
  // each starts, to where it ends), and its segments and channels whose blocks are among them.
  std::map<std::int64_t, std::int64_t> sweepBlocks_;
  std::unordered_set<std::uint64_t> sweepChannels_;
  // Room for the blocks of one table while it is looked over, kept from one table to the next.
  std::vector<std::pair<std::int64_t, std::int64_t>> spans_;
  // Sample blocks are read through a window that reads ahead of the block asked for when the
  // block follows the one asked for before it in the file: one read of the file then serves
  // several blocks, and a read costs far more than its bytes. It holds windowSize_ bytes from
  // windowStart_ on; followingPosition_ is where the block asked for last ends.
  static constexpr std::int64_t kReadAhead = std::int64_t{256} << 10;
  std::vector<std::uint8_t> window_;
  std::int64_t windowStart_ = 0;
  std::int64_t windowSize_ = 0;
  std::int64_t followingPosition_ = -1;
  // The block that was decoded last, by its entry's place in the directory (no entry is at 0),
  // and how far its codes were decoded.
  struct BufferedBlock {
    std::uint64_t entry = 0;
    KorvaneCodePlace place;
  };
  BufferedBlock buffered_;
};
