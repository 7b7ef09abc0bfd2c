// The ABF reader: plain functions on an opaque handle over one open ABF file (header version
// 1.x or 2). Every operation returns an ABFStatus and delivers its results through
// out-parameters. Sweeps are numbered from 1, channels (positions in the sampling sequence)
// from 0, DACs 0 to 7, epochs 0 to 9, user lists 0 to 7.
#pragma once

#include <cstdint>

struct ABFHandle;

enum ABFStatus : int {
  kAbfOk = 0,
  kAbfSystemError = 1,
  kAbfOutOfMemory = 2,
  kAbfStringExpected = 3,
  kAbfCorrupted = 4,
  kAbfAlreadyOpen = 5,
  kAbfNotOpen = 6,
  kAbfNoData = 7,
  kAbfNoSweepSelected = 8,
  kAbfBadAnnotation = 9,
  kAbfBadChannel = 10,
  kAbfBadDelta = 11,
  kAbfBadSweep = 12,
  kAbfBadEpoch = 13,
  kAbfBadIdentifier = 14,
  kAbfBadUserList = 15,
  kAbfBadSweepSection = 16,
  kAbfBadFileType = 17,
  kAbfBadVersion = 18,
  kAbfBadTag = 19,
  kAbfNoEpochTable = 20,
  kAbfStimulusDisabled = 21,
};

enum ABFOperationMode : int {
  kAbfVariableLengthEvents = 1,
  kAbfFixedLengthEvents = 2,
  kAbfGapFree = 3,
  kAbfHighSpeedOscilloscope = 4,
  kAbfEpisodic = 5,
};

enum ABFWaveformSource : int { kAbfNoWaveform = 0, kAbfEpochWaveform = 1, kAbfDacFileWaveform = 2 };

enum ABFEpochType : int {
  kAbfEpochDisabled = 0,
  kAbfEpochStep = 1,
  kAbfEpochRamp = 2,
  kAbfEpochPulseTrain = 3,
  kAbfEpochTriangleTrain = 4,
  kAbfEpochCosineTrain = 5,
  kAbfEpochHeld = 6,
  kAbfEpochBiphasicTrain = 7,
};

// What a user list replaces in each sweep (the list's parameter to vary).
enum ABFUserListParameter : int {
  kAbfListConditioningPulses = 0,
  kAbfListBaselineDuration = 1,
  kAbfListBaselineLevel = 2,
  kAbfListStepDuration = 3,
  kAbfListStepLevel = 4,
  kAbfListPostTrainPeriod = 5,
  kAbfListPostTrainLevel = 6,
  kAbfListEpisodeStartToStart = 7,
  kAbfListHoldingLevel = 8,
  kAbfListPNPulseCount = 10,
  kAbfListEpochLevel = 21,     // + epoch number
  kAbfListEpochDuration = 31,  // + epoch number
};

// Tag types of ABFGetTagType.
enum ABFTagType : int {
  kAbfTimeTag = 0,
  kAbfCommentTag = 1,
  kAbfExternalTag = 2,
  kAbfVoiceTag = 3
};

inline constexpr int kAbfSignatureSize = 16;

// Handle, file and status.
int ABFCreate(ABFHandle** handle);
void ABFDestroy(ABFHandle* handle);
int ABFOpen(ABFHandle* handle, const wchar_t* path);
void ABFClose(ABFHandle* handle);
// 1 for a known code, 0 for an unknown one (its text still written) or an unusable buffer.
int ABFGetStatusText(const ABFHandle* handle, int status, wchar_t* buffer, int length);
int ABFGetInterfaceVersion();
int ABFGetFileSignature(ABFHandle* handle, std::uint8_t* signature);
// The recording's start as a Windows file time, without time-zone conversion.
int ABFGetFileTime(ABFHandle* handle, std::uint64_t* fileTime);
int ABFGetFileSize(ABFHandle* handle, std::int64_t* size);
int ABFGetVersionText(ABFHandle* handle, wchar_t* buffer, int length);

// Unit prefixes: the multiplier of a units text's first letter and its power of 1000.
double ABFUnitPrefixFactor(const char* units, int length);
int ABFUnitPrefixExponent(const char* units, int length);

// Channels and sweeps.
int ABFGetChannelCount(ABFHandle* handle, int* count);
int ABFGetChannelName(ABFHandle* handle, int channel, char* buffer, int length);
int ABFGetChannelUnits(ABFHandle* handle, int channel, char* buffer, int length);
int ABFGetSweepCount(ABFHandle* handle, int* count);
int ABFSelectSweep(ABFHandle* handle, int sweep);
int ABFGetSweepLength(ABFHandle* handle, int* length);
int ABFGetSweepStartTime(ABFHandle* handle, double* seconds);
int ABFGetSweepDuration(ABFHandle* handle, double* seconds);
// count values of one channel of the selected sweep from a 0-based first sample, in base units.
int ABFReadData(ABFHandle* handle, int channel, int first, int count, double* values);
int ABFGetSampleInterval(ABFHandle* handle, double* seconds);
int ABFGetSecondInterval(ABFHandle* handle, double* seconds, int* sample);

// Tags.
int ABFGetTagCount(ABFHandle* handle, int* count);
int ABFGetTagTime(ABFHandle* handle, int tag, double* seconds);
int ABFGetTagComment(ABFHandle* handle, int tag, char* buffer, int length);
int ABFGetTagType(ABFHandle* handle, int tag, int* type);
int ABFGetTagIndex(ABFHandle* handle, int tag, int* index);

// Stimulus: the waveform of one DAC for the selected sweep, one value per sample of the sweep.
int ABFReadStimulus(ABFHandle* handle, int dac, double* values);

// File and header values.
int ABFGetOperationMode(ABFHandle* handle, int* mode);
int ABFGetFileComment(ABFHandle* handle, char* buffer, int length);
int ABFGetCreatorInfo(ABFHandle* handle, char* buffer, int length);
int ABFGetExperimentType(ABFHandle* handle, int* type);
int ABFGetCellID(ABFHandle* handle, int identifier, double* value);
int ABFGetTriggerInfo(ABFHandle* handle, int* action, double* startToStart, int* polarity,
                      int* source, double* threshold);
int ABFGetAverageCount(ABFHandle* handle, int* count);
int ABFGetAveraging(ABFHandle* handle, int* algorithm, double* weighting);
int ABFGetRunStartToStart(ABFHandle* handle, double* seconds);
int ABFGetSignalType(ABFHandle* handle, int* type);
int ABFGetDigitalOutput(ABFHandle* handle, int* enable, int* holding);
int ABFGetLTPType(ABFHandle* handle, int* type);
int ABFGetADCLevelCount(ABFHandle* handle, int* count);
int ABFGetDACLevelCount(ABFHandle* handle, int* count);
int ABFGetDACRange(ABFHandle* handle, double* low, double* high);

// Channel details.
int ABFGetChannelNumber(ABFHandle* handle, int channel, int* number);
int ABFGetChannelUnitPrefix(ABFHandle* handle, int channel, int* exponent);
int ABFGetChannelRange(ABFHandle* handle, int channel, double* low, double* high);
int ABFGetLowpassFilter(ABFHandle* handle, int channel, int* type, double* cutoff);
int ABFGetHighpassFilter(ABFHandle* handle, int channel, int* type, double* cutoff);

// DAC channels.
int ABFCheckDACNumber(ABFHandle* handle, int dac);
int ABFGetDACName(ABFHandle* handle, int dac, char* buffer, int length);
int ABFGetDACUnitPrefix(ABFHandle* handle, int dac, int* exponent);
int ABFGetDACUnits(ABFHandle* handle, int dac, char* buffer, int length);
int ABFGetWaveformSource(ABFHandle* handle, int dac, int* source);
int ABFGetHoldingLevel(ABFHandle* handle, int dac, double* level);
int ABFGetPostEpochLevel(ABFHandle* handle, int dac, double* level);
int ABFGetSamplesBeforeEpochs(ABFHandle* handle, int dac, int* samples);
int ABFGetSamplesAfterEpochs(ABFHandle* handle, int dac, int* samples);
int ABFHasSimpleStimulus(ABFHandle* handle, int dac, int* simple);

// Epochs.
int ABFGetEpoch(ABFHandle* handle, int dac, int epoch, int* type, int* duration, double* level,
                int* digitalValue);
int ABFGetEpochDefinition(ABFHandle* handle, int dac, int epoch, int* type, double* initialLevel,
                          double* levelIncrement, int* initialDuration, int* durationIncrement,
                          int* pulsePeriod, int* pulseWidth);

// Conditioning train, leak subtraction (P/N) and LTP.
int ABFGetConditioningPulseCount(ABFHandle* handle, int dac, int* count);
int ABFGetConditioningBaseline(ABFHandle* handle, int dac, double* seconds, double* level);
int ABFGetConditioningStep(ABFHandle* handle, int dac, double* seconds, double* level);
int ABFGetConditioningPostTrain(ABFHandle* handle, int dac, double* seconds, double* level);
int ABFGetPNPulseCount(ABFHandle* handle, int dac, int* count);
int ABFGetPNPolarity(ABFHandle* handle, int dac, int* polarity);
int ABFGetPNHoldingLevel(ABFHandle* handle, int dac, double* level);
int ABFGetPNPosition(ABFHandle* handle, int* position);
int ABFGetPNSettlingTime(ABFHandle* handle, double* seconds);
int ABFGetPNInterpulse(ABFHandle* handle, double* seconds);
int ABFGetLTPUsage(ABFHandle* handle, int dac, int* usage);
int ABFGetLTPPresynapticPulses(ABFHandle* handle, int dac, int* pulses);

// User lists.
int ABFGetUserList(ABFHandle* handle, int list, int* enabled, int* parameter, int* valueCount,
                   int* repeat);
int ABFGetUserListValues(ABFHandle* handle, int list, double* values, int count);

// Deltas and annotations.
int ABFGetDeltaCount(ABFHandle* handle, int* count);
int ABFGetDelta(ABFHandle* handle, int delta, double* seconds, int* identifier, double* value);
int ABFGetAnnotationCount(ABFHandle* handle, int* count);
// The text stays valid until the file is closed.
int ABFGetAnnotation(ABFHandle* handle, int annotation, const char** text);
