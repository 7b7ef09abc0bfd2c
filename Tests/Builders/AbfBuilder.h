// Lays out made-up ABF files, version 1.x or 2, field by field at their offsets, from a
// description that names what a test cares about; everything else keeps a plain default.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct AbfChannelSetup {
  std::string name = "IN 0";
  std::string units = "pA";
  int physical = 0;  // version 1.x: the physical channel that the sampling sequence names
  std::int16_t logical = 0;
  float instrumentScaleFactor = 1.0f;
  float programmableGain = 1.0f;
  float signalGain = 1.0f;
  float instrumentOffset = 0.0f;
  float signalOffset = 0.0f;
  std::int16_t telegraphEnable = 0;
  float telegraphGain = 1.0f;
  float telegraphFilter = 0.0f;
  float lowpass = 0.0f;
  float highpass = 0.0f;
  std::int8_t lowpassType = 0;
  std::int8_t highpassType = 0;
};

struct AbfDacSetup {
  std::string name = "Cmd 0";
  std::string units = "mV";
  float scaleFactor = 1.0f;
  float holdingLevel = 0.0f;
  float calibrationFactor = 1.0f;
  float calibrationOffset = 0.0f;
  std::int16_t waveformEnable = 0;
  std::int16_t waveformSource = 0;
  std::int16_t interEpisodeLevel = 0;
  float fileScale = 1.0f;
  float fileOffset = 0.0f;
  std::int32_t fileEpisodes = 0;  // version 1.x before 1.5
  bool placeDacFile = false;      // lay out dacFileSamples and point the DAC at them
  std::int16_t conditEnable = 0;
  std::int32_t conditPulses = 0;
  float baselineDuration = 0, baselineLevel = 0, stepDuration = 0, stepLevel = 0;
  float postTrainPeriod = 0, postTrainLevel = 0;
  std::int16_t pnPolarity = 0, pnPulses = 0;
  float pnHoldingLevel = 0;
  std::int16_t ltpUsage = 0, ltpPresynapticPulses = 0;
};

struct AbfEpochSetup {
  int dac = 0;
  int epoch = 0;
  std::int16_t type = 1;
  float initLevel = 0.0f;
  float levelInc = 0.0f;
  std::int32_t initDuration = 0;
  std::int32_t durationInc = 0;
  std::int32_t pulsePeriod = 0;  // version 2 only
  std::int32_t pulseWidth = 0;   // version 2 only
  std::int16_t digitalValue = 0;
};

struct AbfUserListSetup {
  int list = 0;
  std::int16_t parameter = 0;
  std::int16_t repeat = 0;
  std::string values;
};

struct AbfTagSetup {
  std::int32_t time = 0;
  std::string comment;
  std::int16_t type = 1;
  std::int16_t index = 0;
};

struct AbfDeltaSetup {
  std::int32_t time = 0;
  std::int32_t identifier = 0;
  double value = 0.0;  // stored as a float or an integer by the identifier
};

struct AbfRecording {
  // 1.65 and the like for version 1.x files; 2.xx selects the version 2 layout.
  double version = 2.0;
  std::int16_t operationMode = 5;
  std::int16_t dataFormat = 0;      // 0: 16-bit samples, else 32-bit floats
  float sampleIntervalUs = 100.0f;  // between two samples of one channel
  float synchTimeUnit = 0.0f;
  std::int32_t samplesPerEpisode = 0;  // of all channels; 0: taken from the data
  std::int32_t episodes = 1;
  float adcRange = 10.0f, dacRange = 10.0f;
  std::int32_t adcResolution = 32768, dacResolution = 32768;
  std::int16_t signalType = 0;
  std::uint32_t startDate = 20240131;
  std::uint32_t startTime = 3723;  // seconds in version 1.x, milliseconds in version 2
  std::string comment;
  std::string creator;
  std::int16_t experimentType = 0;
  std::int16_t triggerAction = 0;
  float episodeStartToStart = 0.0f;
  float runStartToStart = 0.0f;
  std::int32_t averageCount = 1;
  std::int16_t alternateDacOutput = 0;
  std::int16_t pnPosition = 0;
  float pnSettlingTime = 0, pnInterpulse = 0;
  std::vector<AbfChannelSetup> channels{AbfChannelSetup{}};
  std::vector<AbfDacSetup> dacs;  // version 2: one DAC record each; version 1.x: up to 4
  std::vector<AbfEpochSetup> epochs;
  int epochRecords = -1;  // version 2 Epoch records; -1: one per epoch number used
  std::vector<AbfUserListSetup> userLists;
  std::vector<AbfTagSetup> tags;
  std::vector<AbfDeltaSetup> deltas;
  std::vector<std::string> annotations;
  // Synch entries (start, length); written when not empty, with the count of its entries.
  std::vector<std::pair<std::int32_t, std::int32_t>> synch;
  // Interleaved samples of all channels; 16-bit values, or floats when dataFormat is set.
  std::vector<std::int16_t> samples;
  std::vector<float> floatSamples;
  std::int32_t actualAcqLength = -1;  // -1: the number of samples written
  std::vector<std::int16_t> dacFileSamples;
};

std::vector<std::uint8_t> BuildAbf(const AbfRecording& recording);

// A two-channel episodic file of three sweeps whose samples are easy to predict: channel c of
// sweep s at sample i holds the count 1000 * s + 10 * i + c.
AbfRecording SimpleAbfRecording(double version, int sweeps, int samplesPerSweep);
