// The Korvane access functions: the import road and the import dialog hold a KorvaneHandle and
// never see which of the four layouts a file has. Every function returns a status
// (Korvane/KorvaneStatus.h); outputs are written only on success.
#pragma once

#include <cstdint>

#include "Common/SystemTypes.h"
#include "Korvane/KorvaneStatus.h"

class KorvaneReader;

struct KorvaneHandle {
  SystemError lastError = 0;        // of a failed KorvaneOpen (status 1)
  KorvaneReader* reader = nullptr;  // owned; attached only while a file is open
};

// Allocates an empty handle; 3 (and a null handle) when it cannot.
KorvaneStatus KorvaneCreate(KorvaneHandle** handle);
// Closes the file and frees the handle.
void KorvaneDestroy(KorvaneHandle* handle);
// Opens the file and attaches the reader of its layout.
KorvaneStatus KorvaneOpen(KorvaneHandle* handle, const wchar_t* path);
void KorvaneClose(KorvaneHandle* handle);
// The text of a status: 1 when written from the table (or the system's text was found), 0 for an
// unknown status or when the system had no text.
int KorvaneGetStatusText(KorvaneHandle* handle, KorvaneStatus code, wchar_t* buffer, int length);
// "Korvane %d.%d" with the file's major and minor version.
KorvaneStatus KorvaneGetVersionText(KorvaneHandle* handle, wchar_t* buffer, int length);
int KorvaneGetInterfaceVersion();

KorvaneStatus KorvaneGetBlockCount(KorvaneHandle* handle, int channel, std::int32_t* count);
KorvaneStatus KorvaneGetBlockSize(KorvaneHandle* handle, std::int64_t* samples);
KorvaneStatus KorvaneGetBlockLength(KorvaneHandle* handle, int channel, int block,
                                    std::int64_t* samples);

KorvaneStatus KorvaneGetChannelCount(KorvaneHandle* handle, std::int32_t* count);
KorvaneStatus KorvaneGetChannelName(KorvaneHandle* handle, int channel, wchar_t* name,
                                    int nameLength, wchar_t* second, int secondLength);
KorvaneStatus KorvaneGetChannelLevelCount(KorvaneHandle* handle, int channel, std::int64_t* levels);
// The channel's physical range; the smaller value always comes first.
KorvaneStatus KorvaneGetChannelRange(KorvaneHandle* handle, int channel, double* minimum,
                                     double* maximum);
KorvaneStatus KorvaneGetChannelGain(KorvaneHandle* handle, int channel, double* gain,
                                    wchar_t* units, int unitsLength, std::int32_t* flag);

KorvaneStatus KorvaneGetMarkerDefinition(KorvaneHandle* handle, int index, wchar_t* name,
                                         int nameLength, wchar_t* second, int secondLength,
                                         wchar_t* unit, int unitLength, std::int32_t* exponent,
                                         wchar_t* fourth, int fourthLength);
KorvaneStatus KorvaneGetMarkerDefinitionCount(KorvaneHandle* handle, std::int32_t* count);
KorvaneStatus KorvaneGetMarkerDefinitionValue(KorvaneHandle* handle, int index, double* value);

KorvaneStatus KorvaneGetFileId(KorvaneHandle* handle, std::uint64_t* id);
KorvaneStatus KorvaneGetSampleRate(KorvaneHandle* handle, double* samplesPerSecond);
KorvaneStatus KorvaneGetFileText(KorvaneHandle* handle, wchar_t* buffer, int length);
KorvaneStatus KorvaneGetFileSecondText(KorvaneHandle* handle, wchar_t* buffer, int length);
KorvaneStatus KorvaneGetCreationTime(KorvaneHandle* handle, std::uint64_t* fileTime);
// 16 bytes that identify the file: its identifier and its creation time.
KorvaneStatus KorvaneGetFileSignature(KorvaneHandle* handle, std::uint8_t* signature);

KorvaneStatus KorvaneGetMarkerInfo(KorvaneHandle* handle, int index, std::int32_t* type,
                                   std::int64_t* time, double* value, std::int32_t* textLength,
                                   std::int32_t* dataLength, std::int64_t* fileDataLength);
KorvaneStatus KorvaneGetMarkerTypes(KorvaneHandle* handle, int first, int count,
                                    std::int32_t* types);
KorvaneStatus KorvaneGetMarkerCount(KorvaneHandle* handle, std::int32_t* count);
KorvaneStatus KorvaneGetMarkerData(KorvaneHandle* handle, int index, void* buffer, int size);
KorvaneStatus KorvaneReadMarkerData(KorvaneHandle* handle, int index, void* buffer, int size);
KorvaneStatus KorvaneGetMarkerText(KorvaneHandle* handle, int index, wchar_t* buffer, int length);
KorvaneStatus KorvaneGetMarkerTimes(KorvaneHandle* handle, int first, int count, double* seconds);
KorvaneStatus KorvaneGetMarkerValues(KorvaneHandle* handle, int first, int count, double* values);

KorvaneStatus KorvaneGetSegmentCount(KorvaneHandle* handle, std::int32_t* count);
KorvaneStatus KorvaneGetSegmentLength(KorvaneHandle* handle, std::int64_t* samples);
KorvaneStatus KorvaneGetSegmentStart(KorvaneHandle* handle, std::int64_t* sample);
KorvaneStatus KorvaneReadData(KorvaneHandle* handle, int channel, std::int32_t first,
                              std::int32_t count, double* values);
KorvaneStatus KorvaneSelectSegment(KorvaneHandle* handle, int segment);

KorvaneStatus KorvaneGetSeriesName(KorvaneHandle* handle, wchar_t* buffer, int length);
KorvaneStatus KorvaneGetSeriesCount(KorvaneHandle* handle, std::int32_t* count);
KorvaneStatus KorvaneGetSeriesText(KorvaneHandle* handle, wchar_t* buffer, int length);
// Seconds from the file's creation to the start of the selected series.
KorvaneStatus KorvaneGetSeriesTime(KorvaneHandle* handle, double* seconds);
KorvaneStatus KorvaneSelectSeries(KorvaneHandle* handle, int series);

KorvaneStatus KorvaneGetSweepName(KorvaneHandle* handle, wchar_t* buffer, int length);
KorvaneStatus KorvaneGetSweepCount(KorvaneHandle* handle, std::int32_t* count);
KorvaneStatus KorvaneGetSweepLength(KorvaneHandle* handle, std::int64_t* samples);
// Seconds from the start of the series (or, when the series has no time, from the file's
// creation) to the start of the selected sweep.
KorvaneStatus KorvaneGetSweepTime(KorvaneHandle* handle, double* seconds);
KorvaneStatus KorvaneGetSweepSecondText(KorvaneHandle* handle, wchar_t* buffer, int length);
KorvaneStatus KorvaneGetSweepText(KorvaneHandle* handle, wchar_t* buffer, int length);
KorvaneStatus KorvaneSelectSweep(KorvaneHandle* handle, int sweep);
// A sweep of the selected series as the sweep list shows it, without selecting it (selecting
// loads its markers): what KorvaneGetSweepTime, KorvaneGetSweepLength, KorvaneGetSweepName and
// KorvaneGetSweepText give once it is selected.
KorvaneStatus KorvaneDescribeSweep(KorvaneHandle* handle, int sweep, double* seconds,
                                   std::int64_t* samples, wchar_t* name, int nameLength,
                                   wchar_t* text, int textLength);
KorvaneStatus KorvaneSelectSweepSegment(KorvaneHandle* handle, int series, int sweep, int segment);
KorvaneStatus KorvaneSelectSeriesSweep(KorvaneHandle* handle, int series, int sweep);
