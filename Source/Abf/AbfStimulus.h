// The rules that the stimulus waveform and the stimulus queries share: levels and durations of
// epochs for a sweep, holding levels, and the simple-stimulus test.
#pragma once

#include <cstdint>

struct ABFHandle;

// The unit-prefix factor of a DAC's units.
double DacUnitFactor(const ABFHandle& h, int dac);
// Level of epoch e of a DAC in sweep s (1-based), in base units.
double ABFEpochLevel(const ABFHandle& h, int dac, int sweep, int epoch);
// Samples of one channel that epoch e of a DAC lasts in sweep s.
std::int32_t ABFEpochDuration(const ABFHandle& h, int dac, int sweep, int epoch);
// The level a DAC holds before the epochs of sweep s.
double ABFHoldingLevel(const ABFHandle& h, int dac, int sweep);
// The level a DAC holds after the epochs of sweep s.
double ABFLevelAfterEpochs(const ABFHandle& h, int dac, int sweep);
// The first 1/64 of a sweep, which precedes the epochs.
int ABFSamplesBeforeEpochs(const ABFHandle& h);
// True when the DAC's waveform is an epoch table that varies from sweep to sweep only through
// the fixed increments.
bool ABFIsSimpleStimulus(const ABFHandle& h, int dac);
