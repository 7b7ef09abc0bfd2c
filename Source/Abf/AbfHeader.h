// One in-memory header in which both ABF generations look alike, and the version 2 section
// records kept beside it. The parsers fill them from the file; every operation of the reader
// works on them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Abf/AbfReader.h"
#include "Common/ByteView.h"

inline constexpr int kAbfMaxAdcChannels = 16;
inline constexpr int kAbfMaxDacs = 8;
inline constexpr int kAbfEpochsPerDac = 10;
inline constexpr int kAbfMaxUserLists = 8;
inline constexpr int kAbfBlockSize = 512;

struct ABFHeader {
  float fileVersion;
  std::int16_t operationMode;
  std::int32_t actualAcqLength;
  std::int32_t actualEpisodes;
  std::uint32_t fileStartDate;
  std::uint32_t fileStartTimeMS;
  std::int32_t dataSectionBlock;
  std::int32_t tagSectionBlock;
  std::int32_t tagCount;
  std::int32_t deltaSectionBlock;
  std::int32_t deltaCount;
  std::int32_t synchArrayBlock;
  std::int32_t synchArrayCount;
  std::int16_t dataFormat;
  std::int32_t annotationSectionBlock;
  std::int32_t annotationCount;
  std::int32_t dacFileBlock[kAbfMaxDacs];
  std::int32_t dacFileEpisodes[kAbfMaxDacs];
  std::int16_t adcChannelCount;
  float sequenceInterval;
  float synchTimeUnit;
  std::int32_t samplesPerEpisode;
  float triggerThreshold;
  std::int16_t triggerSource;
  std::int16_t triggerAction;
  std::int16_t triggerPolarity;
  float episodeStartToStart;
  float runStartToStart;
  std::int32_t averageCount;
  float adcRange;
  float dacRange;
  std::int32_t adcResolution;
  std::int32_t dacResolution;
  std::int16_t experimentType;
  float cellID[3];
  char creatorInfo[16];
  char fileComment[128];
  std::int16_t telegraphEnable[kAbfMaxAdcChannels];
  float telegraphAdditGain[kAbfMaxAdcChannels];
  float telegraphFilter[kAbfMaxAdcChannels];
  std::int16_t signalType;
  std::int16_t adcPtoLChannelMap[kAbfMaxAdcChannels];
  std::int16_t adcSamplingSeq[kAbfMaxAdcChannels];
  float adcProgrammableGain[kAbfMaxAdcChannels];
  float instrumentScaleFactor[kAbfMaxAdcChannels];
  float instrumentOffset[kAbfMaxAdcChannels];
  float signalGain[kAbfMaxAdcChannels];
  float signalOffset[kAbfMaxAdcChannels];
  float signalLowpassFilter[kAbfMaxAdcChannels];
  float signalHighpassFilter[kAbfMaxAdcChannels];
  std::int32_t lowpassFilterType[kAbfMaxAdcChannels];  // signed bytes in the file
  std::int32_t highpassFilterType[kAbfMaxAdcChannels];
  char adcChannelName[kAbfMaxAdcChannels][10];
  char adcUnits[kAbfMaxAdcChannels][8];
  float dacScaleFactor[kAbfMaxDacs];
  float dacHoldingLevel[kAbfMaxDacs];
  float dacCalibrationFactor[kAbfMaxDacs];
  float dacCalibrationOffset[kAbfMaxDacs];
  char dacChannelName[kAbfMaxDacs][10];
  char dacUnits[kAbfMaxDacs][8];
  std::int16_t digitalEnable;
  std::int16_t digitalHolding;
  std::int16_t digitalInterEpisode;
  std::int16_t waveformEnable[kAbfMaxDacs];
  std::int16_t waveformSource[kAbfMaxDacs];
  std::int16_t interEpisodeLevel[kAbfMaxDacs];
  std::int16_t epochType[kAbfMaxDacs][kAbfEpochsPerDac];
  float epochInitLevel[kAbfMaxDacs][kAbfEpochsPerDac];
  float epochLevelInc[kAbfMaxDacs][kAbfEpochsPerDac];
  std::int32_t epochInitDuration[kAbfMaxDacs][kAbfEpochsPerDac];
  std::int32_t epochDurationInc[kAbfMaxDacs][kAbfEpochsPerDac];
  float dacFileScale[kAbfMaxDacs];
  float dacFileOffset[kAbfMaxDacs];
  std::int16_t conditEnable[kAbfMaxDacs];
  std::int32_t conditNumPulses[kAbfMaxDacs];
  float baselineDuration[kAbfMaxDacs];
  float baselineLevel[kAbfMaxDacs];
  float stepDuration[kAbfMaxDacs];
  float stepLevel[kAbfMaxDacs];
  float postTrainPeriod[kAbfMaxDacs];
  float postTrainLevel[kAbfMaxDacs];
  std::int16_t ulEnable[kAbfMaxUserLists];
  std::int16_t ulParamToVary[kAbfMaxUserLists];
  std::int16_t ulRepeat[kAbfMaxUserLists];
  char ulParamValueList[kAbfMaxUserLists][256];
  std::int16_t pnPosition;
  std::int16_t pnNumPulses;
  std::int16_t pnPolarity;
  float pnSettlingTime;
  float pnInterpulse;
  float pnHoldingLevel[kAbfMaxDacs];
  std::int16_t averageAlgorithm;
  float averageWeighting;
  std::int16_t ltpType;
  std::int16_t alternateDACOutputState;
};

// Record sizes of the version 2 sections.
inline constexpr std::uint32_t kAbf2AdcRecordSize = 128;
inline constexpr std::uint32_t kAbf2DacRecordSize = 256;
inline constexpr std::uint32_t kAbf2EpochPerDacRecordSize = 48;
inline constexpr std::uint32_t kAbf2EpochRecordSize = 32;
inline constexpr std::uint32_t kAbf2UserListRecordSize = 64;

// The version 2 section records, as stored, with their counts.
struct ABF2Tables {
  std::vector<std::uint8_t> adc, dac, epochPerDac, epoch, userList;
  int adcCount = 0, dacCount = 0, epochPerDacCount = 0, epochCount = 0, userListCount = 0;
  std::vector<char> strings;                // the Strings section's texts, NUL after each
  std::vector<std::uint32_t> stringStarts;  // where string k + 1 begins in it

  ByteView Adc(int i) const { return Record(adc, i, kAbf2AdcRecordSize); }
  ByteView Dac(int d) const { return Record(dac, d, kAbf2DacRecordSize); }
  ByteView EpochPerDac(int i) const { return Record(epochPerDac, i, kAbf2EpochPerDacRecordSize); }
  ByteView Epoch(int i) const { return Record(epoch, i, kAbf2EpochRecordSize); }
  ByteView UserList(int l) const { return Record(userList, l, kAbf2UserListRecordSize); }

 private:
  static ByteView Record(const std::vector<std::uint8_t>& bytes, int i, std::uint32_t size) {
    return ByteView(bytes.data(), bytes.size()).Sub(std::uint64_t(i) * size, size);
  }
};

// Reads whole byte ranges of the open file for the parsers. Each call returns an ABF status:
// 1 for a failed system call (its code kept for the status text), 4 when the range does not
// lie wholly in the file.
class ABFFileReader {
 public:
  ABFFileReader(void* file, std::int64_t fileSize, std::uint32_t* lastError)
      : file_(file), fileSize_(fileSize), lastError_(lastError) {}
  std::int64_t FileSize() const { return fileSize_; }
  int Read(std::int64_t offset, void* buffer, std::uint64_t count) const;
  // Reads count records of the given size at a block into bytes, after checking that they lie
  // in the file, so that a damaged count never asks for more memory than the file holds.
  int ReadRecords(std::int64_t block, std::int64_t count, std::uint32_t size,
                  std::vector<std::uint8_t>* bytes) const;

 private:
  void* file_;
  std::int64_t fileSize_;
  std::uint32_t* lastError_;
};

int ABFReadVersion1Header(const ABFFileReader& file, ABFHeader* header);
int ABFReadVersion2Header(const ABFFileReader& file, ABFHeader* header, ABF2Tables* tables);
