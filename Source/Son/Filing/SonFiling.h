// The SON filing library: files open by a small integer handle (the index of the file's slot
// in a process-wide table), their headers and channel headers, and the reading of channel
// data. Every operation is a plain function; 0 or a positive result is success and a negative
// one is an SONError. Times are clock ticks; a time range [t1, t2] includes both ends.
#pragma once

#include <cstdint>

#include "Common/SystemTypes.h"
#include "Son/Filing/SonFormat.h"

using SONHandle = std::int16_t;
using SONChannel = std::uint16_t;

// The library's error codes.
inline constexpr int kSonNoFile = -1;
inline constexpr int kSonNoHandles = -4;
inline constexpr int kSonNoAccess = -5;
inline constexpr int kSonBadHandle = -6;
inline constexpr int kSonOutOfMemory = -8;
inline constexpr int kSonNoChannel = -9;
inline constexpr int kSonChannelUsed = -10;
inline constexpr int kSonChannelUnused = -11;
inline constexpr int kSonPastEndOfFile = -12;
inline constexpr int kSonWrongFile = -13;
inline constexpr int kSonNoExtra = -14;
inline constexpr int kSonOutOfHandles = -16;
inline constexpr int kSonBadRead = -17;
inline constexpr int kSonBadWrite = -18;
inline constexpr int kSonCorruptFile = -19;
inline constexpr int kSonPastStartOfFile = -20;
inline constexpr int kSonReadOnly = -21;
inline constexpr int kSonBadParameter = -22;

enum SONOpenMode : int {
  kSonOpenReadWriteOrReadOnly = -1,
  kSonOpenReadWrite = 0,
  kSonOpenReadOnly = 1,
};

// The largest time a channel can hold, for reads "to the end".
inline constexpr std::int32_t kSonMaxTime = 0x7FFFFFFF;
inline constexpr int kSonWriteBufferCount = 64;
inline constexpr int kSonLookupCapacity = 512;

// The head of a marker item: its time and four code bytes.
struct SONMarker {
  std::int32_t time = 0;
  std::uint8_t codes[4] = {};
};

// Selects markers by their code bytes: four layers of one bit per code value. In layered mode
// code byte i must pass layer i; in any-code mode (bit 25 of the mode word) a marker passes when
// code byte 0, or any nonzero one of bytes 1 to 3, passes layer 0.
struct SONMarkerFilter {
  std::int32_t mode = 0;
  std::uint8_t layers[4][32] = {};
};
inline constexpr std::int32_t kSonFilterAnyCode = 0x02000000;

enum SONFilterAction : int {
  kSonFilterRead = -1,
  kSonFilterClear = 0,
  kSonFilterSetBit = 1,
  kSonFilterInvert = 2,
};

// The item before a time, as SONFindPreviousItem reports it: the sample of a waveform channel
// (a 16-bit sample in adc, a RealWave value in real) or the level after an EventBoth event.
struct SONItemValue {
  std::int16_t adc = 0;
  float real = 0.0f;
  std::uint8_t level = 0;
};

// Files.
SONHandle SONOpenFile(const char* path, int mode);
SONHandle SONOpenHandle(FileHandle file, bool readOnly);
std::int16_t SONClose(SONHandle handle);
std::int16_t SONCheckHandle(SONHandle handle);
std::int16_t SONHandleStatus(SONHandle handle);
bool SONCanWrite(SONHandle handle);
FileHandle SONGetSystemHandle(SONHandle handle);
void SONResetAllSlots();
void SONFreeSlotTable();
// The slots that hold an open file.
int SONOpenFileCount();
std::int16_t SONReadAt(SONHandle handle, void* buffer, std::uint16_t count, std::int32_t offset);
std::int16_t SONWriteAt(SONHandle handle, const void* buffer, std::uint16_t count,
                        std::int32_t offset);
std::int16_t SONTruncateFile(SONHandle handle, std::int32_t offset);

// File header.
std::int16_t SONChannelCount(SONHandle handle);
std::uint16_t SONGetTickUnits(SONHandle handle);
std::uint16_t SONGetAdcTickUnits(SONHandle handle);
std::int16_t SONSetTimeUnits(SONHandle handle, std::uint16_t tickUnits, std::uint16_t adcTickUnits);
// Returns the old time base; stores the new one only when it is above 0.
double SONAccessTimeBase(SONHandle handle, double timeBase);
std::int32_t SONGetFileLastTime(SONHandle handle);
std::int32_t SONGetLastTime(SONHandle handle);
std::int32_t SONRecomputeLastTimes(SONHandle handle);
void SONRaiseFileLastTime(SONHandle handle, std::int32_t time);
std::int32_t SONGetFirstBlockOffset(SONHandle handle);
std::int16_t SONFileVersion(SONHandle handle);
// Copies at most limit characters and a terminator (the buffer holds limit + 1).
void SONGetFileComment(SONHandle handle, int index, char* buffer, int limit);
void SONSetFileComment(SONHandle handle, int index, const char* text);
std::int16_t SONAccessCreationDate(SONHandle handle, SONTimeDate* out, const SONTimeDate* in);
std::int16_t SONAccessCreatorTag(SONHandle handle, std::uint8_t* out, const std::uint8_t* in);
std::int16_t SONAlignControl(SONHandle handle, int mode);
std::uint16_t SONExtraDataSize(SONHandle handle);
std::int16_t SONAccessExtraData(SONHandle handle, void* buffer, std::uint16_t count,
                                std::uint16_t offset, bool write);
std::int32_t SONFileBytes(SONHandle handle);

// Channel headers.
std::int16_t SONLookupChannel(SONHandle handle, SONChannel channel, SONChannelHeader** header);
SONChannelHeader* SONChannelHeaderOf(SONHandle handle, SONChannel channel);
int SONGetChannelKind(SONHandle handle, SONChannel channel);
int SONItemSize(SONHandle handle, SONChannel channel);
std::int32_t SONGetDivide(SONHandle handle, SONChannel channel);
std::int32_t SONGetChannelLastTime(SONHandle handle, SONChannel channel);
std::int32_t SONReadLastBlockTime(SONHandle handle, SONChannel channel);
int SONGetTraceCount(SONHandle handle, SONChannel channel);
int SONGetPhysicalChannel(SONHandle handle, SONChannel channel);
void SONGetChannelComment(SONHandle handle, SONChannel channel, char* buffer, int limit);
void SONSetChannelComment(SONHandle handle, SONChannel channel, const char* text);
// The buffer holds 10 bytes: at most 9 characters and a terminator.
void SONGetChannelTitle(SONHandle handle, SONChannel channel, char* buffer);
void SONSetChannelTitle(SONHandle handle, SONChannel channel, const char* text);
// Any output may be null; units take 6 bytes.
void SONGetAdcInfo(SONHandle handle, SONChannel channel, float* scale, float* offset, char* units,
                   std::uint16_t* points, std::int16_t* preTrigger);
void SONGetMarkerInfo(SONHandle handle, SONChannel channel, char* units, std::uint16_t* points,
                      std::int16_t* preTrigger);
void SONGetValueRange(SONHandle handle, SONChannel channel, float* low, float* high);
float SONIdealRate(SONHandle handle, SONChannel channel, float rate);
void SONGetChannelLimits(SONHandle handle, SONChannel channel, float* rate, float* low,
                         float* high);
std::int16_t SONSetRealMarkRange(SONHandle handle, SONChannel channel, float low, float high);
void SONSetChannelUnits(SONHandle handle, SONChannel channel, const char* text);
void SONSetChannelScale(SONHandle handle, SONChannel channel, float scale);
void SONSetChannelOffset(SONHandle handle, SONChannel channel, float offset);
int SONGetBlockSize(SONHandle handle, SONChannel channel);
int SONGetItemsPerBlock(SONHandle handle, SONChannel channel);
int SONGetBlockCount(SONHandle handle, SONChannel channel);
int SONGetDeletedBlockCount(SONHandle handle, SONChannel channel);
int SONFindFreeChannel(SONHandle handle);

// Blocks. A block reference of 1 to 64 names a write buffer; larger ones are file offsets.
std::int32_t SONFindBlock(SONHandle handle, SONChannel channel, std::int32_t t1, std::int32_t t2);
std::int16_t SONLoadBlock(SONHandle handle, SONChannel channel, std::int32_t reference);
std::int16_t SONReadScratchBlock(SONHandle handle, std::int32_t offset);
std::int32_t SONNextBlockOf(SONHandle handle, std::int32_t offset);
std::int32_t SONPreviousBlockOf(SONHandle handle, std::int32_t offset);
std::int32_t SONAddLookupEntry(SONHandle handle, SONChannel channel, std::int32_t offset,
                               const SONBlockHeader& block);

// Reading. Each returns the number of entries stored or an error.
std::int32_t SONReadEventTimes(SONHandle handle, SONChannel channel, std::int32_t* times,
                               std::int32_t maximum, std::int32_t t1, std::int32_t t2,
                               std::uint8_t* level, const SONMarkerFilter* filter);
std::int32_t SONReadMarkers(SONHandle handle, SONChannel channel, SONMarker* markers,
                            std::int32_t maximum, std::int32_t t1, std::int32_t t2,
                            const SONMarkerFilter* filter);
// Whole items as they lie in the file, SONItemSize bytes each.
std::int32_t SONReadMarkerItems(SONHandle handle, SONChannel channel, void* items,
                                std::int32_t maximum, std::int32_t t1, std::int32_t t2,
                                const SONMarkerFilter* filter);
std::int32_t SONReadAdcSamples(SONHandle handle, SONChannel channel, std::int16_t* samples,
                               std::int32_t maximum, std::int32_t t1, std::int32_t t2,
                               std::int32_t* firstTime, const SONMarkerFilter* filter);
std::int32_t SONReadRealSamples(SONHandle handle, SONChannel channel, float* values,
                                std::int32_t maximum, std::int32_t t1, std::int32_t t2,
                                std::int32_t* firstTime, const SONMarkerFilter* filter);
std::int32_t SONFindPreviousItem(SONHandle handle, SONChannel channel, std::int32_t time,
                                 std::int32_t earliest, SONItemValue* value, std::uint8_t* codes,
                                 int* isMarker, const SONMarkerFilter* filter);
// Reads or writes the head and attached data of item index of a buffer of items.
std::int32_t SONAccessMarkerItem(SONHandle handle, SONChannel channel, void* items,
                                 std::int32_t index, SONMarker* head, void* data, bool write);

// The next run of contiguous samples of a waveform channel (kinds 1 and 9) at or after *time,
// found from the block heads alone: *time receives the time of its first sample and *end that
// of its last. 1 when one is found, 0 when none is (both then -1), or an error. For other kinds
// *end receives the channel's last time and the result is 0.
std::int32_t SONFindSegment(SONHandle handle, SONChannel channel, std::int32_t* time,
                            std::int32_t* end);

// The marker filter.
int SONFilterMatch(const SONMarker& marker, const SONMarkerFilter* filter);
int SONFilterSet(SONMarkerFilter* filter, int layer, int code, int action);
bool SONFilterEqual(const SONMarkerFilter& left, const SONMarkerFilter& right);
int SONFilterActive(const SONMarkerFilter* filter);
std::int32_t SONFilterMode(SONMarkerFilter* filter, std::int32_t mode);

// Writing. A created file starts with 32 or more channels, all off; each channel is created
// once with its kind and takes data in time order. Data waits in the channel's write buffers
// until a buffer is full, the file is flushed or it is closed; a channel without buffers (every
// channel of a file that was opened rather than created) writes its blocks at each call.
SONHandle SONNewFileWithChannels(const char* path, int channelCount, std::uint16_t extraBytes);
// 32 channels; with linksNow 0 the links to each next block are written only at the close.
SONHandle SONNewFile(const char* path, std::uint16_t linksNow, std::uint16_t extraBytes);
std::int16_t SONCreateAdcChannel(SONHandle handle, SONChannel channel, std::int16_t physical,
                                 std::int32_t divide, int blockBytes, const char* comment,
                                 const char* title, float scale, float offset, const char* units);
std::int16_t SONCreateAdcChannelAdcUnits(SONHandle handle, SONChannel channel,
                                         std::int16_t physical, std::int16_t adcDivide,
                                         int blockBytes, const char* comment, const char* title,
                                         float rate, float scale, float offset, const char* units);
std::int16_t SONCreateRealWaveChannel(SONHandle handle, SONChannel channel, std::int16_t physical,
                                      std::int32_t divide, int blockBytes, const char* comment,
                                      const char* title, float scale, float offset,
                                      const char* units);
std::int16_t SONCreateAdcMarkChannel(SONHandle handle, SONChannel channel, std::int16_t physical,
                                     std::int32_t divide, int blockBytes, const char* comment,
                                     const char* title, float rate, float scale, float offset,
                                     const char* units, std::uint16_t points,
                                     std::int16_t preTrigger, int traces);
std::int16_t SONCreateAdcMarkChannelAdcUnits(SONHandle handle, SONChannel channel,
                                             std::int16_t physical, std::int16_t adcDivide,
                                             int blockBytes, const char* comment, const char* title,
                                             float rate, float scale, float offset,
                                             const char* units, std::uint16_t points,
                                             std::int16_t preTrigger);
std::int16_t SONCreateRealMarkChannel(SONHandle handle, SONChannel channel, std::int16_t physical,
                                      int blockBytes, const char* comment, const char* title,
                                      float rate, float low, float high, const char* units,
                                      std::uint16_t values);
std::int16_t SONCreateTextMarkChannel(SONHandle handle, SONChannel channel, std::int16_t physical,
                                      int blockBytes, const char* comment, const char* title,
                                      float rate, const char* units, std::uint16_t textBytes);
std::int16_t SONCreateEventChannel(SONHandle handle, SONChannel channel, std::int16_t physical,
                                   int blockBytes, const char* comment, const char* title,
                                   float rate, int kind);
void SONSetInitialLevel(SONHandle handle, SONChannel channel, int level);
void SONSetBlockSize(SONHandle handle, SONChannel channel, int bytes);
// How many bytes of write buffers a channel (or, for channel 0 or below, all channels shared by
// their data rates) should have; takes effect at the channel's next write.
std::int16_t SONSetBuffering(SONHandle handle, int channel, std::int32_t bytes);

std::int16_t SONWriteEventTimes(SONHandle handle, SONChannel channel, const std::int32_t* times,
                                std::int32_t count);
std::int16_t SONWriteMarkers(SONHandle handle, SONChannel channel, const SONMarker* markers,
                             std::int32_t count);
// Whole items, SONItemSize bytes each, a time in the first four bytes of each.
std::int16_t SONWriteMarkerItems(SONHandle handle, SONChannel channel, const void* items,
                                 std::int32_t count);
// Samples from the start time: those that fall on samples already written replace them, the
// rest are appended. The time after the last sample, or an error.
std::int32_t SONWriteAdcSamples(SONHandle handle, SONChannel channel, const std::int16_t* samples,
                                std::int32_t count, std::int32_t start);
std::int32_t SONWriteRealSamples(SONHandle handle, SONChannel channel, const float* values,
                                 std::int32_t count, std::int32_t start);

// Which buffered data reaches the disk. Channel -1 means every channel.
std::int16_t SONSetSaving(SONHandle handle, int channel, std::int32_t time, int save);
std::int16_t SONSaveRange(SONHandle handle, int channel, std::int32_t t1, std::int32_t t2);
std::int16_t SONDiscardRange(SONHandle handle, int channel, std::int32_t t1, std::int32_t t2);
std::int16_t SONSaveChannelRange(SONHandle handle, SONChannel channel, std::int32_t t1,
                                 std::int32_t t2, int save);
std::int16_t SONAdvanceSaveTime(SONHandle handle, SONChannel channel, std::int32_t time);
int SONGetSaving(SONHandle handle, SONChannel channel);
std::int32_t SONDataBytes(SONHandle handle);

// Replaces the first bytes of the marker at exactly that time (its time in the first four of
// them); 1 done, 0 when there is no such marker or the new time would break the order.
std::int16_t SONEditMarker(SONHandle handle, SONChannel channel, std::int32_t time,
                           const void* item, int bytes);
std::int16_t SONDeleteChannel(SONHandle handle, SONChannel channel);
std::int16_t SONClearAllData(SONHandle handle);
std::int16_t SONFlushFile(SONHandle handle, bool releaseBuffers);
std::int16_t SONWriteHeaders(SONHandle handle);
std::int16_t SONSetNextBlock(SONHandle handle, std::int32_t offset, std::int32_t next);
