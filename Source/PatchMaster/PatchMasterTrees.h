// The two trees of a PatchMaster file set as the reader holds them: the recording tree (root,
// groups, series, sweeps, traces) and the stimulus tree (root, stimulations, channels,
// segments), with the channel tables derived from the stimulus tree.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Common/ByteView.h"
#include "Common/TreeFile.h"
#include "PatchMaster/PatchMasterValueReader.h"

enum PatchMasterStatus : int {
  kPatchMasterOk = 0,
  kPatchMasterSystemError = 1,
  kPatchMasterNoMemory = 2,
  kPatchMasterNoPath = 3,
  kPatchMasterNoPulFile = 4,
  kPatchMasterNoPgfFile = 5,
  kPatchMasterNoDatFile = 6,
  kPatchMasterCorrupt = 7,
  kPatchMasterAlreadyOpen = 8,
  kPatchMasterNotOpen = 9,
  kPatchMasterNotPatchMaster = 10,
  kPatchMasterOldVersion = 11,
  kPatchMasterNoData = 12,
  kPatchMasterEmptyGroup = 13,
  kPatchMasterEmptySeries = 14,
  kPatchMasterEmptySweep = 15,
  kPatchMasterNoGroup = 16,
  kPatchMasterNoSeries = 17,
  kPatchMasterNoSweep = 18,
  kPatchMasterBadGroup = 19,
  kPatchMasterBadSeries = 20,
  kPatchMasterBadSweep = 21,
  kPatchMasterBadSegment = 22,
  kPatchMasterBadChannel = 23,
  kPatchMasterBadSection = 24,
  kPatchMasterBadParameter = 25,
  kPatchMasterBadTrigger = 26,
  kPatchMasterNoLeak = 27,
  kPatchMasterDeleted = 28,
  kPatchMasterBadStimulus = 29,
};

// Levels of the recording tree and of the stimulus tree.
inline constexpr int kPatchMasterPulLevels = 5;
inline constexpr int kPatchMasterPgfLevels = 4;
// The oldest tree version the reader reads.
inline constexpr std::int32_t kPatchMasterMinVersion = 9;
inline constexpr int kPatchMasterStimulusParameters = 10;

struct PatchMasterTraceRecord {
  std::string label;
  std::int32_t traceNumber = 0;
  std::uint32_t dataPosition = 0;
  std::int32_t pointCount = 0;
  std::int32_t dataKind = 0;
  std::int32_t value68 = 0;
  std::int32_t dataFormat = 0;
  double dataFactor = 0.0;
  double value80 = 0.0, value112 = 0.0, value144 = 0.0, value152 = 0.0, value160 = 0.0,
         value168 = 0.0, value176 = 0.0, value184 = 0.0, value192 = 0.0;
  std::int32_t flags = 0;
  std::int32_t interleaveSize = 0;
  std::int32_t interleaveSkip = 0;
};

// Data kind bits of a trace.
inline constexpr std::int32_t kPatchMasterLittleEndianSamples = 1;
inline constexpr std::int32_t kPatchMasterLeakTrace = 2;

struct PatchMasterSweepRecord {
  std::vector<PatchMasterTraceRecord> traces;
  std::string label;
  std::int32_t stimulation = 0;
  std::int32_t stimulusSweep = 0;
  double time = 0.0;
  double value56 = 0.0;
  std::array<double, 4> parameters{};
  double value96 = 0.0;
  std::int32_t internalSolution = 0;
  std::int32_t externalSolution = 0;
  std::int32_t value112 = 0;
  std::int32_t flags = 0;
  // Derived: each trace number of the sweep with the position of the first trace that carries
  // it, in ascending order of number, so that a channel's trace is found without a search.
  std::vector<std::pair<std::int32_t, std::int32_t>> traceIndex;
};

struct PatchMasterParameterName {
  std::string name;
  std::string unit;
};

struct PatchMasterSeriesRecord {
  std::vector<PatchMasterSweepRecord> sweeps;
  double time = 0.0;
  std::array<PatchMasterParameterName, 4> seriesParameterNames;
  std::array<PatchMasterParameterName, 4> sweepParameterNames;
  std::array<double, 4> seriesParameters{};
  std::string text;
  std::string comment;
  std::int32_t flags = 0;
};

struct PatchMasterGroupRecord {
  std::vector<PatchMasterSeriesRecord> series;
  std::string label;
  std::string text;
  std::int32_t value = 0;
  std::int32_t flags = 0;
};

enum PatchMasterSegmentClass : std::int32_t {
  kPatchMasterConstant = 0,
  kPatchMasterRamp = 1,
  kPatchMasterSine = 3,
  kPatchMasterSquare = 4,
};

// A level source of 1 takes the holding level; 2 to 11 take a stimulus parameter.
inline constexpr std::int32_t kPatchMasterHoldingSource = 1;
inline constexpr std::int32_t kPatchMasterFirstParameterSource = 2;

struct PatchMasterSegmentRecord {
  std::int32_t segmentClass = 0;
  bool flag = false;
  double voltage = 0.0;
  std::int32_t voltageSource = 0;
  double voltageFactor = 0.0;
  double voltageIncrement = 0.0;
  std::int32_t voltageMode = 0;
  double duration = 0.0;
  std::int32_t durationSource = 0;
  double durationFactor = 0.0;
  double durationIncrement = 0.0;
  std::int32_t durationMode = 0;
};

// Stimulus flags of a channel.
inline constexpr std::int32_t kPatchMasterMayUseHolding = 1;
inline constexpr std::int32_t kPatchMasterAddHolding = 2;
inline constexpr std::int32_t kPatchMasterFromTemplate = 4;

struct PatchMasterChannelRecord {
  std::vector<PatchMasterSegmentRecord> segments;
  std::int32_t linkedChannel = 0;
  std::int32_t compressionFactor = 0;
  std::string adUnit;
  std::int32_t adChannel = 0;
  std::int32_t adFlagA = 0;
  std::int32_t adFlagB = 0;
  std::int32_t leakMode = 0;
  std::int32_t holdingCarryOver = 0;
  std::int32_t daChannel = 0;
  std::int32_t daFlag = 0;
  std::int32_t value32 = 0;
  std::int32_t value36 = 0;
  std::string daUnit;
  double holding = 0.0;
  double value56 = 0.0;
  double value64 = 0.0;
  std::int32_t value73 = 0;
  std::int32_t value74 = 0;
  std::int32_t stimulusFlags = 0;
  std::int32_t compressionMode = 0;
  std::int32_t compressionSkip = 0;
  double sineCycle = 0.0;
  double sineAmplitude = 0.0;
};

struct PatchMasterStimulationRecord {
  std::vector<PatchMasterChannelRecord> channels;
  std::string label;
  std::int32_t dataStartSegment = 0;
  double dataStartTime = 0.0;
  double sampleInterval = 0.0;
  double value128 = 0.0;
  std::int32_t sweepCount = 0;
  std::int32_t value148 = 0;
  std::int32_t value164 = 0;
  std::int32_t rampRate = 0;
  // Derived: positions of the AD and DA channel records, and each AD channel's leak trace number.
  std::int32_t adCount = 0;
  std::int32_t daCount = 0;
  std::vector<std::int32_t> adIndex;
  std::vector<std::int32_t> leakNumber;
  std::vector<std::int32_t> daIndex;
  // The AD channel of each leak trace number, from AD count + 1 on.
  std::vector<std::int32_t> leakChannel;
};

class PatchMasterTrees {
 public:
  PatchMasterTrees() { current_ = &returnReader_; }

  // Parse the root record at the cursor and everything below it.
  int ParsePulTree(TreeWalker& walker);
  int ParsePgfTree(TreeWalker& walker);
  void BuildChannelTables();
  void BuildTraceIndex();
  void FreeTrees();

  void SetByteOrder(bool swap) {
    current_ = swap ? static_cast<const PatchMasterValueReader*>(&swapReader_) : &returnReader_;
  }
  const PatchMasterValueReader* GetValueReader() const { return current_; }
  void SetPulLevelSize(int level, std::int32_t size) { pulLevels_[level] = size; }
  void SetPgfLevelSize(int level, std::int32_t size) { pgfLevels_[level] = size; }

 protected:
  int ParseGroup(PatchMasterGroupRecord& group, TreeWalker& walker);
  int ParseSeries(PatchMasterSeriesRecord& series, TreeWalker& walker);
  int ParseSweep(PatchMasterSweepRecord& sweep, TreeWalker& walker);
  int ParseTrace(PatchMasterTraceRecord& trace, TreeWalker& walker);
  int ParseStimulation(PatchMasterStimulationRecord& stimulation, TreeWalker& walker);
  int ParseChannel(PatchMasterChannelRecord& channel, TreeWalker& walker);
  int ParseSegment(PatchMasterSegmentRecord& segment, TreeWalker& walker);
  // The next record of the level in the tree's order, with its children allocated.
  template <typename Child>
  int Enter(TreeWalker& walker, int level, ByteView* record, std::vector<Child>* children);

  bool open_ = false;  // a recording tree with groups is held
  std::vector<PatchMasterGroupRecord> groups_;
  std::int32_t version_ = 0;
  std::string versionName_;
  std::string rootText_;
  double startTime_ = 0.0;
  std::int32_t rootFlags_ = 0;
  std::vector<PatchMasterStimulationRecord> stimulations_;
  std::array<double, kPatchMasterStimulusParameters> parameters_{};
  const PatchMasterValueReader* current_;
  PatchMasterValueReaderReturn returnReader_;
  PatchMasterValueReaderSwap swapReader_;
  std::array<std::int32_t, kPatchMasterPulLevels> pulLevels_{};
  std::array<std::int32_t, kPatchMasterPgfLevels> pgfLevels_{};
};
