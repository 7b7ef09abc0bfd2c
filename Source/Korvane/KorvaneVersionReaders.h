// The four Korvane layouts. Each reader knows where its layout keeps its fields; everything
// else is KorvaneLayoutReader's (and, for the layouts with markers, KorvaneMarkerReader's).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "Korvane/KorvaneMarkerReader.h"

// The oldest layout: big-endian, 32-bit fields, 8-bit texts, no series and no markers.
class KorvaneV1Reader final : public KorvaneLayoutReader {
 public:
  KorvaneV1Reader();
  ~KorvaneV1Reader() override { Close(); }
  int GetMajorVersion() override { return 1; }

 protected:
  KorvaneStatus ParseHeader(ByteView header) override;
  KorvaneStatus ParseDirectory() override;
  KorvaneStatus LocateSweep(int sweep, KorvaneSweep* out) override;
  KorvaneStatus LocateSegment(int segment, KorvaneSegment* out) override;
  KorvaneBlockEntry ParseBlockEntry(ByteView entry) const override;
  std::int64_t FixedBlockSize(int channel) const override;
  KorvaneStatus BlockTableOf(int channel, KorvaneBlockTable* table) override;
  void CloseExtras() override;

 private:
  std::uint64_t channelTable_ = 0;
  // The places in the directory of the selected sweep's segment records found so far, from its
  // first one on.
  std::vector<std::uint64_t> segmentRecords_;
};

// Little-endian with 64-bit fields and UTF-16 texts; no series and no markers.
class KorvaneV2Reader final : public KorvaneLayoutReader {
 public:
  KorvaneV2Reader();
  ~KorvaneV2Reader() override { Close(); }
  int GetMajorVersion() override { return 2; }

 protected:
  KorvaneStatus ParseHeader(ByteView header) override;
  KorvaneStatus ParseDirectory() override;
  KorvaneStatus LocateSweep(int sweep, KorvaneSweep* out) override;
  KorvaneStatus LocateSegment(int segment, KorvaneSegment* out) override;
  KorvaneBlockEntry ParseBlockEntry(ByteView entry) const override;
  std::int64_t FixedBlockSize(int channel) const override;

 private:
  std::uint64_t channelList_ = 0;
};

// Adds marker definitions, markers and a calibration per sweep; no series.
class KorvaneV4Reader final : public KorvaneMarkerReader {
 public:
  KorvaneV4Reader();
  ~KorvaneV4Reader() override { Close(); }
  int GetMajorVersion() override { return 4; }

 protected:
  KorvaneStatus ParseHeader(ByteView header) override;
  KorvaneStatus ParseDirectory() override;
  KorvaneStatus LocateSweep(int sweep, KorvaneSweep* out) override;
  KorvaneStatus LocateSegment(int segment, KorvaneSegment* out) override;
  KorvaneBlockEntry ParseBlockEntry(ByteView entry) const override;
  bool ParseMarker(ByteView record, KorvaneMarker* marker) const override;
  std::uint64_t MarkerRecordHead() const override;

 private:
  std::int64_t extraSweepRecords_ = 0;
};

// The newest layout: series, each with its own sweeps, and markers with text and data.
class KorvaneV5Reader final : public KorvaneMarkerReader {
 public:
  explicit KorvaneV5Reader(std::int32_t minorVersion);
  ~KorvaneV5Reader() override { Close(); }
  int GetMajorVersion() override { return 5; }
  int GetMinorVersion() override { return minorVersion_; }

  KorvaneStatus GetSeriesName(wchar_t* buffer, int length) override;
  KorvaneStatus GetSeriesCount(std::int32_t* count) override;
  KorvaneStatus GetSeriesText(wchar_t* buffer, int length) override;
  KorvaneStatus GetSeriesTime(std::uint64_t* fileTime) override;
  KorvaneStatus SelectSeries(int series) override;
  KorvaneStatus GetSweepText(wchar_t* buffer, int length) override;
  KorvaneStatus GetSweepSecondText(wchar_t* buffer, int length) override;

 protected:
  KorvaneStatus ParseHeader(ByteView header) override;
  KorvaneStatus ParseDirectory() override;
  KorvaneStatus LocateSweep(int sweep, KorvaneSweep* out) override;
  KorvaneStatus LocateSegment(int segment, KorvaneSegment* out) override;
  KorvaneBlockEntry ParseBlockEntry(ByteView entry) const override;
  bool ParseMarker(ByteView record, KorvaneMarker* marker) const override;
  std::uint64_t MarkerRecordHead() const override;
  KorvaneStatus RequireSeries() const override;
  KorvaneStatus SelectSeriesOf(int series) override { return SelectSeries(series); }
  std::int64_t SweepsOfSeries() const override { return series_->sweepCount; }
  void CloseExtras() override;

 private:
  struct Series {
    std::wstring name;
    std::wstring text;
    std::uint64_t time = 0;
    std::int64_t sweepCount = 0;
    std::uint64_t sweepTable = 0;
  };
  std::int32_t minorVersion_;
  std::optional<Series> series_;
};
