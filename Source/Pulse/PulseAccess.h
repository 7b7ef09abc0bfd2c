// The checks that open the Pulse reader's queries, shared by its query and read units.
#pragma once

#include <algorithm>
#include <string_view>

#include "Pulse/PulseReader.h"

namespace pulse {

enum class Need { kOpen, kGroup, kSeries, kSweep };

// Not open 9, no group 13, no series 14, no sweep 15, as far as the query needs.
inline int Check(const PulseHandle* handle, Need need) {
  if (!handle->open) return kPulseNotOpen;
  if (need >= Need::kGroup && handle->group == nullptr) return kPulseNoGroup;
  if (need >= Need::kSeries && handle->series == nullptr) return kPulseNoSeries;
  if (need >= Need::kSweep && handle->sweep == nullptr) return kPulseNoSweep;
  return kPulseOk;
}

// The stimulus record that a sweep names, or none.
inline const PulseStimulusRecord* StimulusOf(const PulseHandle* handle,
                                             const PulseSweepRecord& sweep) {
  if (sweep.stimulus < 1 || sweep.stimulus > static_cast<std::int32_t>(handle->stimuli.size()))
    return nullptr;
  return &handle->stimuli[static_cast<std::size_t>(sweep.stimulus - 1)];
}

// The series' stimulus, named by its first sweep: 9, 13 and 14 as Check gives them, 7 when there
// is no such stimulus, and only then 15 for a query that needs a selected sweep too.
inline int SeriesStimulus(const PulseHandle* handle, Need need,
                          const PulseStimulusRecord** stimulus) {
  if (const int status = Check(handle, std::min(need, Need::kSeries))) return status;
  if (handle->series->sweeps.empty()) return kPulseCorrupt;
  *stimulus = StimulusOf(handle, handle->series->sweeps.front());
  if (*stimulus == nullptr) return kPulseCorrupt;
  return Check(handle, need);
}

// At most min(length, limit) - 1 characters and a NUL; nothing without a buffer.
void CopyText(std::string_view text, char* buffer, int length, int limit);

}  // namespace pulse
