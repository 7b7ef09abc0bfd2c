// Questions about the open file's protocol: header values, channel and DAC details, epochs,
// the conditioning train, leak subtraction, LTP, user lists, deltas and annotations.
#include <algorithm>
#include <cmath>

#include "Abf/AbfHandle.h"
#include "Abf/AbfStimulus.h"

namespace {

// Conditioning train and P/N durations are multiplied by this before they are returned in seconds,
// so a baseline duration of 250 comes out as 0.25. Values that UserListOr puts in place of the
// header's go through the same factor.
constexpr double kMilliseconds = 0.001;

// The table check runs first, so its status wins over a bad epoch number. Epochs count from 0, and
// kAbfEpochsPerDac itself is already out of range. Callers whose answer depends on the current
// sweep pass true for needsSweep; ABFGetEpochDefinition passes false.
int CheckEpoch(const ABFHandle* h, int dac, int epoch, bool needsSweep) {
  if (const int status = CheckEpochTable(h, dac, needsSweep)) return status;
  return epoch >= 0 && epoch < kAbfEpochsPerDac ? kAbfOk : kAbfBadEpoch;
}

// Keeps the list number a valid index for the header's ul arrays and for userListValues, which the
// callers index without another test. Whether the list is enabled is not looked at here;
// ABFGetUserListValues tests that itself.
int CheckUserList(const ABFHandle* h, int list) {
  if (const int status = CheckOpen(h)) return status;
  return list >= 0 && list < kAbfMaxUserLists ? kAbfOk : kAbfBadUserList;
}

}  // namespace

// ---- File and header values ---------------------------------------------------------------

int ABFGetOperationMode(ABFHandle* handle, int* mode) {
  // The guard used throughout: a check returns kAbfOk, which is zero, or a status that is passed
  // straight on. Outputs are not touched when a guard returns.
  if (const int status = CheckOpen(handle)) return status;
  *mode = handle->header.operationMode;
  return kAbfOk;
}

int ABFGetFileComment(ABFHandle* handle, char* buffer, int length) {
  if (const int status = CheckOpen(handle)) return status;
  // The field's own size and the caller's length are separate limits, and both are passed on.
  CopyFieldText(handle->header.fileComment, sizeof handle->header.fileComment, buffer, length);
  return kAbfOk;
}

int ABFGetCreatorInfo(ABFHandle* handle, char* buffer, int length) {
  if (const int status = CheckOpen(handle)) return status;
  CopyFieldText(handle->header.creatorInfo, sizeof handle->header.creatorInfo, buffer, length);
  return kAbfOk;
}

int ABFGetExperimentType(ABFHandle* handle, int* type) {
  if (const int status = CheckOpen(handle)) return status;
  *type = handle->header.experimentType;
  return kAbfOk;
}

int ABFGetCellID(ABFHandle* handle, int identifier, double* value) {
  if (const int status = CheckOpen(handle)) return status;
  // Identifiers count from 1 and the array from 0: identifier 3 reads cellID[2], while 0 and 4 are
  // refused.
  if (identifier < 1 || identifier > 3) return kAbfBadIdentifier;
  *value = handle->header.cellID[identifier - 1];
  return kAbfOk;
}

int ABFGetTriggerInfo(ABFHandle* handle, int* action, double* startToStart, int* polarity,
                      int* source, double* threshold) {
  if (const int status = CheckOpen(handle)) return status;
  // These are the header's plain values. The start-to-start time given here can differ from the
  // real spacing of sweeps, since ABFGetSweepStartTime prefers a user list or the synch array
  // where it has them. That method also uses the trigger action to choose its source.
  const ABFHeader& a = handle->header;
  *action = a.triggerAction;
  *startToStart = a.episodeStartToStart;
  *polarity = a.triggerPolarity;
  *source = a.triggerSource;
  *threshold = a.triggerThreshold;
  return kAbfOk;
}

int ABFGetAverageCount(ABFHandle* handle, int* count) {
  // A gap-free recording counts as one run, whatever average count its header carries.
  if (const int status = CheckOpen(handle)) return status;
  *count = handle->header.operationMode == kAbfGapFree ? 1 : handle->header.averageCount;
  return kAbfOk;
}

int ABFGetAveraging(ABFHandle* handle, int* algorithm, double* weighting) {
  if (const int status = CheckOpen(handle)) return status;
  *algorithm = handle->header.averageAlgorithm;
  *weighting = handle->header.averageWeighting;
  return kAbfOk;
}

int ABFGetRunStartToStart(ABFHandle* handle, double* seconds) {
  if (const int status = CheckOpen(handle)) return status;
  *seconds = handle->header.runStartToStart;
  return kAbfOk;
}

int ABFGetSignalType(ABFHandle* handle, int* type) {
  if (const int status = CheckOpen(handle)) return status;
  *type = handle->header.signalType;
  return kAbfOk;
}

int ABFGetDigitalOutput(ABFHandle* handle, int* enable, int* holding) {
  if (const int status = CheckOpen(handle)) return status;
  *enable = handle->header.digitalEnable;
  *holding = handle->header.digitalHolding;
  return kAbfOk;
}

int ABFGetLTPType(ABFHandle* handle, int* type) {
  if (const int status = CheckOpen(handle)) return status;
  *type = handle->header.ltpType;
  return kAbfOk;
}

int ABFGetADCLevelCount(ABFHandle* handle, int* count) {
  // The codes run from minus to plus the resolution, hence the factor of two: a resolution of
  // 32768 gives 65536 levels. The doubling is done in 64 bits so that it cannot overflow before
  // the conversion to int.
  if (const int status = CheckOpen(handle)) return status;
  *count = int(std::int64_t(2) * handle->header.adcResolution);
  return kAbfOk;
}

int ABFGetDACLevelCount(ABFHandle* handle, int* count) {
  if (const int status = CheckOpen(handle)) return status;
  *count = int(std::int64_t(2) * handle->header.dacResolution);
  return kAbfOk;
}

int ABFGetDACRange(ABFHandle* handle, double* low, double* high) {
  if (const int status = CheckOpen(handle)) return status;
  *low = -double(handle->header.dacRange);
  *high = handle->header.dacRange;
  return kAbfOk;
}

// ---- Channels ------------------------------------------------------------------------------

int ABFGetChannelNumber(ABFHandle* handle, int channel, int* number) {
  if (const int status = CheckChannel(handle, channel)) return status;
  // The caller's channel is a position in the sampling order, not a physical channel. In the older
  // format it is first turned into a physical channel and then mapped to the logical number: with
  // adcSamplingSeq[0] = 4 and adcPtoLChannelMap[4] = 2, channel 0 reports 2. ABF2 files hold the
  // number in the channel's own record.
  const ABFHeader& a = handle->header;
  *number = handle->abf2 ? handle->abf2->Adc(channel).Int16(24)
                         : a.adcPtoLChannelMap[a.adcSamplingSeq[channel]];
  return kAbfOk;
}

int ABFGetChannelUnitPrefix(ABFHandle* handle, int channel, int* exponent) {
  if (const int status = CheckChannel(handle, channel)) return status;
  // The units are stored by physical channel, so the position goes through adcSamplingSeq first.
  // ABFGetChannelUnits reads the same field for the text that belongs with this exponent.
  const ABFHeader& a = handle->header;
  *exponent = ABFUnitPrefixExponent(a.adcUnits[a.adcSamplingSeq[channel]], 8);
  return kAbfOk;
}

int ABFGetChannelRange(ABFHandle* handle, int channel, double* low, double* high) {
  if (const int status = CheckChannel(handle, channel)) return status;
  // This has to come before the range is worked out, because it sets the scale and offset in the
  // handle for this channel. Those two fields are shared with ABFReadData and hold whichever
  // channel was set last, so each user sets them again.
  if (const int status = SetChannelScaling(handle, channel)) return status;
  const double resolution = handle->header.adcResolution;
  *low = -resolution * handle->scale + handle->offset;
  *high = resolution * handle->scale + handle->offset;
  // A negative scale turns the ends round. With resolution 1000, scale -0.01 and offset 0, low
  // starts as 10 and high as -10, and the swap restores the order.
  if (*low > *high) std::swap(*low, *high);
  return kAbfOk;
}

int ABFGetLowpassFilter(ABFHandle* handle, int channel, int* type, double* cutoff) {
  if (const int status = CheckChannel(handle, channel)) return status;
  // Both branches fill these two, and the step after them combines the filters as reciprocals: two
  // cutoffs of 1000 give 1 / (1/1000 + 1/1000) = 500. A telegraphed value of zero or less, or of
  // 100000 or more, is ignored. The tests for positive values also keep zero out of the divisions.
  bool telegraph = false;
  double telegraphFilter = 0.0;
  if (handle->abf2) {
    // Two lookups are needed: the number at offset 26 of the channel's record is itself the index
    // of the record that holds the filter and telegraph fields.
    const ByteView record = handle->abf2->Adc(handle->abf2->Adc(channel).Int16(26));
    *type = record.Int8(64);
    *cutoff = record.Float32(56);
    telegraph = record.Int16(2) != 0;
    telegraphFilter = record.Float32(10);
  } else {
    const ABFHeader& a = handle->header;
    const int p = a.adcSamplingSeq[channel];
    *type = a.lowpassFilterType[p];
    *cutoff = a.signalLowpassFilter[p];
    telegraph = a.telegraphEnable[p] != 0;
    telegraphFilter = a.telegraphFilter[p];
  }
  // The amplifier's own filter, when telegraphed, acts in series with the signal filter.
  if (telegraph && telegraphFilter > 0.0 && telegraphFilter < 100000.0 && *cutoff > 0.0) {
    *cutoff = 1.0 / (1.0 / telegraphFilter + 1.0 / *cutoff);
  }
  return kAbfOk;
}

int ABFGetHighpassFilter(ABFHandle* handle, int channel, int* type, double* cutoff) {
  if (const int status = CheckChannel(handle, channel)) return status;
  // The record is found by the same double lookup as for the lowpass filter. The cutoff is
  // returned as stored, with no telegraphed filter combined into it.
  if (handle->abf2) {
    const ByteView record = handle->abf2->Adc(handle->abf2->Adc(channel).Int16(26));
    *type = record.Int8(65);
    *cutoff = record.Float32(60);
  } else {
    const ABFHeader& a = handle->header;
    const int p = a.adcSamplingSeq[channel];
    *type = a.highpassFilterType[p];
    *cutoff = a.signalHighpassFilter[p];
  }
  return kAbfOk;
}

// ---- DAC channels --------------------------------------------------------------------------

int ABFCheckDACNumber(ABFHandle* handle, int dac) { return CheckDac(handle, dac); }

int ABFGetDACName(ABFHandle* handle, int dac, char* buffer, int length) {
  if (const int status = CheckDac(handle, dac)) return status;
  // A DAC number indexes the header arrays directly; there is no sampling order to go through as
  // there is for input channels.
  CopyFieldText(handle->header.dacChannelName[dac], 10, buffer, length);
  return kAbfOk;
}

int ABFGetDACUnitPrefix(ABFHandle* handle, int dac, int* exponent) {
  if (const int status = CheckEpisodicDac(handle, dac)) return status;
  *exponent = ABFUnitPrefixExponent(handle->header.dacUnits[dac], 8);
  return kAbfOk;
}

int ABFGetDACUnits(ABFHandle* handle, int dac, char* buffer, int length) {
  if (const int status = CheckEpisodicDac(handle, dac)) return status;
  // A missing buffer counts as success with nothing written. The DAC is checked before this, so a
  // wrong number is still reported to a caller that passes no buffer.
  if (buffer == nullptr || length < 1) return kAbfOk;
  UnitsWithoutPrefix(handle->header.dacUnits[dac], 8, buffer, length);
  return kAbfOk;
}

int ABFGetWaveformSource(ABFHandle* handle, int dac, int* source) {
  if (const int status = CheckDac(handle, dac)) return status;
  *source = EnabledWaveformSource(*handle, dac);
  return kAbfOk;
}

int ABFGetHoldingLevel(ABFHandle* handle, int dac, double* level) {
  if (const int status = CheckEpisodicDac(handle, dac)) return status;
  // The holding level is worked out for the current sweep, so ABFSelectSweep must have been
  // called. The DAC is checked first, and its status is the one returned when both are wrong.
  if (const int status = CheckSweepSelected(handle)) return status;
  *level = ABFHoldingLevel(*handle, dac, handle->currentSweep);
  return kAbfOk;
}

int ABFGetPostEpochLevel(ABFHandle* handle, int dac, double* level) {
  // The final argument asks for a selected sweep as well as an epoch table, because the level is
  // computed for currentSweep.
  if (const int status = CheckEpochTable(handle, dac, true)) return status;
  *level = ABFLevelAfterEpochs(*handle, dac, handle->currentSweep);
  return kAbfOk;
}

int ABFGetSamplesBeforeEpochs(ABFHandle* handle, int dac, int* samples) {
  if (const int status = CheckEpochTable(handle, dac, true)) return status;
  *samples = ABFSamplesBeforeEpochs(*handle);
  return kAbfOk;
}

int ABFGetSamplesAfterEpochs(ABFHandle* handle, int dac, int* samples) {
  if (const int status = CheckEpochTable(handle, dac, true)) return status;
  int length = 0;
  if (const int status = SweepLength(*handle, handle->currentSweep, &length)) return status;
  // What is left of the sweep once the samples before the epochs and every epoch's duration are
  // taken off. A sweep of 10000 samples with 156 before the epochs and two epochs of 1000 and 2000
  // leaves 6844. The sum is kept in 64 bits because the durations together may exceed an int, and
  // it goes below zero when the epochs outrun the sweep.
  std::int64_t after = std::int64_t(length) - ABFSamplesBeforeEpochs(*handle);
  for (int e = 0; e < kAbfEpochsPerDac; ++e) {
    after -= ABFEpochDuration(*handle, dac, handle->currentSweep, e);
  }
  *samples = SaturatedInt32(double(after));
  return kAbfOk;
}

int ABFHasSimpleStimulus(ABFHandle* handle, int dac, int* simple) {
  if (const int status = CheckDac(handle, dac)) return status;
  *simple = 0;
  *simple = ABFIsSimpleStimulus(*handle, dac) ? 1 : 0;
  return kAbfOk;
}

// ---- Epochs --------------------------------------------------------------------------------

int ABFGetEpoch(ABFHandle* handle, int dac, int epoch, int* type, int* duration, double* level,
                int* digitalValue) {
  if (const int status = CheckEpoch(handle, dac, epoch, true)) return status;
  // Level and duration are written before it is known whether an ABF2 file has this epoch. A
  // caller must therefore look at the status first, as kAbfBadEpoch can come back with these two
  // outputs already changed.
  const ABFHandle& h = *handle;
  *level = ABFEpochLevel(h, dac, h.currentSweep, epoch);
  *duration = ABFEpochDuration(h, dac, h.currentSweep, epoch);
  if (h.abf2) {
    // The digital value is stored per epoch and shared by the DACs, so it is bounded by the file's
    // epoch count: with a count of 3, epoch 3 is refused although the slot number itself is
    // allowed.
    if (epoch >= h.abf2->epochCount) return kAbfBadEpoch;
    *digitalValue = h.abf2->Epoch(epoch).Int16(2);
    // An epoch within the count may still have no entry for this DAC, for example when just the
    // other DACs use it.
    const std::optional<ABFEpochValues> e = FindEpoch(h, dac, epoch);
    if (!e) return kAbfBadEpoch;
    *type = e->type;
    return kAbfOk;
  }
  *type = h.header.epochType[dac][epoch];
  *digitalValue = 0;
  // A disabled epoch of the older format keeps its type but reports no duration and no level,
  // whatever was computed above.
  if (*type == kAbfEpochDisabled) {
    *duration = 0;
    *level = 0.0;
  }
  return kAbfOk;
}

int ABFGetEpochDefinition(ABFHandle* handle, int dac, int epoch, int* type, double* initialLevel,
                          double* levelIncrement, int* initialDuration, int* durationIncrement,
                          int* pulsePeriod, int* pulseWidth) {
  // The definition is the same for all sweeps, so none needs to be selected.
  if (const int status = CheckEpoch(handle, dac, epoch, false)) return status;
  // An epoch with no entry gives the default values and success here, where ABFGetEpoch returns
  // kAbfBadEpoch for an ABF2 file.
  const ABFEpochValues e = FindEpoch(*handle, dac, epoch).value_or(ABFEpochValues{});
  // The factor applies to the level and its increment alone. With a factor of 0.001, a stored
  // level of 50 is returned as 0.05, while durations and pulse fields are passed on as stored.
  const double factor = DacUnitFactor(*handle, dac);
  *type = e.type;
  *initialLevel = e.initLevel * factor;
  *levelIncrement = e.levelInc * factor;
  *initialDuration = e.initDuration;
  *durationIncrement = e.durationInc;
  *pulsePeriod = e.pulsePeriod;
  *pulseWidth = e.pulseWidth;
  return kAbfOk;
}

// ---- Conditioning train, P/N and LTP -------------------------------------------------------

int ABFGetConditioningPulseCount(ABFHandle* handle, int dac, int* count) {
  if (const int status = CheckDac(handle, dac)) return status;
  // A disabled train has no pulses even if a user list varies their number, because the list is
  // not consulted in that case.
  const ABFDacValues v = DacValues(*handle, dac);
  *count =
      v.conditEnable == 0
          ? 0
          : SaturatedInt32(UserListOr(*handle, dac, kAbfListConditioningPulses, v.conditNumPulses));
  return kAbfOk;
}

int ABFGetConditioningBaseline(ABFHandle* handle, int dac, double* seconds, double* level) {
  if (const int status = CheckDac(handle, dac)) return status;
  // The header's value is what UserListOr falls back on when no list varies the parameter. The
  // train's enable flag plays no part here or in the step and post-train queries, so ask
  // ABFGetConditioningPulseCount whether there is a train.
  const ABFDacValues v = DacValues(*handle, dac);
  *seconds = UserListOr(*handle, dac, kAbfListBaselineDuration, v.baselineDuration) * kMilliseconds;
  *level = UserListOr(*handle, dac, kAbfListBaselineLevel, v.baselineLevel);
  return kAbfOk;
}

int ABFGetConditioningStep(ABFHandle* handle, int dac, double* seconds, double* level) {
  if (const int status = CheckDac(handle, dac)) return status;
  // Duration and level are separate list parameters, so a list that varies one does not replace
  // the other. The level is not scaled.
  const ABFDacValues v = DacValues(*handle, dac);
  *seconds = UserListOr(*handle, dac, kAbfListStepDuration, v.stepDuration) * kMilliseconds;
  *level = UserListOr(*handle, dac, kAbfListStepLevel, v.stepLevel);
  return kAbfOk;
}

int ABFGetConditioningPostTrain(ABFHandle* handle, int dac, double* seconds, double* level) {
  if (const int status = CheckDac(handle, dac)) return status;
  const ABFDacValues v = DacValues(*handle, dac);
  *seconds = UserListOr(*handle, dac, kAbfListPostTrainPeriod, v.postTrainPeriod) * kMilliseconds;
  *level = UserListOr(*handle, dac, kAbfListPostTrainLevel, v.postTrainLevel);
  return kAbfOk;
}

int ABFGetPNPulseCount(ABFHandle* handle, int dac, int* count) {
  if (const int status = CheckDac(handle, dac)) return status;
  // The number of P/N pulses can be varied by a user list, so it is looked up like the train's
  // values and then brought into the range of an int.
  const ABFDacValues v = DacValues(*handle, dac);
  *count = SaturatedInt32(UserListOr(*handle, dac, kAbfListPNPulseCount, v.pnNumPulses));
  return kAbfOk;
}

int ABFGetPNPolarity(ABFHandle* handle, int dac, int* polarity) {
  if (const int status = CheckDac(handle, dac)) return status;
  *polarity = DacValues(*handle, dac).pnPolarity;
  return kAbfOk;
}

int ABFGetPNHoldingLevel(ABFHandle* handle, int dac, double* level) {
  // Unlike the pulse count, the P/N holding level and polarity come straight from the DAC's
  // values, with no user list involved.
  if (const int status = CheckDac(handle, dac)) return status;
  *level = DacValues(*handle, dac).pnHoldingLevel;
  return kAbfOk;
}

int ABFGetPNPosition(ABFHandle* handle, int* position) {
  // Position, settling time and interpulse time are held once for the whole file. That is why
  // these three queries take no DAC number and need just an open file.
  if (const int status = CheckOpen(handle)) return status;
  *position = handle->header.pnPosition;
  return kAbfOk;
}

int ABFGetPNSettlingTime(ABFHandle* handle, double* seconds) {
  if (const int status = CheckOpen(handle)) return status;
  *seconds = handle->header.pnSettlingTime * kMilliseconds;
  return kAbfOk;
}

int ABFGetPNInterpulse(ABFHandle* handle, double* seconds) {
  if (const int status = CheckOpen(handle)) return status;
  *seconds = handle->header.pnInterpulse * kMilliseconds;
  return kAbfOk;
}

int ABFGetLTPUsage(ABFHandle* handle, int dac, int* usage) {
  // Usage and presynaptic pulses belong to a DAC, while the type from ABFGetLTPType applies to the
  // file.
  if (const int status = CheckEpisodicDac(handle, dac)) return status;
  *usage = DacValues(*handle, dac).ltpUsage;
  return kAbfOk;
}

int ABFGetLTPPresynapticPulses(ABFHandle* handle, int dac, int* pulses) {
  if (const int status = CheckEpisodicDac(handle, dac)) return status;
  *pulses = DacValues(*handle, dac).ltpPresynapticPulses;
  return kAbfOk;
}

// ---- User lists ----------------------------------------------------------------------------

int ABFGetUserList(ABFHandle* handle, int list, int* enabled, int* parameter, int* valueCount,
                   int* repeat) {
  if (const int status = CheckUserList(handle, list)) return status;
  // The value count is the number of values parsed at opening, not a header field. In the older
  // format a disabled list is not parsed and counts 0; an ABF2 list is parsed either way, so a
  // count above 0 does not mean that the list is enabled.
  const ABFHeader& a = handle->header;
  *enabled = a.ulEnable[list];
  *parameter = a.ulParamToVary[list];
  *valueCount = int(handle->userListValues[list].size());
  *repeat = a.ulRepeat[list];
  return kAbfOk;
}

int ABFGetUserListValues(ABFHandle* handle, int list, double* values, int count) {
  if (const int status = CheckUserList(handle, list)) return status;
  // An empty or disabled list is a success that leaves the array as it was, so the caller should
  // fill it beforehand or ask ABFGetUserList first.
  if (handle->userListValues[list].empty() || !UserListEnabled(*handle, list)) return kAbfOk;
  // Index i stands for sweep i + 1, so count may go beyond the number of stored values;
  // ABFUserListValue settles what such a sweep gets. The array must have room for count values.
  for (int i = 0; i < count; ++i) values[i] = ABFUserListValue(*handle, list, i);
  return kAbfOk;
}

// ---- Deltas and annotations ----------------------------------------------------------------

int ABFGetDeltaCount(ABFHandle* handle, int* count) {
  if (const int status = CheckOpen(handle)) return status;
  *count = handle->header.deltaCount;
  return kAbfOk;
}

int ABFGetDelta(ABFHandle* handle, int delta, double* seconds, int* identifier, double* value) {
  if (const int status = CheckOpen(handle)) return status;
  // The limit is the number of whole entries loaded at opening. The negative test comes first
  // because the cast would turn -1 into a huge index.
  if (delta < 0 || std::size_t(delta) >= handle->deltas.size() / kAbfDeltaSize) {
    return kAbfBadDelta;
  }
  // The number is widened to 64 bits before the multiplication, so the offset cannot overflow.
  const ByteView entry = ByteView(handle->deltas.data(), handle->deltas.size())
                             .Sub(std::uint64_t(delta) * kAbfDeltaSize, kAbfDeltaSize);
  *seconds = FileTimeToSeconds(*handle, entry.Int32(0));
  *identifier = entry.Int32(4);
  // The same four bytes are a float or an integer depending on the identifier, and reading them
  // the wrong way gives nonsense: an integer 1 read as a float is almost zero. An identifier
  // outside 0 to 6 gives a value of 0 and still succeeds, with its time and identifier filled in.
  switch (*identifier) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 5: *value = entry.Float32(8); break;
    case 4:
    case 6: *value = entry.Int32(8); break;
    default: *value = 0.0; break;
  }
  return kAbfOk;
}

int ABFGetAnnotationCount(ABFHandle* handle, int* count) {
  if (const int status = CheckOpen(handle)) return status;
  *count = handle->header.annotationCount;
  return kAbfOk;
}

// The text is not copied: the pointer leads into the handle's own string. It must not be used
// after ABFClose or ABFDestroy, which drop the annotations.
int ABFGetAnnotation(ABFHandle* handle, int annotation, const char** text) {
  if (const int status = CheckOpen(handle)) return status;
  if (annotation < 0 || std::size_t(annotation) >= handle->annotations.size()) {
    return kAbfBadAnnotation;
  }
  *text = handle->annotations[std::size_t(annotation)].c_str();
  return kAbfOk;
}
