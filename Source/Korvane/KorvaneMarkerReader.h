// What the layouts with markers share: file-wide marker definitions, a value of each definition
// per sweep, and per sweep a set of markers kept in marker blocks of the file. The markers of a
// sweep are loaded when another sweep is selected, checked record by record and ordered by
// time, markers of equal time in their stored order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Korvane/KorvaneLayoutReader.h"

struct KorvaneMarkerDefinition {
  std::wstring name;
  std::wstring second;
  std::wstring unit;
  std::wstring fourth;
  std::int32_t exponent = 0;  // the unit's power of 1,000
  std::int64_t kind = 0;      // what the layout keeps in the markers of this definition
};

// One marker, as its record gives it. Places are offsets into the sweep's marker records.
struct KorvaneMarker {
  std::int32_t type = 0;  // its definition
  std::int64_t time = 0;  // in samples
  double value = 0;
  std::int64_t textLength = 0;  // characters with the terminator; 0 without text
  std::uint64_t textAt = 0;
  std::int64_t dataLength = 0;  // bytes kept in the record
  std::uint64_t dataAt = 0;
  std::int64_t fileDataLength = 0;  // bytes kept in a data block of the file
  std::uint64_t dataBlock = 0;      // that block's entry in the sweep's data-block table
  bool hasDataBlock = false;
};

// A marker block descriptor of a sweep record: size, marker count, record bytes, position.
inline constexpr std::uint64_t kMarkerBlockDescriptor = 32;

class KorvaneMarkerReader : public KorvaneLayoutReader {
 public:
  KorvaneStatus GetMarkerDefinition(int index, wchar_t* name, int nameLength, wchar_t* second,
                                    int secondLength, wchar_t* unit, int unitLength,
                                    std::int32_t* exponent, wchar_t* fourth,
                                    int fourthLength) override;
  KorvaneStatus GetMarkerDefinitionCount(std::int32_t* count) override;
  KorvaneStatus GetMarkerDefinitionValue(int index, double* value) override;
  KorvaneStatus GetMarkerInfo(int index, std::int32_t* type, std::int64_t* time, double* value,
                              std::int32_t* textLength, std::int32_t* dataLength,
                              std::int64_t* fileDataLength) override;
  KorvaneStatus GetMarkerTypes(int first, int count, std::int32_t* types) override;
  KorvaneStatus GetMarkerCount(std::int32_t* count) override;
  KorvaneStatus GetMarkerData(int index, void* buffer, int size) override;
  KorvaneStatus ReadMarkerData(int index, void* buffer, int size) override;
  KorvaneStatus GetMarkerText(int index, wchar_t* buffer, int length) override;
  KorvaneStatus GetMarkerTimes(int first, int count, double* seconds) override;
  KorvaneStatus GetMarkerValues(int first, int count, double* values) override;
  KorvaneStatus GetSweepName(wchar_t* buffer, int length) override;

 protected:
  using KorvaneLayoutReader::KorvaneLayoutReader;

  // Reads one marker record of the layout; false when its fields do not fit the record or
  // name no definition.
  virtual bool ParseMarker(ByteView record, KorvaneMarker* marker) const = 0;
  // The fixed part of a marker record, in bytes.
  virtual std::uint64_t MarkerRecordHead() const = 0;

  KorvaneStatus SweepSelected(bool changed) override;
  KorvaneStatus OpenExtras() override;
  void CloseExtras() override;

  std::vector<KorvaneMarkerDefinition> definitions_;

 private:
  KorvaneStatus LoadMarkers();
  KorvaneStatus CheckMarker(int index) const;
  KorvaneStatus CheckMarkerRange(int first, int count) const;

  std::vector<std::uint8_t> records_;
  std::vector<KorvaneMarker> markers_;
};
