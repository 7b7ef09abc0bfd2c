/*
 * Fits one SON channel's request to the shared Section dialog. The request's fields fill a
 * SectionRequest and a local variant adds the duration, the number row's label and, for an event
 * channel, the lookups by time. Start, end and enabled go back into the request only when the
 * result is 1.
 */
#include "Son/SONSectionDialog.h"

#include "Dialogs/SectionDialog.h"

INT_PTR SONSectionDialog(SONSectionRequest* request) {
  SONReader& reader = *request->reader;
  const int channel = request->channel;
  SectionVariant variant;
  variant.duration = request->duration;
  variant.numberLabel = request->waveform != 0 ? "Sample:" : "Event:";
  if (request->waveform == 0) {
    // The search's own result is dropped: event starts at -1, so a search that stores nothing
    // yields -1.
    variant.firstEventAtOrAfter = [&reader, channel](double seconds) -> std::int64_t {
      int event = -1;
      reader.FindFirstEventAtOrAfter(channel, seconds, &event);
      return event;
    };
    variant.lastEventAtOrBefore = [&reader, channel](double seconds) -> std::int64_t {
      int event = -1;
      reader.FindLastEventAtOrBefore(channel, seconds, &event);
      return event;
    };
  }
  SectionRequest section;
  section.module = request->module;
  section.parent = request->parent;
  section.enabled = request->enabled;
  section.start = request->start;
  section.end = request->end;
  section.sampleCount = request->count;
  section.sampleInterval = request->sampleInterval;
  section.formatText = request->formatText;
  section.programText = request->programText;
  // The number row is always filled: with sample numbers, or with event numbers by time.
  section.sampleCountKnown = 1;
  section.variant = &variant;
  // Raised just for the dialog call and lowered whatever the result.
  request->initialising = 1;
  const INT_PTR result = SectionDialog(&section);
  request->initialising = 0;
  if (result == 1) {
    request->start = section.start;
    request->end = section.end;
    request->enabled = section.enabled;
  }
  return result;
}
