// Lays out a made-up SON file byte by byte: the file header, the channel table and the data
// blocks of each channel, chained in the order they are added. Older versions get the layout
// they were written in (the waveform divider at channel offset 138 in ADC conversions, and for
// versions 1 and 2 shared by all waveform channels), so the reader's upgrades can be checked.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "Builders/ByteWriter.h"

struct SonBuilderMarker {
  std::int32_t time = 0;
  std::array<std::uint8_t, 4> codes{};
  // The attached data after the 8-byte head (samples, values or text), padded with zeros.
  std::vector<std::uint8_t> data;
};

struct SonBuilderChannel {
  int kind = 0;
  std::string title;
  std::string units;
  std::string comment;
  std::int32_t divide = 1;  // clock ticks per sample
  float scale = 1.0f;
  float offset = 0.0f;
  std::uint16_t extraBytes = 0;
  std::uint16_t traceCount = 0;
  std::int16_t preTrigger = 0;
  std::uint16_t blockSize = 512;
  std::uint8_t initialLevel = 0;
  float idealRate = 100.0f;
};

class SonFileBuilder {
 public:
  explicit SonFileBuilder(int version = 6, int channelCount = 32);

  SonFileBuilder& TickUnits(std::uint16_t units) {
    tickUnits_ = units;
    return *this;
  }
  SonFileBuilder& AdcTickUnits(std::uint16_t units) {
    adcTickUnits_ = units;
    return *this;
  }
  SonFileBuilder& TimeBase(double seconds) {
    timeBase_ = seconds;
    return *this;
  }
  SonFileBuilder& AlignFlags(std::uint8_t flags) {
    alignFlags_ = flags;
    return *this;
  }
  SonFileBuilder& Comment(int index, std::string text);
  SonFileBuilder& Date(std::array<std::uint8_t, 8> bytes) {
    date_ = bytes;
    return *this;
  }

  // Declares a channel; its blocks follow with the Add calls.
  SonBuilderChannel& Channel(int number, int kind);
  // Samples from a start time, split into as many full blocks as they need.
  void AddSamples(int number, std::int32_t start, const std::vector<std::int16_t>& samples);
  void AddRealSamples(int number, std::int32_t start, const std::vector<float>& values);
  void AddEvents(int number, const std::vector<std::int32_t>& times);
  void AddMarkers(int number, const std::vector<SonBuilderMarker>& markers);

  // Throws std::length_error for a channel of more blocks than its header can count.
  std::vector<std::uint8_t> Build() const;
  // The file offset of a channel's block (0-based, in chain order) in the built file.
  std::int32_t BlockOffset(int number, int block) const;
  static constexpr std::int32_t kChannelTable = 512;
  std::int32_t ChannelHeader(int number) const { return kChannelTable + 140 * number; }

 private:
  struct Block {
    int channel;
    std::int32_t start;
    std::int32_t end;
    std::uint16_t items;
    std::uint8_t levelFlags;
    std::vector<std::uint8_t> bytes;  // the items
  };
  int ItemSize(const SonBuilderChannel& channel) const;
  int ItemsPerBlock(const SonBuilderChannel& channel) const;
  std::int32_t FirstBlockOffset() const;

  int version_;
  int channelCount_;
  std::uint16_t tickUnits_ = 1;
  std::uint16_t adcTickUnits_ = 1;
  double timeBase_ = 1e-6;
  std::uint8_t alignFlags_ = 0;
  std::array<std::string, 5> comments_{};
  std::array<std::uint8_t, 8> date_{};
  std::vector<SonBuilderChannel> channels_;
  std::vector<std::uint8_t> levels_;  // running EventBoth level per channel
  std::vector<Block> blocks_;
};
