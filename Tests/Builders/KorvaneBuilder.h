// Makes Korvane data files of any of the four layouts (1, 2, 4 and 5) from one description of a
// recording, laid out field by field as the layouts' tables give them. A layout keeps what it
// can of the description: layouts 1, 2 and 4 take the first series only, layouts 1 and 2 have
// no markers, layout 1 keeps 8-bit texts of 8 characters for channel names.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct KorvaneBuildChannel {
  std::string name;
  std::string second;       // layout 5
  std::string units = "V";  // layout 5
  std::int32_t flag = 0;    // layout 5
  double maximum = 10;
  double minimum = -10;
  std::int64_t adcMaximum = 32767;
  std::int64_t adcMinimum = -32768;
  double gain = 1;
};

struct KorvaneBuildSegment {
  std::int64_t start = 0;
  // Raw converter values per channel; every channel of a segment has as many.
  std::vector<std::vector<std::int32_t>> raw;
  // Sample counts of the blocks, for the layouts that store one per block (4 and 5); empty
  // cuts the segment into blocks of the recording's block size, as layouts 1 and 2 always do.
  std::vector<std::int64_t> blocks;
  // Damage: the block entries state sizes this many bytes short of the blocks' real size.
  std::int64_t shortenBlocks = 0;
  // Damage: every block entry of a channel after the first names the first block's bytes.
  bool repeatFirstBlock = false;
  // Damage: the segment's block entries name the blocks of the segment before it.
  bool previousBlocks = false;
  // Damage (layouts 2 to 5): the segment table names the sweep's first segment record here.
  bool firstRecord = false;
  // Damage (layouts 2 to 5): the segment table points outside the directory for this segment.
  bool misplaced = false;
  // Damage (layouts 2 to 5): the last channel's block table lies outside the directory.
  bool misplacedLastTable = false;
  // For a segment too long to hold (raw left empty): this many samples of every channel, whose
  // raw values fill(channel, first sample, values) gives a block at a time as it is laid out.
  std::int64_t samples = 0;
  std::function<void(std::size_t channel, std::int64_t first, std::vector<std::int32_t>& values)>
      fill;
};

struct KorvaneBuildDefinition {
  std::string name;
  std::string second;
  std::string unit;
  std::string fourth;
  std::int32_t exponent = 0;  // layout 5
  std::int64_t kind = 0;      // layout 4: 0 text, 4 data in the record, others a data block
};

struct KorvaneBuildMarker {
  std::int32_t type = 0;
  std::int64_t time = 0;  // samples
  double value = 0;
  std::string text;
  std::vector<std::uint8_t> data;      // kept in the record
  std::vector<std::uint8_t> fileData;  // kept in a data block of the file
  std::int64_t recordSize = -1;        // damage: the size the record states; -1 its true size
  // Damage: the length of the data in the data block that the record states, if not its own.
  std::optional<std::int64_t> statedFileData;
};

struct KorvaneBuildSweep {
  std::string name;
  std::string text;
  std::string second;
  std::uint64_t time = 0;    // file time
  std::int64_t length = -1;  // samples; -1 for the sum of the segments
  std::vector<KorvaneBuildSegment> segments;
  std::vector<double> definitionValues;
  std::vector<KorvaneBuildMarker> markers;  // in stored order
  int markerBlocks = 1;                     // the markers are spread over this many marker blocks
  // A marker block descriptor of no bytes and no markers, after those of the markers.
  bool emptyMarkerBlock = false;
  // Damage: this many more marker block descriptors that name the first marker block.
  int repeatedMarkerBlocks = 0;
};

struct KorvaneBuildSeries {
  std::string name;
  std::string text;
  std::uint64_t time = 0;
  std::vector<KorvaneBuildSweep> sweeps;
};

struct KorvaneRecording {
  std::string magic = "Velmora";
  std::string text;
  std::string secondText;
  std::uint64_t creationTime = 0;  // file time; whole seconds after 1904 for layout 1
  double clock = 10000;
  std::int64_t divisor = 1;
  std::uint64_t fileId = 0;
  std::int64_t blockSize = 256;
  std::int32_t minorVersion = 0;    // layout 5
  int extraChannelListRecords = 0;  // layout 2: records of another kind after the channels
  int extraSweepRecords = 0;        // layout 4: skipped records in each sweep's part
  // The buffer sizes that the file declares for its largest sample block and marker block;
  // 0 for the sizes of the largest blocks it holds.
  std::int64_t declaredBlockBuffer = 0;
  std::int64_t declaredMarkerBuffer = 0;
  // Bytes left unwritten after the head, so that every block, marker block and the directory
  // lie beyond them; only a file written to a path has them, as a hole.
  std::int64_t hole = 0;
  std::vector<KorvaneBuildChannel> channels;
  std::vector<KorvaneBuildDefinition> definitions;
  std::vector<KorvaneBuildSeries> series;
};

std::vector<std::uint8_t> BuildKorvaneFile(const KorvaneRecording& recording, int layout);
// The same file written to a path as it is laid out, each segment's blocks as soon as they are
// placed, so that a recording larger than memory can be made. False when the file cannot be
// written.
bool WriteKorvaneFile(const KorvaneRecording& recording, int layout, const std::wstring& path);

// The delta codes of raw values, as a block holds them after its head. Escapes add to the
// running value (layouts 1 and 2) or replace it (4 and 5).
std::vector<std::uint8_t> EncodeKorvaneCodes(const std::vector<std::int32_t>& raw,
                                             bool escapeReplaces);

// The physical value of a raw sample, computed from the calibration as the layouts define it.
double KorvanePhysical(const KorvaneBuildChannel& channel, std::int32_t raw);

// One recording that every layout can hold: two channels with different calibrations, two
// sweeps of which the first has two segments cut into blocks of unequal length and four
// markers stored out of time order; the raw values need both kinds of code. Layout 5 also gets
// a second series.
KorvaneRecording KorvaneExampleRecording();
