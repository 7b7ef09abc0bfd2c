/*
 * Turns a described recording into the bytes of a Korvane file in layout 1, 2, 4 or 5. Sample
 * blocks and marker data go into one buffer while a second one collects the directory that names
 * their positions. Once all blocks are placed, the directory is appended, followed by a trailer
 * whose header tells where the directory and its tables lie. Positions of blocks count from the
 * start of the file, those of tables and records from the start of the directory. When writing to
 * a stream, the first buffer is emptied along the way and a running count keeps the file positions
 * right.
 */
#include "Builders/KorvaneBuilder.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "Builders/ByteWriter.h"
#include "Builders/TempFile.h"

namespace {

// A directory position far beyond any directory these files have.
constexpr std::int64_t kOutside = 0x7FFFFFF0;

// Wide texts are UTF-16 units of the bytes given, NUL-filled to the field's width.
void PutUtf16(ByteWriter& w, std::size_t offset, const std::string& text, std::size_t chars) {
  // Each byte becomes one unit, so 0xB5 is stored as 0x00B5; the cast to unsigned keeps a signed
  // char from turning it into 0xFFB5. A text of the full width or longer is cut and has no NUL.
  for (std::size_t i = 0; i < chars; ++i) {
    const auto unit = i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0;
    w.PutUInt16(offset + 2 * i, unit);
  }
}

// A block: a head of recognisable filler that the reader must skip, then the codes.
struct PlacedBlock {
  // The size the directory states, head included; shortenBlocks can make it less than the bytes
  // written.
  std::int64_t byteSize = 0;
  std::int64_t samples = 0;
  // File offset of the head, not of the codes after it.
  std::int64_t position = 0;
};

// Serves a single Build: the directory, the written count and the largest block sizes are never
// reset. It holds a reference to the recording, which must outlive it.
class KorvaneFileBuilder {
 public:
  // With an output stream, the file's bytes go to it as they are laid out, and Build returns
  // nothing.
  KorvaneFileBuilder(const KorvaneRecording& r, int layout, std::ostream* out = nullptr)
      : r_(r),
        layout_(layout),
        order_(layout == 1 ? ByteOrder::kBig : ByteOrder::kLittle),
        out_(out),
        file_(order_),
        dir_(order_) {}

  std::vector<std::uint8_t> Build();

 private:
  std::size_t BlockHead() const { return layout_ == 1 ? 16 : layout_ == 2 ? 32 : 64; }
  std::vector<std::vector<PlacedBlock>> PlaceSegment(const KorvaneBuildSegment& segment);
  std::int64_t PlaceBytes(std::size_t head, const std::vector<std::uint8_t>& bytes);
  // A nonzero value in the recording replaces the measured size, so a file can state a wrong one.
  // The measured size is final only after the last block is placed.
  std::int64_t DeclaredBlockBuffer() const {
    return r_.declaredBlockBuffer != 0 ? r_.declaredBlockBuffer : blockBufferSize_;
  }
  std::int64_t DeclaredMarkerBuffer() const {
    return r_.declaredMarkerBuffer != 0 ? r_.declaredMarkerBuffer : markerBufferSize_;
  }
  // The file offset of the next byte placed.
  std::int64_t Position() const { return written_ + static_cast<std::int64_t>(file_.Size()); }
  // Hands the bytes laid out so far to the output stream, if there is one.
  void Spill();
  // The blocks placed for the segment before, which a damaged segment may name again.
  std::vector<std::vector<PlacedBlock>> previousPlaced_;

  void BuildV1();
  void BuildV2();
  void BuildModern();  // layouts 4 and 5
  std::size_t PlaceSweepPart(const KorvaneBuildSweep& sweep, std::size_t at);
  std::vector<std::uint8_t> MarkerRecord(const KorvaneBuildMarker& m, std::int64_t dataBlock);
  void Finish();

  // A reference, not a copy.
  const KorvaneRecording& r_;
  const int layout_;
  const ByteOrder order_;
  std::ostream* out_;
  std::int64_t written_ = 0;  // bytes already handed to out_; file_ holds those after them
  ByteWriter file_;
  // Grows apart from file_, so its records can be written while blocks are still being placed.
  // Offsets in it count from the directory's start.
  ByteWriter dir_;
  // Largest sample block in bytes, head included, measured before shortenBlocks is taken off.
  std::int64_t blockBufferSize_ = 0;
  std::int64_t markerBufferSize_ = 0;
  std::size_t sweepTable_ = 0;    // or the series table
  std::size_t channelTable_ = 0;  // layout 1: the channel table; layout 2: the channel list
};

// Appends head filler bytes and then the data, and returns the file offset of the head. That
// offset counts the bytes already spilled, while `at` counts only within file_; after a spill the
// two differ.
std::int64_t KorvaneFileBuilder::PlaceBytes(std::size_t head,
                                            const std::vector<std::uint8_t>& bytes) {
  const std::int64_t position = Position();
  const std::size_t at = file_.Size();
  for (std::size_t i = 0; i < head; ++i) file_.PutUInt8(at + i, 0xA5);
  file_.PutBytes(at + head, bytes.data(), bytes.size());
  return position;
}

// Emptying file_ and raising written_ by the same amount leaves Position unchanged, so positions
// handed out before stay valid. A failed write is not noticed here; WriteKorvaneFile checks the
// stream at the end.
void KorvaneFileBuilder::Spill() {
  if (out_ == nullptr) return;
  out_->write(reinterpret_cast<const char*>(file_.Bytes().data()),
              static_cast<std::streamsize>(file_.Size()));
  written_ += static_cast<std::int64_t>(file_.Size());
  file_.Resize(0);
}

// Without a fill function the first channel's length stands for all, so no other channel may be
// shorter.
static std::int64_t SegmentSamples(const KorvaneBuildSegment& s) {
  if (s.fill) return s.samples;
  return s.raw.empty() ? 0 : static_cast<std::int64_t>(s.raw[0].size());
}

// Writes a segment's blocks, channel after channel, and returns for each channel what the
// directory should say about them. All channels are cut into the same lengths, which BuildV1
// relies on when it stores one block count for a whole segment.
std::vector<std::vector<PlacedBlock>> KorvaneFileBuilder::PlaceSegment(
    const KorvaneBuildSegment& segment) {
  // Chosen block lengths are used in layouts 4 and 5 only, whose directory entries carry a sample
  // count for each block.
  const bool stored = layout_ >= 4 && !segment.blocks.empty();
  const std::size_t channelCount = segment.fill ? r_.channels.size() : segment.raw.size();
  std::vector<std::vector<PlacedBlock>> channels;
  std::vector<std::int32_t> part;
  for (std::size_t c = 0; c < channelCount; ++c) {
    std::vector<std::int64_t> lengths = segment.blocks;
    if (!stored) {
      lengths.clear();
      // Full blocks and then the rest: 250 samples with a block size of 100 give 100, 100 and 50.
      // The block size must be above zero or the loop never ends.
      for (std::int64_t left = SegmentSamples(segment); left > 0; left -= r_.blockSize) {
        lengths.push_back(std::min(left, r_.blockSize));
      }
    }
    std::vector<PlacedBlock> placed;
    std::size_t first = 0;
    for (const std::int64_t n : lengths) {
      if (segment.fill) {
        // Only one block of samples is asked for at a time, so a long recording need not be in
        // memory as a whole.
        part.resize(static_cast<std::size_t>(n));
        segment.fill(c, static_cast<std::int64_t>(first), part);
      } else {
        const std::vector<std::int32_t>& raw = segment.raw[c];
        part.assign(raw.begin() + static_cast<std::ptrdiff_t>(first),
                    raw.begin() + static_cast<std::ptrdiff_t>(first + n));
      }
      // Every block is encoded by its own call, which starts again from 0, so a block can be
      // decoded without the one before it.
      const std::vector<std::uint8_t> codes = EncodeKorvaneCodes(part, layout_ >= 4);
      PlacedBlock block;
      block.samples = n;
      block.byteSize =
          static_cast<std::int64_t>(BlockHead()) + static_cast<std::int64_t>(codes.size());
      block.position = PlaceBytes(BlockHead(), codes);
      blockBufferSize_ = std::max(blockBufferSize_, block.byteSize);
      // Only the size in the directory shrinks. The written bytes and the buffer size measured
      // above keep the full length.
      block.byteSize -= segment.shortenBlocks;
      placed.push_back(block);
      first += static_cast<std::size_t>(n);
    }
    // Every entry then names the first block's bytes but keeps its own sample count. The other
    // blocks are still in the file, with nothing pointing at them.
    if (segment.repeatFirstBlock) {
      for (PlacedBlock& block : placed) {
        block.position = placed[0].position;
        block.byteSize = placed[0].byteSize;
      }
    }
    channels.push_back(placed);
    // With a stream, no more than one channel of one segment is held at a time.
    Spill();
  }
  // The segment's own blocks have been written but go unnamed. The segment before may belong to an
  // earlier sweep; there must be one, as the empty list makes placed.at throw in layouts 2, 4 and
  // 5.
  if (segment.previousBlocks) channels = previousPlaced_;
  // Stored after the swap, so several such segments in a row all name the same blocks.
  previousPlaced_ = channels;
  return channels;
}

// A length of 0 or more is taken as stated, even if it disagrees with the segments. Otherwise
// their samples are added up, without gaps between them: segments of 250 and 170 give 420.
static std::int64_t SweepLength(const KorvaneBuildSweep& sweep) {
  if (sweep.length >= 0) return sweep.length;
  std::int64_t n = 0;
  for (const KorvaneBuildSegment& s : sweep.segments) n += SegmentSamples(s);
  return n;
}

// Layout 1 keeps times as seconds since 1904.
static std::uint32_t Seconds1904(std::uint64_t fileTime) {
  // File times count 100 ns units from 1601, and 9561628800 seconds lie between 1601 and 1904. The
  // example's creation time becomes 3786825600, which fits in 32 bits only as unsigned. Times
  // before 1904 would wrap round.
  return static_cast<std::uint32_t>(fileTime / 10000000ull - 9561628800ull);
}

// ---- Layout 1: big-endian, everything 32-bit; sweep records followed by their segments ----

void KorvaneFileBuilder::BuildV1() {
  // Layouts 1, 2 and 4 have no series, so only the first is written; at() throws if there is none.
  const std::vector<KorvaneBuildSweep>& sweeps = r_.series.at(0).sweeps;
  const std::size_t nch = r_.channels.size();
  channelTable_ = 24;  // leave a little room at the directory's start
  for (std::size_t c = 0; c < nch; ++c) {
    const KorvaneBuildChannel& ch = r_.channels[c];
    const std::size_t at = channelTable_ + 72 * c;
    dir_.PutFloat64(at + 0, ch.maximum);
    dir_.PutFloat64(at + 8, ch.minimum);
    dir_.PutInt32(at + 16, static_cast<std::int32_t>(ch.adcMaximum));
    dir_.PutInt32(at + 20, static_cast<std::int32_t>(ch.adcMinimum));
    dir_.PutFloat64(at + 32, ch.gain);
    dir_.PutText(at + 40, ch.name, 8);
  }
  sweepTable_ = channelTable_ + 72 * nch;
  // The sweep records follow a table of 4-byte positions. With two channels and two sweeps the
  // channel table is at 24, the sweep table at 24 + 2 * 72 = 168 and the first record at 176.
  std::size_t cursor = sweepTable_ + 4 * sweeps.size();
  for (std::size_t s = 0; s < sweeps.size(); ++s) {
    const KorvaneBuildSweep& sweep = sweeps[s];
    dir_.PutUInt32(sweepTable_ + 4 * s, static_cast<std::uint32_t>(cursor));
    dir_.PutUInt32(cursor + 0, Seconds1904(sweep.time));
    dir_.PutUInt32(cursor + 4, static_cast<std::uint32_t>(sweep.segments.size()));
    dir_.PutUInt32(cursor + 8, static_cast<std::uint32_t>(r_.blockSize));
    dir_.PutUInt32(cursor + 12, static_cast<std::uint32_t>(SweepLength(sweep)));
    cursor += 16;
    for (const KorvaneBuildSegment& segment : sweep.segments) {
      // The blocks have to be placed before their entries are written, since only then are their
      // sizes and positions known. This touches file_ and leaves the cursor in dir_ alone.
      const auto placed = PlaceSegment(segment);
      const std::size_t blocks = placed.empty() ? 0 : placed[0].size();
      dir_.PutUInt32(cursor + 0, static_cast<std::uint32_t>(segment.start));
      dir_.PutUInt32(cursor + 4, static_cast<std::uint32_t>(SegmentSamples(segment)));
      dir_.PutUInt32(cursor + 8, static_cast<std::uint32_t>(blocks));
      dir_.PutUInt32(cursor + 12, 0xDEADBEEF);
      cursor += 16;
      // All of channel 0's entries come first, then channel 1's. They hold no sample count: it
      // follows from the block size and the segment's sample count.
      for (const auto& channel : placed) {
        for (const PlacedBlock& b : channel) {
          dir_.PutUInt32(cursor + 0, static_cast<std::uint32_t>(b.byteSize));
          // Positions have 32 bits here, so a layout 1 file must stay below 4 GiB.
          dir_.PutUInt32(cursor + 4, static_cast<std::uint32_t>(b.position));
          cursor += 8;
        }
      }
    }
  }
}

// ---- Layout 2: a channel list of typed records, tables of positions everywhere ----

void KorvaneFileBuilder::BuildV2() {
  const std::vector<KorvaneBuildSweep>& sweeps = r_.series.at(0).sweeps;
  const std::size_t nch = r_.channels.size();
  channelTable_ = 32;
  std::size_t cursor = channelTable_;
  for (std::size_t c = 0; c < nch; ++c) {
    const KorvaneBuildChannel& ch = r_.channels[c];
    dir_.PutInt64(cursor + 0, 0);    // kind: a channel
    dir_.PutInt64(cursor + 8, 128);  // body size
    const std::size_t body = cursor + 16;
    dir_.PutInt64(body + 8, r_.blockSize);
    dir_.PutFloat64(body + 16, ch.maximum);
    dir_.PutFloat64(body + 24, ch.minimum);
    dir_.PutInt64(body + 32, ch.adcMaximum);
    dir_.PutInt64(body + 40, ch.adcMinimum);
    dir_.PutFloat64(body + 56, ch.gain);
    PutUtf16(dir_, body + 64, ch.name, 8);
    cursor = body + 128;
  }
  // Records of another kind with an empty body. The header's record count includes them, so a
  // reader has to step over them by their stated body size.
  for (int i = 0; i < r_.extraChannelListRecords; ++i) {
    dir_.PutInt64(cursor + 0, 5);
    dir_.PutInt64(cursor + 8, 24);
    cursor += 16 + 24;
  }
  sweepTable_ = cursor;
  cursor += 8 * sweeps.size();
  // Channel 0's body also gives the block buffer size, known only once the blocks are placed.
  const std::size_t firstBody = channelTable_ + 16;
  for (std::size_t s = 0; s < sweeps.size(); ++s) {
    const KorvaneBuildSweep& sweep = sweeps[s];
    // A sweep record is 24 bytes and one position per segment; the segment records follow it.
    const std::size_t record = cursor;
    dir_.PutInt64(sweepTable_ + 8 * s, static_cast<std::int64_t>(record));
    dir_.PutInt64(record + 0, static_cast<std::int64_t>(sweep.time));
    dir_.PutInt64(record + 8, static_cast<std::int64_t>(sweep.segments.size()));
    dir_.PutInt64(record + 16, SweepLength(sweep));
    cursor = record + 24 + 8 * sweep.segments.size();
    std::size_t firstRecord = 0;
    for (std::size_t g = 0; g < sweep.segments.size(); ++g) {
      const KorvaneBuildSegment& segment = sweep.segments[g];
      const auto placed = PlaceSegment(segment);
      const std::size_t seg = cursor;
      if (g == 0) firstRecord = seg;
      // The record is written at seg in every case; only the position in the table changes. A
      // misplaced segment points outside the directory, and firstRecord points back at the sweep's
      // first segment. If both are set, misplaced wins.
      dir_.PutInt64(record + 24 + 8 * g, segment.misplaced ? kOutside
                                         : segment.firstRecord
                                             ? static_cast<std::int64_t>(firstRecord)
                                             : static_cast<std::int64_t>(seg));
      dir_.PutInt64(seg + 0, segment.start);
      dir_.PutInt64(seg + 8, SegmentSamples(segment));
      cursor = seg + 16 + 8 * nch;
      for (std::size_t c = 0; c < nch; ++c) {
        // Only the last channel's position can be made wrong; its table is still written at the
        // cursor.
        dir_.PutInt64(seg + 16 + 8 * c, segment.misplacedLastTable && c + 1 == nch
                                            ? kOutside
                                            : static_cast<std::int64_t>(cursor));
        // at() throws if the segment has data for fewer channels than the recording.
        const std::vector<PlacedBlock>& blocks = placed.at(c);
        dir_.PutInt64(cursor, static_cast<std::int64_t>(blocks.size()));
        for (std::size_t b = 0; b < blocks.size(); ++b) {
          dir_.PutInt64(cursor + 8 + 16 * b + 0, blocks[b].byteSize);
          dir_.PutInt64(cursor + 8 + 16 * b + 8, blocks[b].position);
        }
        cursor += 8 + 16 * blocks.size();
      }
    }
  }
  if (nch > 0) dir_.PutInt64(firstBody + 0, DeclaredBlockBuffer());
  // The cursor can pass bytes that no Put has written, such as the zero body of a last extra
  // record. Taking the larger size makes sure nothing is cut off.
  dir_.Resize(std::max(dir_.Size(), cursor));
}

// ---- Layouts 4 and 5: channel records and definitions first, sweeps' parts, markers ----

std::vector<std::uint8_t> KorvaneFileBuilder::MarkerRecord(const KorvaneBuildMarker& m,
                                                           std::int64_t dataBlock) {
  ByteWriter w(ByteOrder::kLittle);
  // Counted in UTF-16 units with the closing NUL, so "thirty" gives 7 units and 14 bytes; an empty
  // text gives 0 and no NUL.
  const std::int64_t textLength = m.text.empty() ? 0 : static_cast<std::int64_t>(m.text.size()) + 1;
  // A stated length can disagree with the data that is really stored.
  const std::int64_t fileDataLength =
      m.statedFileData.value_or(static_cast<std::int64_t>(m.fileData.size()));
  w.PutInt64(8, m.type);
  w.PutInt64(16, m.time);
  w.PutFloat64(24, m.value);
  if (layout_ == 4) {
    // Layout 4 has room for one payload, chosen by the kind of the marker's definition: text for
    // 0, bytes for 4, file data for the rest. Whatever else the marker holds is dropped. at()
    // throws for a type without a definition.
    const std::int64_t kind = r_.definitions.at(static_cast<std::size_t>(m.type)).kind;
    if (kind == 0) {
      w.PutInt64(32, textLength);
      PutUtf16(w, 48, m.text, static_cast<std::size_t>(textLength));
    } else if (kind == 4) {
      w.PutInt64(32, static_cast<std::int64_t>(m.data.size()));
      w.PutBytes(48, m.data.data(), m.data.size());
    } else {
      w.PutInt64(32, fileDataLength);
      w.PutInt64(40, dataBlock < 0 ? 0xFFFFFFFFll : dataBlock);
    }
    // A marker of kind 0 without text has been written only up to byte 40; this fills the fixed
    // part to 48.
    w.Resize(std::max<std::size_t>(w.Size(), 48));
  } else {
    w.PutInt64(32, textLength);
    w.PutInt64(40, static_cast<std::int64_t>(m.data.size()));
    w.PutInt64(48, fileDataLength);
    // Without file data the index is 0, which is also the index of the first data block, so the
    // index alone does not tell the two apart. Layout 4 stores 0xFFFFFFFF instead.
    w.PutInt64(56, dataBlock < 0 ? 0 : dataBlock);
    PutUtf16(w, 64, m.text, static_cast<std::size_t>(textLength));
    // The bytes start right after the text: at 64 + 14 = 78 for "thirty".
    w.PutBytes(64 + 2 * static_cast<std::size_t>(textLength), m.data.data(), m.data.size());
    w.Resize(std::max<std::size_t>(w.Size(), 64));
  }
  // Written last because it holds the record's own size, unless the marker states another.
  w.PutInt64(0, m.recordSize >= 0 ? m.recordSize : static_cast<std::int64_t>(w.Size()));
  return w.Bytes();
}

// Lays out everything the directory holds for one sweep from `at` on and returns the offset after
// it, where the caller puts the next part. The position tables point at `at`, where the
// calibration begins; the sweep's own record comes after the calibration and the definition
// values.
std::size_t KorvaneFileBuilder::PlaceSweepPart(const KorvaneBuildSweep& sweep, std::size_t at) {
  const bool v5 = layout_ == 5;
  const std::size_t nch = r_.channels.size();
  const std::size_t ndef = r_.definitions.size();
  // The channels' calibration in this sweep.
  const std::size_t scalingSize = v5 ? 48 : 40;
  for (std::size_t c = 0; c < nch; ++c) {
    const KorvaneBuildChannel& ch = r_.channels[c];
    const std::size_t s = at + scalingSize * c;
    dir_.PutFloat64(s + 0, ch.maximum);
    dir_.PutFloat64(s + 8, ch.minimum);
    dir_.PutInt64(s + 16, ch.adcMaximum);
    dir_.PutInt64(s + 24, ch.adcMinimum);
    dir_.PutFloat64(s + 32, ch.gain);
  }
  std::size_t cursor = at + scalingSize * nch;
  if (!v5) {
    // The header states how many of these 40-byte records each sweep has; a reader must skip them
    // to find the definition values.
    for (int i = 0; i < r_.extraSweepRecords; ++i) {
      for (std::size_t b = 0; b < 40; b += 8) dir_.PutInt64(cursor + b, -1);
      cursor += 40;
    }
  }
  const std::size_t valueSize = v5 ? 40 : 8;
  for (std::size_t d = 0; d < ndef; ++d) {
    // A sweep may give fewer values than there are definitions; the missing ones are stored as 0.
    const double value = d < sweep.definitionValues.size() ? sweep.definitionValues[d] : 0.0;
    dir_.PutFloat64(cursor + valueSize * d, value);
  }
  cursor += valueSize * ndef;

  // Markers: their file data first, then the marker blocks.
  std::vector<std::int64_t> dataBlocks;
  std::vector<std::vector<std::uint8_t>> records;
  for (const KorvaneBuildMarker& m : sweep.markers) {
    std::int64_t index = -1;
    if (!m.fileData.empty()) {
      // Markers name their data by its index in this sweep's table, not by its position, and -1
      // stands for none. The data is placed first so that MarkerRecord can be given the index.
      index = static_cast<std::int64_t>(dataBlocks.size());
      dataBlocks.push_back(PlaceBytes(64, m.fileData));
    }
    records.push_back(MarkerRecord(m, index));
  }
  struct Descriptor {
    std::int64_t byteSize, markers, recordBytes, position;
  };
  std::vector<Descriptor> descriptors;
  if (!records.empty()) {
    // Rounded up: 5 markers in 2 blocks give 3 per block, so blocks of 3 and 2. It can end in
    // fewer blocks than asked, as 5 markers in 4 blocks make 2, 2 and 1. markerBlocks must be at
    // least 1.
    const std::size_t perBlock =
        (records.size() + static_cast<std::size_t>(sweep.markerBlocks) - 1) /
        static_cast<std::size_t>(sweep.markerBlocks);
    for (std::size_t first = 0; first < records.size(); first += perBlock) {
      std::vector<std::uint8_t> bytes;
      std::size_t n = 0;
      for (std::size_t i = first; i < records.size() && i < first + perBlock; ++i, ++n) {
        bytes.insert(bytes.end(), records[i].begin(), records[i].end());
      }
      // Taken before the filler is added, so it tells a reader where the records end inside the
      // larger block.
      const auto recordBytes = static_cast<std::int64_t>(bytes.size());
      bytes.resize(bytes.size() + 16, 0x5A);  // a block may hold more than its records
      const std::int64_t position = PlaceBytes(64, bytes);
      const auto byteSize = 64 + static_cast<std::int64_t>(bytes.size());
      markerBufferSize_ = std::max(markerBufferSize_, byteSize);
      descriptors.push_back({byteSize, static_cast<std::int64_t>(n), recordBytes, position});
    }
  }
  if (sweep.emptyMarkerBlock) descriptors.push_back({0, 0, 0, 0});
  // The copies name the same bytes as the first descriptor. With no descriptor at all there is
  // nothing to repeat, and the loop does not run.
  for (int k = 0; k < sweep.repeatedMarkerBlocks && !descriptors.empty(); ++k) {
    descriptors.push_back(descriptors.front());
  }

  const std::size_t record = cursor;
  const std::size_t head = v5 ? 528 : 272;
  PutUtf16(dir_, record + 0, sweep.name, 80);
  if (v5) {
    PutUtf16(dir_, record + 160, sweep.text, 80);
    PutUtf16(dir_, record + 320, sweep.second, 80);
  }
  // Six 8-byte fields close the head, so this is always 48 less than head. The two at 24 and 32
  // are filled in further down, once the positions of their tables are known.
  const std::size_t fields = v5 ? 480 : 224;
  dir_.PutInt64(record + fields + 0, static_cast<std::int64_t>(sweep.time));
  dir_.PutInt64(record + fields + 8, static_cast<std::int64_t>(sweep.segments.size()));
  dir_.PutInt64(record + fields + 16, SweepLength(sweep));
  dir_.PutInt64(record + fields + 40, static_cast<std::int64_t>(descriptors.size()));
  for (std::size_t b = 0; b < descriptors.size(); ++b) {
    const std::size_t d = record + head + 32 * b;
    dir_.PutInt64(d + 0, descriptors[b].byteSize);
    dir_.PutInt64(d + 8, descriptors[b].markers);
    dir_.PutInt64(d + 16, descriptors[b].recordBytes);
    dir_.PutInt64(d + 24, descriptors[b].position);
  }
  cursor = record + head + 32 * descriptors.size();

  // The marker data-block table: 8 bytes, then entries whose last word is the position.
  const std::size_t dataTable = cursor;
  dir_.PutInt64(record + fields + 24, static_cast<std::int64_t>(dataTable));
  // The table is written even without data blocks, as a bare count of 0.
  dir_.PutInt64(dataTable, static_cast<std::int64_t>(dataBlocks.size()));
  for (std::size_t i = 0; i < dataBlocks.size(); ++i) {
    dir_.PutInt64(dataTable + 8 + 32 * i + 24, dataBlocks[i]);
  }
  cursor = dataTable + 8 + 32 * dataBlocks.size();

  // The segment table and the segments with their block tables.
  const std::size_t segmentTable = cursor;
  dir_.PutInt64(record + fields + 32, static_cast<std::int64_t>(segmentTable));
  cursor = segmentTable + 8 * sweep.segments.size();
  std::size_t firstRecord = 0;
  for (std::size_t g = 0; g < sweep.segments.size(); ++g) {
    const KorvaneBuildSegment& segment = sweep.segments[g];
    const auto placed = PlaceSegment(segment);
    const std::size_t seg = cursor;
    if (g == 0) firstRecord = seg;
    // As in layout 2: the record itself is always at seg, and only the position stated for it can
    // be made wrong.
    dir_.PutInt64(segmentTable + 8 * g, segment.misplaced ? kOutside
                                        : segment.firstRecord
                                            ? static_cast<std::int64_t>(firstRecord)
                                            : static_cast<std::int64_t>(seg));
    dir_.PutInt64(seg + 0, segment.start);
    dir_.PutInt64(seg + 8, SegmentSamples(segment));
    cursor = seg + 16 + 8 * nch;
    for (std::size_t c = 0; c < nch; ++c) {
      dir_.PutInt64(seg + 16 + 8 * c, segment.misplacedLastTable && c + 1 == nch
                                          ? kOutside
                                          : static_cast<std::int64_t>(cursor));
      const std::vector<PlacedBlock>& blocks = placed.at(c);
      dir_.PutInt64(cursor, static_cast<std::int64_t>(blocks.size()));
      for (std::size_t b = 0; b < blocks.size(); ++b) {
        const std::size_t e = cursor + 8 + 32 * b;
        dir_.PutInt64(e + 0, blocks[b].byteSize);
        // The count is stored because blocks may have uneven lengths, such as 60, 120 and 70.
        dir_.PutInt64(e + 8, blocks[b].samples);
        dir_.PutInt64(e + 16, -7);  // not read
        dir_.PutInt64(e + 24, blocks[b].position);
      }
      cursor += 8 + 32 * blocks.size();
    }
  }
  return cursor;
}

void KorvaneFileBuilder::BuildModern() {
  const bool v5 = layout_ == 5;
  const std::size_t nch = r_.channels.size();
  const std::size_t channelSize = v5 ? 136 : 96;
  for (std::size_t c = 0; c < nch; ++c) {
    const KorvaneBuildChannel& ch = r_.channels[c];
    // The channel records start at a fixed 64, which is why Finish stores no channel table
    // position for layouts 4 and 5.
    const std::size_t at = 64 + channelSize * c;
    PutUtf16(dir_, at, ch.name, 16);
    if (v5) {
      PutUtf16(dir_, at + 32, ch.second, 32);
      PutUtf16(dir_, at + 96, ch.units, 16);
      // The flag takes the low 32 bits and the upper half is deliberately not zero, so a reader
      // must take only the low half: flag 1 is stored as 0x0000000700000001.
      dir_.PutInt64(at + 128, static_cast<std::int64_t>(static_cast<std::uint32_t>(ch.flag)) |
                                  (std::int64_t{0x7} << 32));
    }
  }
  const std::size_t definitions = 64 + channelSize * nch;
  const std::size_t definitionSize = v5 ? 496 : 312;
  for (std::size_t d = 0; d < r_.definitions.size(); ++d) {
    const KorvaneBuildDefinition& def = r_.definitions[d];
    const std::size_t at = definitions + definitionSize * d;
    if (v5) {
      PutUtf16(dir_, at + 8, def.name, 80);
      PutUtf16(dir_, at + 168, def.second, 80);
      PutUtf16(dir_, at + 328, def.fourth, 32);
      PutUtf16(dir_, at + 392, def.unit, 16);
      // The cast to unsigned stops a negative exponent from spreading into the upper half: -1
      // becomes 0x00000003FFFFFFFF. Read as 64 bits, that would be a large positive number.
      dir_.PutInt64(at + 424, static_cast<std::int64_t>(static_cast<std::uint32_t>(def.exponent)) |
                                  (std::int64_t{0x3} << 32));
    } else {
      PutUtf16(dir_, at + 0, def.name, 80);
      PutUtf16(dir_, at + 160, def.fourth, 32);
      PutUtf16(dir_, at + 224, def.unit, 16);
      PutUtf16(dir_, at + 256, def.second, 16);
      // Only layout 4 stores the kind, and MarkerRecord uses it to choose the payload.
      dir_.PutInt64(at + 304, def.kind);
    }
  }
  std::size_t cursor = definitions + definitionSize * r_.definitions.size();
  sweepTable_ = cursor;
  if (v5) {
    cursor += 8 * r_.series.size();
    // Layout 5 is the only one that writes every series. Each series record ends with the
    // positions of its sweeps' parts, which follow it directly.
    for (std::size_t s = 0; s < r_.series.size(); ++s) {
      const KorvaneBuildSeries& series = r_.series[s];
      const std::size_t record = cursor;
      dir_.PutInt64(sweepTable_ + 8 * s, static_cast<std::int64_t>(record));
      PutUtf16(dir_, record + 0, series.name, 80);
      PutUtf16(dir_, record + 160, series.text, 80);
      dir_.PutInt64(record + 320, static_cast<std::int64_t>(series.time));
      dir_.PutInt64(record + 328, static_cast<std::int64_t>(series.sweeps.size()));
      cursor = record + 336 + 8 * series.sweeps.size();
      for (std::size_t w = 0; w < series.sweeps.size(); ++w) {
        // Stored before the call, because the cursor then moves to the end of the part.
        dir_.PutInt64(record + 336 + 8 * w, static_cast<std::int64_t>(cursor));
        cursor = PlaceSweepPart(series.sweeps[w], cursor);
      }
    }
  } else {
    const std::vector<KorvaneBuildSweep>& sweeps = r_.series.at(0).sweeps;
    cursor += 8 * sweeps.size();
    for (std::size_t w = 0; w < sweeps.size(); ++w) {
      dir_.PutInt64(sweepTable_ + 8 * w, static_cast<std::int64_t>(cursor));
      cursor = PlaceSweepPart(sweeps[w], cursor);
    }
  }
  dir_.Resize(std::max(dir_.Size(), cursor));
}

// ---- The head, the directory and the trailer with the header ----

void KorvaneFileBuilder::Finish() {
  // Must be read before the directory is appended, as it is the directory's own file offset.
  const std::int64_t dirPosition = Position();
  const auto dirSize = static_cast<std::int64_t>(dir_.Size());
  file_.PutBytes(file_.Size(), dir_.Bytes().data(), dir_.Size());

  // An offset within file_, unlike dirPosition: after a spill file_ no longer begins at the start
  // of the file.
  const std::size_t trailer = file_.Size();
  ByteWriter& f = file_;
  const std::size_t nsweeps = r_.series.empty() ? 0 : r_.series[0].sweeps.size();
  if (layout_ == 1) {
    const std::size_t h = trailer;  // 1,024 bytes before the end
    f.PutFloat64(h + 16, r_.clock);
    f.PutInt32(h + 24, static_cast<std::int32_t>(r_.divisor));
    f.PutText(h + 32, r_.text, 80);
    f.PutUInt32(h + 112, Seconds1904(r_.creationTime));
    f.PutUInt32(h + 120, static_cast<std::uint32_t>(dirPosition));
    f.PutUInt32(h + 124, static_cast<std::uint32_t>(dirSize));
    // This and the next position count from the directory's start, so a reader has to add
    // dirPosition.
    f.PutUInt32(h + 128, static_cast<std::uint32_t>(sweepTable_));
    f.PutUInt32(h + 132, static_cast<std::uint32_t>(channelTable_));
    f.PutUInt32(h + 136, static_cast<std::uint32_t>(r_.fileId));
    f.PutUInt32(h + 144, static_cast<std::uint32_t>(DeclaredBlockBuffer()));
    f.PutUInt32(h + 148, static_cast<std::uint32_t>(r_.blockSize));
    f.PutInt32(h + 152, static_cast<std::int32_t>(r_.channels.size()));
    f.PutUInt32(h + 156, static_cast<std::uint32_t>(nsweeps));
    // The header is found by its distance from the end of the file, so the trailer needs exactly
    // this length.
    f.Resize(trailer + 1024);
  } else if (layout_ == 2) {
    const std::size_t h = trailer + 48;  // 976 bytes before the end
    f.PutInt64(h + 0, static_cast<std::int64_t>(r_.creationTime));
    PutUtf16(f, h + 16, r_.text, 80);
    f.PutFloat64(h + 176, r_.clock);
    // Counts the records in the channel list, not just the channels.
    f.PutInt64(h + 184, static_cast<std::int64_t>(r_.channels.size()) + r_.extraChannelListRecords);
    f.PutInt64(h + 192, r_.divisor);
    f.PutInt64(h + 200, static_cast<std::int64_t>(nsweeps));
    f.PutInt64(h + 208, static_cast<std::int64_t>(r_.fileId));
    f.PutInt64(h + 216, dirSize);
    f.PutInt64(h + 224, dirPosition);
    f.PutInt64(h + 232, static_cast<std::int64_t>(sweepTable_));
    f.PutInt64(h + 240, static_cast<std::int64_t>(channelTable_));
    f.Resize(trailer + 1024);
  } else if (layout_ == 4) {
    const std::size_t h = trailer + 48;
    f.PutInt64(h + 0, static_cast<std::int64_t>(r_.creationTime));
    PutUtf16(f, h + 16, r_.text, 80);
    PutUtf16(f, h + 176, r_.secondText, 80);
    f.PutFloat64(h + 336, r_.clock);
    f.PutInt64(h + 344, r_.divisor);
    f.PutInt64(h + 352, static_cast<std::int64_t>(r_.channels.size()));
    f.PutInt64(h + 360, DeclaredBlockBuffer());
    f.PutInt64(h + 368, r_.blockSize);
    f.PutInt64(h + 376, r_.extraSweepRecords);
    f.PutInt64(h + 384, static_cast<std::int64_t>(r_.definitions.size()));
    f.PutInt64(h + 392, DeclaredMarkerBuffer());
    f.PutInt64(h + 408, static_cast<std::int64_t>(nsweeps));
    f.PutInt64(h + 416, static_cast<std::int64_t>(r_.fileId));
    f.PutInt64(h + 424, dirSize);
    f.PutInt64(h + 432, dirPosition);
    f.PutInt64(h + 440, static_cast<std::int64_t>(sweepTable_));
    f.Resize(trailer + 1024);
  } else {
    // Two parts: 48 bytes and the header filled up to 2,048, then 48 bytes filled up to 1,024.
    const std::size_t h = trailer + 48;
    f.PutInt64(h + 0, static_cast<std::int64_t>(r_.creationTime));
    PutUtf16(f, h + 16, r_.text, 80);
    PutUtf16(f, h + 528, r_.secondText, 80);
    f.PutFloat64(h + 1040, r_.clock);
    f.PutInt64(h + 1048, r_.divisor);
    f.PutInt64(h + 1056, static_cast<std::int64_t>(r_.channels.size()));
    f.PutInt64(h + 1064, DeclaredBlockBuffer());
    f.PutInt64(h + 1072, r_.blockSize);
    f.PutInt64(h + 1080, static_cast<std::int64_t>(r_.definitions.size()));
    f.PutInt64(h + 1088, DeclaredMarkerBuffer());
    f.PutInt64(h + 1096, static_cast<std::int64_t>(r_.series.size()));
    f.PutInt64(h + 1104, static_cast<std::int64_t>(r_.fileId));
    f.PutInt64(h + 1112, dirSize);
    f.PutInt64(h + 1120, dirPosition);
    f.PutInt64(h + 1128, static_cast<std::int64_t>(sweepTable_));
    // The second part, the last 1,024 bytes, is left as zeros.
    f.Resize(trailer + 2048 + 1024);
  }
}

std::vector<std::uint8_t> KorvaneFileBuilder::Build() {
  // The head: magic, byte-order word 1 and the version word in the file's order.
  file_.PutText(0, r_.magic, 8);
  file_.PutUInt32(8, 1);
  // Layout 5 is marked as version 6; the others carry their own number.
  file_.PutUInt32(12, layout_ == 5 ? 6 : static_cast<std::uint32_t>(layout_));
  if (layout_ == 5) file_.PutInt32(16, r_.minorVersion);
  file_.Resize(64);
  // Makes a large file without writing the gap: the head goes out first, then the stream skips
  // ahead. Adding the hole to written_ makes all later positions count it. A build in memory
  // ignores the hole.
  if (r_.hole > 0 && out_ != nullptr) {
    Spill();
    out_->seekp(r_.hole, std::ios::cur);
    written_ += r_.hole;
  }
  if (layout_ == 1)
    BuildV1();
  else if (layout_ == 2)
    BuildV2();
  else
    BuildModern();
  // Needs the finished directory and the final buffer sizes, so it comes after the layout's own
  // part.
  Finish();
  Spill();
  return file_.Bytes();
}

}  // namespace

// Stores each value as its difference from the one before, starting from 0. Differences from -127
// to 127 take one signed byte; 0x80 is kept free to announce a 16-bit word, high byte first in
// both byte orders. The word is the value itself if escapeReplaces is set, otherwise the
// difference. So 5, 3, 300 becomes 05 FE 80 and then 01 2C (300) or 01 29 (297). Whichever goes
// into the word must fit in 16 bits.
std::vector<std::uint8_t> EncodeKorvaneCodes(const std::vector<std::int32_t>& raw,
                                             bool escapeReplaces) {
  std::vector<std::uint8_t> codes;
  std::int32_t running = 0;
  for (const std::int32_t value : raw) {
    const std::int32_t delta = value - running;
    if (delta >= -127 && delta <= 127) {
      codes.push_back(static_cast<std::uint8_t>(static_cast<std::int8_t>(delta)));
    } else {
      const auto word = static_cast<std::uint16_t>(escapeReplaces ? value : delta);
      codes.push_back(0x80);
      codes.push_back(static_cast<std::uint8_t>(word >> 8));
      codes.push_back(static_cast<std::uint8_t>(word & 0xFF));
    }
    running = value;
  }
  return codes;
}

// Maps the converter's range onto the channel's range and divides by the gain. With limits of -5
// and 5, codes from -2048 to 2047 and a gain of 2, raw -2048 gives -2.5 and 2047 gives 2.5. The
// code limits must differ and the gain must not be 0.
double KorvanePhysical(const KorvaneBuildChannel& c, std::int32_t raw) {
  const double perLevel = (c.maximum - c.minimum) /
                          (static_cast<double>(c.adcMaximum) - static_cast<double>(c.adcMinimum)) /
                          c.gain;
  return (raw - static_cast<double>(c.adcMinimum)) * perLevel + c.minimum / c.gain;
}

std::vector<std::uint8_t> BuildKorvaneFile(const KorvaneRecording& recording, int layout) {
  return KorvaneFileBuilder(recording, layout).Build();
}

bool WriteKorvaneFile(const KorvaneRecording& recording, int layout, const std::wstring& path) {
  std::ofstream out = OpenFileForWriting(path);
  KorvaneFileBuilder(recording, layout, &out).Build();
  // Closing flushes what is still buffered and can itself fail, so the stream is tested only
  // afterwards.
  out.close();
  return static_cast<bool>(out);
}

static std::vector<std::int32_t> Wave(std::size_t n, std::int32_t seed, std::int32_t jump) {
  std::vector<std::int32_t> raw(n);
  for (std::size_t i = 0; i < n; ++i) {
    const auto k = static_cast<std::int32_t>(i);
    // Small steps, with a large jump now and then that needs an escape.
    raw[i] = ((k * 37 + seed) % 200) - 100 + ((k + seed) % 23 == 0 ? jump : 0);
  }
  return raw;
}

KorvaneRecording KorvaneExampleRecording() {
  KorvaneRecording r;
  r.text = "Korvane example";
  r.secondText = "second line";
  // 2023-12-31 00:00:00, in whole seconds after 1904.
  r.creationTime = (3786825600ull + 9561628800ull) * 10000000ull;
  r.clock = 20000;
  r.divisor = 2;
  r.fileId = 0x01234567;
  // Shorter than the first sweep's segments, so layouts 1 and 2 split those into several blocks as
  // well.
  r.blockSize = 100;
  r.minorVersion = 3;
  r.channels = {
      {.name = "Vm", .second = "membrane", .units = "mV", .flag = 1},
      {.name = "Im",
       .second = "current",
       .units = "pA",
       .flag = 2,
       .maximum = 5,
       .minimum = -5,
       .adcMaximum = 2047,
       .adcMinimum = -2048,
       .gain = 2},
  };
  // The kinds 0, 4 and 7 take the three different payload branches of a layout 4 marker.
  r.definitions = {
      {.name = "Stim",
       .second = "stimulus",
       .unit = "V",
       .fourth = "four",
       .exponent = -1,
       .kind = 0},
      {.name = "Event", .second = "event", .unit = "s", .fourth = "", .exponent = 0, .kind = 4},
      {.name = "Trace", .second = "", .unit = "A", .fourth = "", .exponent = -4, .kind = 7},
  };

  KorvaneBuildSweep first;
  first.name = "first sweep";
  first.text = "sweep text";
  first.second = "sweep second";
  first.time = r.creationTime + 30000000;  // 3 s after the creation
  // The chosen lengths add up to each segment's samples, 250 and 170. One block of 120 is longer
  // than the block size of 100.
  first.segments = {
      {.start = 0, .raw = {Wave(250, 3, 3000), Wave(250, 11, 1500)}, .blocks = {60, 120, 70}},
      {.start = 250, .raw = {Wave(170, 5, -2500), Wave(170, 7, 1200)}, .blocks = {100, 70}},
  };
  first.definitionValues = {1.5, -2.0, 4.0};
  // Deliberately out of time order, with two markers at 10. Split into two blocks they become 30,
  // 10, 20 and 10, 40, so a reader that needs them by time has to sort across blocks.
  first.markers = {
      {.type = 0, .time = 30, .value = 0.25, .text = "thirty"},
      {.type = 1, .time = 10, .value = 1.0, .data = {1, 2, 3}},
      {.type = 0, .time = 20, .value = 0.5, .text = "twenty"},
      {.type = 0, .time = 10, .value = 0.75, .text = "ten"},
      {.type = 2, .time = 40, .value = -2.5e-12, .fileData = {9, 8, 7, 6}},
  };
  first.markerBlocks = 2;

  KorvaneBuildSweep second;
  second.name = "second sweep";
  second.time = r.creationTime + 60000000;
  // No block lengths are given, so every layout cuts by the block size; 30 samples make a single
  // block.
  second.segments = {{.start = 0, .raw = {Wave(30, 1, 200), Wave(30, 2, 300)}, .blocks = {}}};

  KorvaneBuildSweep other;
  other.name = "other series sweep";
  other.time = r.creationTime + 90000000;
  other.segments = {{.start = 0, .raw = {Wave(40, 9, 400), Wave(40, 4, 300)}, .blocks = {40}}};

  // The sweeps are copied here, so changes to them must come before. The second series appears
  // only in layout 5.
  r.series = {
      {.name = "series one",
       .text = "protocol",
       .time = r.creationTime + 20000000,
       .sweeps = {first, second}},
      {.name = "series two", .text = "", .time = 0, .sweeps = {other}},
  };
  return r;
}
