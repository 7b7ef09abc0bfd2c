/*
 * Reads two record trees into nested vectors: groups, series, sweeps and traces from one,
 * stimulations, channels and segments from the other. Each Parse method enters its record through
 * Enter, copies fields from fixed byte offsets and then parses its children, handing the first
 * status other than kPatchMasterOk straight up. One walker serves a whole tree, so records are
 * visited depth first. BuildChannelTables and BuildTraceIndex derive lookup tables from the parsed
 * records and therefore have to run after the parse.
 */
#include "PatchMaster/PatchMasterTrees.h"

#include <algorithm>

namespace {

// A text field of n bytes keeps at most n - 1 characters: its last byte always ends it.
std::string TextField(ByteView record, std::uint64_t offset, std::uint64_t length) {
  return record.Text(offset, length - 1);
}

int FromStep(TreeStep step) {
  switch (step) {
    case TreeStep::kOk: return kPatchMasterOk;
    case TreeStep::kNoMemory: return kPatchMasterNoMemory;
    // The reader that made the walk tells a short file from another failed read.
    case TreeStep::kReadFailed: return kPatchMasterSystemError;
    // Every other step result counts as a damaged file, so a new TreeStep that means something
    // else needs a case of its own.
    default: return kPatchMasterCorrupt;
  }
}

// A trace record shorter than this has no interleave fields.
constexpr std::int32_t kTraceInterleaveLevelSize = 300;

}  // namespace

// Gives each record view the byte order of the tree that current_ points to, so current_ must be
// set before a parse starts. The children vector is what the caller then loops over.
template <typename Child>
int PatchMasterTrees::Enter(TreeWalker& walker, int level, ByteView* record,
                            std::vector<Child>* children) {
  const int status = FromStep(walker.Enter(level, record, children));
  if (status != kPatchMasterOk) return status;
  *record = record->WithOrder(current_->Order());
  return kPatchMasterOk;
}

int PatchMasterTrees::ParsePulTree(TreeWalker& walker) {
  ByteView root;
  int status = Enter(walker, 0, &root, &groups_);
  if (status != kPatchMasterOk) return status;
  // The version is stored before it is tested, so it is known even when the file is refused as too
  // old. The same 32 bits also serve as the root's flags.
  version_ = root.Int32(0);
  if (version_ < kPatchMasterMinVersion) return kPatchMasterOldVersion;
  rootFlags_ = version_;
  versionName_ = TextField(root, 8, 32);
  // The text takes 400 bytes from 120 on, which is why the start time follows at 520.
  rootText_ = TextField(root, 120, 400);
  startTime_ = root.Float64(520);
  // Enter is told only the level, not which child is meant, so the children must be parsed in
  // order, each with all its descendants before the next.
  for (PatchMasterGroupRecord& group : groups_) {
    if ((status = ParseGroup(group, walker)) != kPatchMasterOk) return status;
  }
  return kPatchMasterOk;
}

int PatchMasterTrees::ParseGroup(PatchMasterGroupRecord& group, TreeWalker& walker) {
  ByteView record;
  int status = Enter(walker, 1, &record, &group.series);
  if (status != kPatchMasterOk) return status;
  group.flags = record.Int32(0);
  group.label = TextField(record, 4, 32);
  group.text = TextField(record, 36, 80);
  group.value = record.Int32(116);
  for (PatchMasterSeriesRecord& series : group.series) {
    if ((status = ParseSeries(series, walker)) != kPatchMasterOk) return status;
  }
  return kPatchMasterOk;
}

int PatchMasterTrees::ParseSeries(PatchMasterSeriesRecord& series, TreeWalker& walker) {
  ByteView record;
  int status = Enter(walker, 2, &record, &series.sweeps);
  if (status != kPatchMasterOk) return status;
  series.flags = record.Int32(0);
  series.text = TextField(record, 36, 80);
  series.time = record.Float64(136);
  // Both name tables have entries of 40 bytes, a 32-byte text and then an 8-byte one: for i = 2
  // the sweep parameter's texts lie at 232 and 264. The values stand apart from them, 8 bytes each
  // from 344 on.
  for (std::uint64_t i = 0; i < 4; ++i) {
    series.sweepParameterNames[i] = {TextField(record, 152 + 40 * i, 32),
                                     TextField(record, 184 + 40 * i, 8)};
    series.seriesParameters[i] = record.Float64(344 + 8 * i);
    series.seriesParameterNames[i] = {TextField(record, 952 + 40 * i, 32),
                                      TextField(record, 984 + 40 * i, 8)};
  }
  series.comment = TextField(record, 872, 80);
  for (PatchMasterSweepRecord& sweep : series.sweeps) {
    if ((status = ParseSweep(sweep, walker)) != kPatchMasterOk) return status;
  }
  return kPatchMasterOk;
}

int PatchMasterTrees::ParseSweep(PatchMasterSweepRecord& sweep, TreeWalker& walker) {
  ByteView record;
  int status = Enter(walker, 3, &record, &sweep.traces);
  if (status != kPatchMasterOk) return status;
  sweep.flags = record.Int32(0);
  sweep.label = TextField(record, 4, 32);
  // Which stimulation the sweep belongs to and which sweep of it was played come from the record,
  // not from the sweep's place in the series. ReadStimulus uses stimulusSweep as the n of its
  // increments.
  sweep.stimulation = record.Int32(40);
  sweep.stimulusSweep = record.Int32(44);
  sweep.time = record.Float64(48);
  sweep.value56 = record.Float64(56);
  for (std::uint64_t i = 0; i < 4; ++i) sweep.parameters[i] = record.Float64(64 + 8 * i);
  sweep.value96 = record.Float64(96);
  sweep.internalSolution = record.Int32(104);
  sweep.externalSolution = record.Int32(108);
  sweep.value112 = record.Int16(112);
  for (PatchMasterTraceRecord& trace : sweep.traces) {
    if ((status = ParseTrace(trace, walker)) != kPatchMasterOk) return status;
  }
  return kPatchMasterOk;
}

int PatchMasterTrees::ParseTrace(PatchMasterTraceRecord& trace, TreeWalker& walker) {
  ByteView record;
  // Traces are the lowest level: the vector is there only because Enter wants one, and its
  // contents are not used.
  std::vector<char> none;
  const int status = Enter(walker, 4, &record, &none);
  if (status != kPatchMasterOk) return status;
  trace.flags = record.Int32(0);
  trace.label = TextField(record, 4, 32);
  trace.traceNumber = record.Int32(36);
  // Read as unsigned so that positions from 2 GiB up stay positive: 0x90000000 is 2415919104.
  // ReadRun widens it to 64 bits before adding an offset.
  trace.dataPosition = record.UInt32(40);
  // A damaged count below 0 leaves that one trace empty; the rest of the set still reads.
  trace.pointCount = std::max(0, record.Int32(44));
  // Bits of this field tell ReadRun the byte order of the samples and ReadLeak whether the trace
  // is a leak trace.
  trace.dataKind = record.Int16(64);
  trace.value68 = record.Int8(68);
  trace.dataFormat = record.Int8(70);
  // Stored unchecked; ReadRun refuses a factor that is not finite, so a damaged one costs only its
  // own trace.
  trace.dataFactor = record.Float64(72);
  trace.value80 = record.Float64(80);
  trace.value112 = record.Float64(112);
  trace.value144 = record.Float64(144);
  trace.value152 = record.Float64(152);
  trace.value160 = record.Float64(160);
  trace.value168 = record.Float64(168);
  trace.value176 = record.Float64(176);
  trace.value184 = record.Float64(184);
  trace.value192 = record.Float64(192);
  // The two fields fill bytes 292 to 299, so a record must have 300 bytes to hold both. In a
  // shorter one they keep their initial values.
  if (walker.LevelSize(4) >= kTraceInterleaveLevelSize) {
    // Both are in bytes; ReadTrace divides them by the sample size, so 1024 with 2-byte samples
    // means blocks of 512. A size of 0 or less marks contiguous samples.
    trace.interleaveSize = record.Int32(292);
    trace.interleaveSkip = record.Int32(296);
  }
  return kPatchMasterOk;
}

int PatchMasterTrees::ParsePgfTree(TreeWalker& walker) {
  ByteView root;
  int status = Enter(walker, 0, &root, &stimulations_);
  if (status != kPatchMasterOk) return status;
  if (root.Int32(0) < kPatchMasterMinVersion) return kPatchMasterOldVersion;
  // ParameterOrValue indexes this table from the first parameter source, so the value at offset 48
  // belongs to that source.
  for (std::uint64_t i = 0; i < kPatchMasterStimulusParameters; ++i)
    parameters_[i] = root.Float64(48 + 8 * i);
  for (PatchMasterStimulationRecord& stimulation : stimulations_) {
    if ((status = ParseStimulation(stimulation, walker)) != kPatchMasterOk) return status;
  }
  return kPatchMasterOk;
}

int PatchMasterTrees::ParseStimulation(PatchMasterStimulationRecord& stimulation,
                                       TreeWalker& walker) {
  ByteView record;
  int status = Enter(walker, 1, &record, &stimulation.channels);
  if (status != kPatchMasterOk) return status;
  stimulation.label = TextField(record, 4, 32);
  // Counted from 1; with 0 or less, ReadStimulus lets the data begin at the first segment and
  // ignores the start time.
  stimulation.dataStartSegment = record.Int32(100);
  stimulation.dataStartTime = record.Float64(104);
  // Segment lengths are seconds divided by this interval. It is kept here as read, and
  // ReadStimulus tests it before use.
  stimulation.sampleInterval = record.Float64(112);
  stimulation.value128 = record.Float64(128);
  stimulation.sweepCount = record.Int32(144);
  stimulation.value148 = record.Int32(148);
  stimulation.value164 = record.Int8(164);
  // Any value but 0 makes SegmentSampleCount take a ramp's voltageFactor as its rate.
  stimulation.rampRate = record.Int8(166);
  for (PatchMasterChannelRecord& channel : stimulation.channels) {
    if ((status = ParseChannel(channel, walker)) != kPatchMasterOk) return status;
  }
  return kPatchMasterOk;
}

int PatchMasterTrees::ParseChannel(PatchMasterChannelRecord& channel, TreeWalker& walker) {
  ByteView record;
  int status = Enter(walker, 2, &record, &channel.segments);
  if (status != kPatchMasterOk) return status;
  channel.linkedChannel = record.Int32(4);
  channel.compressionFactor = record.Int32(8);
  channel.adUnit = TextField(record, 12, 8);
  channel.adChannel = record.Int16(20);
  // BuildChannelTables counts the channel as an AD channel only when both flags are set, while
  // daFlag alone decides for DA.
  channel.adFlagA = record.Int8(22);
  channel.adFlagB = record.Int8(23);
  channel.leakMode = record.Int8(24);
  // Any value but 0 lets each sweep start at the level where the last segment of the sweep before
  // it ended.
  channel.holdingCarryOver = record.Int8(27);
  channel.daChannel = record.Int16(28);
  channel.daFlag = record.Int8(30);
  channel.value32 = record.Int32(32);
  channel.value36 = record.Int32(36);
  channel.daUnit = TextField(record, 40, 8);
  channel.holding = record.Float64(48);
  channel.value56 = record.Float64(56);
  channel.value64 = record.Float64(64);
  channel.value73 = record.Int8(73);
  channel.value74 = record.Int8(74);
  // Its bits decide whether segment levels may use or add the holding level, and whether the
  // stimulus comes from a template, which ReadStimulus gives as zeros.
  channel.stimulusFlags = record.Int16(76);
  channel.compressionMode = record.Int16(78);
  channel.compressionSkip = record.Int32(80);
  // Cycle and amplitude belong to the channel, so all its sine and square segments share them.
  channel.sineCycle = record.Float64(96);
  channel.sineAmplitude = record.Float64(104);
  for (PatchMasterSegmentRecord& segment : channel.segments) {
    if ((status = ParseSegment(segment, walker)) != kPatchMasterOk) return status;
  }
  return kPatchMasterOk;
}

int PatchMasterTrees::ParseSegment(PatchMasterSegmentRecord& segment, TreeWalker& walker) {
  ByteView record;
  std::vector<char> none;
  const int status = Enter(walker, 3, &record, &none);
  if (status != kPatchMasterOk) return status;
  segment.segmentClass = record.Int8(4);
  segment.flag = record.Int8(5) != 0;
  segment.voltageMode = record.Int8(6);
  segment.durationMode = record.Int8(7);
  segment.voltage = record.Float64(8);
  segment.voltageSource = record.Int32(16);
  // The fields are packed: this 8-byte number starts at 20, which is no multiple of 8, so each is
  // read by its offset.
  segment.voltageFactor = record.Float64(20);
  segment.voltageIncrement = record.Float64(28);
  segment.duration = record.Float64(36);
  segment.durationSource = record.Int32(44);
  segment.durationFactor = record.Float64(48);
  segment.durationIncrement = record.Float64(56);
  return kPatchMasterOk;
}

// With AD channels at positions 0 and 2, of which only the second has a leak, adIndex is {0, 2},
// leakNumber is {0, 3} and leakChannel is {1}. The tables are cleared first, so the method can run
// again.
void PatchMasterTrees::BuildChannelTables() {
  for (PatchMasterStimulationRecord& stimulation : stimulations_) {
    stimulation.adIndex.clear();
    stimulation.leakNumber.clear();
    stimulation.daIndex.clear();
    std::int32_t leaks = 0;
    const auto count = static_cast<std::int32_t>(stimulation.channels.size());
    for (std::int32_t position = 0; position < count; ++position) {
      const PatchMasterChannelRecord& channel = stimulation.channels[position];
      if (channel.adFlagA != 0 && channel.adFlagB != 0) stimulation.adIndex.push_back(position);
      if (channel.daFlag != 0) stimulation.daIndex.push_back(position);
    }
    stimulation.adCount = static_cast<std::int32_t>(stimulation.adIndex.size());
    stimulation.daCount = static_cast<std::int32_t>(stimulation.daIndex.size());
    // Leak traces follow the data traces in a sweep, numbered in channel order.
    stimulation.leakChannel.clear();
    // A second pass is needed because leak numbers start after adCount, which is known only once
    // all channels have been seen.
    for (std::int32_t channel = 0; channel < stimulation.adCount; ++channel) {
      const std::int32_t mode = stimulation.channels[stimulation.adIndex[channel]].leakMode;
      const bool leak = mode == 1 || mode == 2;
      // Each AD channel gets an entry, with 0 for no leak, so that leakNumber can be indexed by AD
      // channel; leakChannel lists just those that have one, by AD index and not by position.
      stimulation.leakNumber.push_back(leak ? stimulation.adCount + ++leaks : 0);
      if (leak) stimulation.leakChannel.push_back(channel);
    }
  }
}

// Each entry pairs a trace number with the trace's position in the sweep, so the index has to be
// rebuilt whenever the traces change.
void PatchMasterTrees::BuildTraceIndex() {
  for (PatchMasterGroupRecord& group : groups_) {
    for (PatchMasterSeriesRecord& series : group.series) {
      for (PatchMasterSweepRecord& sweep : series.sweeps) {
        auto& index = sweep.traceIndex;
        index.clear();
        index.reserve(sweep.traces.size());
        for (std::size_t i = 0; i < sweep.traces.size(); ++i)
          index.emplace_back(sweep.traces[i].traceNumber, static_cast<std::int32_t>(i));
        // Sorted by number and then position, the first of each number is the one that counts.
        // Traces mostly stand in the order of their numbers already, and then need no sort.
        if (!std::is_sorted(index.begin(), index.end())) std::sort(index.begin(), index.end());
        // Numbers 2, 1, 2 at positions 0, 1, 2 sort to (1, 1), (2, 0), (2, 2), of which (1, 1) and
        // (2, 0) remain.
        index.erase(std::unique(index.begin(), index.end(),
                                [](const auto& a, const auto& b) { return a.first == b.first; }),
                    index.end());
      }
    }
  }
}

// Pointers and references to records, such as those a PatchMasterSweepStimulus keeps, end here.
// Clearing alone would keep the vectors' capacity, hence the request to shrink. Version, texts and
// parameters stay as they were.
void PatchMasterTrees::FreeTrees() {
  open_ = false;
  groups_.clear();
  groups_.shrink_to_fit();
  stimulations_.clear();
  stimulations_.shrink_to_fit();
}
