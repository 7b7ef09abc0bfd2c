/*
 * Turns an AbfRecording into the bytes of an ABF file, with one builder for the 1.x layout and one
 * for version 2. Both first fill fixed headers or records, then append each variable part at a
 * 512-byte boundary and write its block number back into the header. The helpers that encode
 * samples, synch entries, tags, deltas and text lists serve both layouts. Version 2 also collects
 * its names in a string table while the records are built, so that table can be placed only after
 * them. Field offsets are plain byte positions, and a wrong index silently lands in a neighbouring
 * field.
 */
#include "Builders/AbfBuilder.h"

#include <cmath>
#include <cstring>

#include "Builders/ByteWriter.h"

namespace {

// The unit of the file's section pointers: a section's byte position is its block number times
// this.
constexpr std::size_t kBlock = 512;

// Appends a section at the next block boundary and returns its block number.
std::int32_t Place(ByteWriter& file, const std::vector<std::uint8_t>& bytes) {
  // Rounds up to a whole block: a file of 2048 bytes gives block 4, one of 2049 bytes gives block
  // 5.
  const std::size_t block = (file.Size() + kBlock - 1) / kBlock;
  // Pads the previous section up to the boundary. An empty section still gets a block number.
  file.Resize(block * kBlock);
  file.PutBytes(block * kBlock, bytes.data(), bytes.size());
  return std::int32_t(block);
}

// The data format decides which of the two sample lists is written; the other is ignored even when
// it is filled.
std::vector<std::uint8_t> SampleBytes(const AbfRecording& recording) {
  ByteWriter data;
  if (recording.dataFormat != 0) {
    for (std::size_t i = 0; i < recording.floatSamples.size(); ++i) {
      data.PutFloat32(4 * i, recording.floatSamples[i]);
    }
  } else {
    for (std::size_t i = 0; i < recording.samples.size(); ++i)
      data.PutInt16(2 * i, recording.samples[i]);
  }
  return data.Bytes();
}

// A length of 0 or more in the recording overrides the real count, so a test can make the header
// disagree with the samples written. The data itself is not cut or extended.
std::int32_t SampleCount(const AbfRecording& recording) {
  if (recording.actualAcqLength >= 0) return recording.actualAcqLength;
  return std::int32_t(recording.dataFormat != 0 ? recording.floatSamples.size()
                                                : recording.samples.size());
}

// An explicit value wins. Otherwise the total over all channels is divided by the episodes: 2
// channels, 3 sweeps and 100 samples per sweep give 600 / 3 = 200. A remainder is dropped, and an
// overridden sample count changes the result too.
std::int32_t SamplesPerEpisode(const AbfRecording& recording) {
  // With no episodes this returns the stored value, even 0, which also keeps the division below
  // from dividing by zero.
  if (recording.samplesPerEpisode != 0 || recording.episodes == 0)
    return recording.samplesPerEpisode;
  return SampleCount(recording) / recording.episodes;
}

std::vector<std::uint8_t> SynchBytes(const AbfRecording& recording) {
  ByteWriter synch;
  for (std::size_t i = 0; i < recording.synch.size(); ++i) {
    synch.PutInt32(8 * i, recording.synch[i].first).PutInt32(8 * i + 4, recording.synch[i].second);
  }
  return synch.Bytes();
}

// Each tag takes 64 bytes: the time in 4, the comment in 56, then type and index in 2 each.
std::vector<std::uint8_t> TagBytes(const AbfRecording& recording) {
  ByteWriter tags;
  for (std::size_t i = 0; i < recording.tags.size(); ++i) {
    const AbfTagSetup& tag = recording.tags[i];
    tags.PutInt32(64 * i, tag.time)
        .PutText(64 * i + 4, tag.comment, 56)
        .PutInt16(64 * i + 60, tag.type)
        .PutInt16(64 * i + 62, tag.index);
  }
  return tags.Bytes();
}

std::vector<std::uint8_t> DeltaBytes(const AbfRecording& recording) {
  ByteWriter deltas;
  for (std::size_t i = 0; i < recording.deltas.size(); ++i) {
    const AbfDeltaSetup& delta = recording.deltas[i];
    deltas.PutInt32(12 * i, delta.time).PutInt32(12 * i + 4, delta.identifier);
    // These two identifiers store their value as an integer, so 2.7 becomes 2; the others store a
    // float in the same four bytes.
    if (delta.identifier == 4 || delta.identifier == 6) {
      deltas.PutInt32(12 * i + 8, std::int32_t(delta.value));
    } else {
      deltas.PutFloat32(12 * i + 8, float(delta.value));
    }
  }
  return deltas.Bytes();
}

// A 44-byte header with the count at 8 and the size of the texts at 16, then the texts.
std::vector<std::uint8_t> TextSection(const char* magic, const std::vector<std::string>& texts) {
  ByteWriter section;
  section.PutText(0, magic, 4).PutUInt32(4, 1).PutUInt32(8, std::uint32_t(texts.size()));
  // The first text follows the 44-byte header. With "Acquirer" and "pA" the position moves from 44
  // to 53 and then to 56, so the size stored at 16 is 12.
  std::size_t at = 44;
  for (const std::string& text : texts) {
    // The extra byte is the terminator that separates the texts, so even an empty text takes up
    // one byte.
    section.PutText(at, text, text.size() + 1);
    at += text.size() + 1;
  }
  section.PutUInt32(16, std::uint32_t(at - 44));
  // Gives the section its full header length when there are no texts at all.
  section.Resize(at);
  return section.Bytes();
}

std::vector<std::uint8_t> DacFileBytes(const AbfRecording& recording) {
  ByteWriter dacFile;
  for (std::size_t i = 0; i < recording.dacFileSamples.size(); ++i) {
    dacFile.PutInt16(2 * i, recording.dacFileSamples[i]);
  }
  return dacFile.Bytes();
}

// ---- Version 1.x ----------------------------------------------------------------------------

std::vector<std::uint8_t> BuildVersion1(const AbfRecording& recording) {
  // Rounding matters here: 1.65 - 1.0 falls just below 0.65 in binary, and truncation would give
  // 649 instead of 650 and choose the older telegraph fields.
  const int minor = int(std::lround((recording.version - 1.0) * 1000.0));
  // Version 1.5 itself gives 500 and keeps the short header; 1.65 gets the long one.
  const bool longHeader = minor > 500;
  // Files from 1.65 on use telegraph arrays that lie beyond byte 4500. They fit because every such
  // version also has the long header.
  const bool oldTelegraph = minor < 650;
  const std::size_t headerSize = longHeader ? 6144 : 2048;
  const int n = int(recording.channels.size());

  ByteWriter file;
  // The whole header must exist before any section is placed, so that the first one starts after
  // it: at block 4 for the short header and block 12 for the long one.
  file.Resize(headerSize);
  // The interval at 122 is between successive samples of the interleaved stream, not of one
  // channel: 100 us with two channels is stored as 50. A recording without channels divides by 1.
  file.PutText(0, "ABF ", 4)
      .PutFloat32(4, float(recording.version))
      .PutInt16(8, recording.operationMode)
      .PutInt32(10, SampleCount(recording))
      .PutInt32(16, recording.episodes)
      .PutUInt32(20, recording.startDate)
      .PutUInt32(24, recording.startTime)
      .PutInt16(100, recording.dataFormat)
      .PutInt16(120, std::int16_t(n))
      .PutFloat32(122, recording.sampleIntervalUs / float(n > 0 ? n : 1))
      .PutFloat32(130, recording.synchTimeUnit)
      .PutInt32(138, SamplesPerEpisode(recording))
      .PutInt16(170, recording.triggerAction)
      .PutFloat32(178, recording.episodeStartToStart)
      .PutFloat32(182, recording.runStartToStart)
      .PutInt32(190, recording.averageCount)
      .PutFloat32(244, recording.adcRange)
      .PutFloat32(248, recording.dacRange)
      .PutInt32(252, recording.adcResolution)
      .PutInt32(256, recording.dacResolution)
      .PutInt16(260, recording.experimentType)
      .PutText(294, recording.creator, 16)
      .PutInt16(1410, recording.signalType)
      .PutInt16(1934, recording.pnPosition)
      .PutFloat32(1946, recording.pnSettlingTime)
      .PutFloat32(1950, recording.pnInterpulse);
  bool telegraphPlaced = false;
  for (int i = 0; i < n; ++i) {
    const AbfChannelSetup& c = recording.channels[std::size_t(i)];
    // Only the sampling sequence at 410 is indexed by position; the other channel fields are
    // indexed by physical number. A second channel with physical 3 puts 3 at 412 and its name at
    // 442 + 30 = 472. Physical numbers must stay within 0 to 15, since 378 + 2 * 16 is already the
    // start of the sequence, and two channels with the same number overwrite each other.
    const std::size_t p = std::size_t(c.physical);
    file.PutInt16(410 + 2 * std::size_t(i), std::int16_t(c.physical))
        .PutInt16(378 + 2 * p, c.logical)
        .PutText(442 + 10 * p, c.name, 10)
        .PutText(602 + 8 * p, c.units, 8)
        .PutFloat32(730 + 4 * p, c.programmableGain)
        .PutFloat32(922 + 4 * p, c.instrumentScaleFactor)
        .PutFloat32(986 + 4 * p, c.instrumentOffset)
        .PutFloat32(1050 + 4 * p, c.signalGain)
        .PutFloat32(1114 + 4 * p, c.signalOffset)
        .PutFloat32(1178 + 4 * p, c.lowpass)
        .PutFloat32(1242 + 4 * p, c.highpass)
        .PutUInt8(1988 + p, std::uint8_t(c.lowpassType))
        .PutUInt8(2004 + p, std::uint8_t(c.highpassType));
    if (oldTelegraph) {
      // The older layout has room for one telegraph only, so the first enabled channel takes it
      // and later ones are dropped.
      if (c.telegraphEnable != 0 && !telegraphPlaced) {
        file.PutInt16(262, c.telegraphEnable)
            .PutInt16(264, std::int16_t(c.physical))
            .PutFloat32(268, c.telegraphGain)
            .PutFloat32(272, c.telegraphFilter);
        telegraphPlaced = true;
      }
    } else {
      file.PutInt16(4512 + 2 * p, c.telegraphEnable)
          .PutFloat32(4576 + 4 * p, c.telegraphGain)
          .PutFloat32(4640 + 4 * p, c.telegraphFilter);
    }
  }
  // Each DAC array has four entries: 1306 + 10 * 4 = 1346 is where the units begin, so a fifth DAC
  // would overwrite them.
  for (std::size_t d = 0; d < recording.dacs.size() && d < 4; ++d) {
    const AbfDacSetup& dac = recording.dacs[d];
    file.PutText(1306 + 10 * d, dac.name, 10)
        .PutText(1346 + 8 * d, dac.units, 8)
        .PutFloat32(1378 + 4 * d, dac.scaleFactor)
        .PutFloat32(1394 + 4 * d, dac.holdingLevel);
  }
  if (longHeader) {
    file.PutText(5154, recording.comment, 128).PutInt16(5876, recording.alternateDacOutput);
    // The waveform and conditioning arrays hold two DACs; further ones keep only the name, units,
    // scale and holding level written above.
    for (std::size_t d = 0; d < recording.dacs.size() && d < 2; ++d) {
      const AbfDacSetup& dac = recording.dacs[d];
      file.PutInt16(2296 + 2 * d, dac.waveformEnable)
          .PutInt16(2300 + 2 * d, dac.waveformSource)
          .PutInt16(2304 + 2 * d, dac.interEpisodeLevel)
          .PutInt16(3260 + 2 * d, dac.conditEnable)
          .PutInt32(3264 + 4 * d, dac.conditPulses)
          .PutFloat32(3272 + 4 * d, dac.baselineDuration)
          .PutFloat32(3280 + 4 * d, dac.baselineLevel)
          .PutFloat32(3288 + 4 * d, dac.stepDuration)
          .PutFloat32(3296 + 4 * d, dac.stepLevel)
          .PutFloat32(3304 + 4 * d, dac.postTrainPeriod)
          .PutFloat32(3312 + 4 * d, dac.postTrainLevel);
    }
    // The header has one place for these two values, and DAC 0 supplies them.
    if (!recording.dacs.empty()) {
      file.PutInt16(1936, recording.dacs[0].pnPolarity).PutInt16(1938, recording.dacs[0].pnPulses);
    }
    for (const AbfEpochSetup& e : recording.epochs) {
      // Each DAC owns ten consecutive epoch entries. DAC 1, epoch 2 puts its type at 2308 + 20 + 4
      // = 2332 and its level at 2348 + 40 + 8 = 2396. The DAC must be 0 or 1 and the epoch 0 to 9,
      // or the values land in the next array.
      const std::size_t d = std::size_t(e.dac), k = std::size_t(e.epoch);
      file.PutInt16(2308 + 20 * d + 2 * k, e.type)
          .PutFloat32(2348 + 40 * d + 4 * k, e.initLevel)
          .PutFloat32(2428 + 40 * d + 4 * k, e.levelInc)
          .PutInt32(2508 + 40 * d + 4 * k, e.initDuration)
          .PutInt32(2588 + 40 * d + 4 * k, e.durationInc);
    }
    for (const AbfUserListSetup& list : recording.userLists) {
      // The list number, not the order in the recording, picks the slot. There is room for lists 0
      // to 3, as 3376 + 4 * 256 = 4400 is where the repeat flags begin.
      const std::size_t l = std::size_t(list.list);
      file.PutInt16(3360 + 2 * l, 1)
          .PutInt16(3368 + 2 * l, list.parameter)
          .PutText(3376 + 256 * l, list.values, 256)
          .PutInt16(4400 + 2 * l, list.repeat);
    }
  } else {
    // The single DAC of the old layout is DAC 0.
    file.PutText(310, recording.comment, 56).PutInt16(1440, 0);
    if (!recording.dacs.empty()) {
      const AbfDacSetup& dac = recording.dacs[0];
      // There is no separate enable field here, so a disabled waveform is written as source 0.
      file.PutInt16(1438, dac.waveformEnable != 0 ? dac.waveformSource : 0)
          .PutInt16(1442, dac.interEpisodeLevel)
          .PutInt32(64, dac.fileEpisodes)
          .PutFloat32(1620, dac.fileScale)
          .PutFloat32(1624, dac.fileOffset)
          .PutInt16(1718, dac.conditEnable)
          .PutInt32(1722, dac.conditPulses)
          .PutFloat32(1726, dac.baselineDuration)
          .PutFloat32(1730, dac.baselineLevel)
          .PutFloat32(1734, dac.stepDuration)
          .PutFloat32(1738, dac.stepLevel)
          .PutFloat32(1742, dac.postTrainPeriod)
          .PutFloat32(1746, dac.postTrainLevel)
          .PutInt16(1936, dac.pnPolarity)
          .PutInt16(1938, dac.pnPulses)
          .PutFloat32(1942, dac.pnHoldingLevel);
    }
    for (const AbfEpochSetup& e : recording.epochs) {
      // The DAC number is not looked at: epochs of different DACs with the same number share a
      // slot, and the last one wins. Durations are narrowed to 16 bits, so they must not exceed
      // 32767.
      const std::size_t k = std::size_t(e.epoch);
      file.PutInt16(1444 + 2 * k, e.type)
          .PutFloat32(1464 + 4 * k, e.initLevel)
          .PutFloat32(1504 + 4 * k, e.levelInc)
          .PutInt16(1544 + 2 * k, std::int16_t(e.initDuration))
          .PutInt16(1564 + 2 * k, std::int16_t(e.durationInc));
    }
    for (const AbfUserListSetup& list : recording.userLists) {
      // There is one slot, so with several lists the last one overwrites the others.
      file.PutInt16(1966, 1).PutInt16(1762, list.parameter).PutText(1764, list.values, 80);
    }
  }

  // Place runs first, as an argument, and extends the file; the block number it returns is then
  // written into the header. The samples are placed even when there are none.
  file.PutInt32(40, Place(file, SampleBytes(recording)));
  // This part and those below are optional: when a list is empty, neither its block number nor its
  // count is written.
  if (!recording.synch.empty()) {
    file.PutInt32(92, Place(file, SynchBytes(recording)))
        .PutInt32(96, std::int32_t(recording.synch.size()));
  }
  if (!recording.tags.empty()) {
    file.PutInt32(44, Place(file, TagBytes(recording)))
        .PutInt32(48, std::int32_t(recording.tags.size()));
  }
  if (!recording.deltas.empty()) {
    file.PutInt32(72, Place(file, DeltaBytes(recording)))
        .PutInt32(76, std::int32_t(recording.deltas.size()));
  }
  if (!recording.annotations.empty()) {
    file.PutInt32(108, Place(file, TextSection("ANNO", recording.annotations)))
        .PutInt32(112, std::int32_t(recording.annotations.size()));
  }
  // Only the short header gets DAC file samples, and only through DAC 0.
  if (!longHeader && !recording.dacs.empty() && recording.dacs[0].placeDacFile) {
    file.PutInt32(60, Place(file, DacFileBytes(recording)));
  }
  return file.Bytes();
}

// ---- Version 2 ------------------------------------------------------------------------------

// The Strings section's texts; index 0 names no text.
class StringTable {
 public:
  // Returns a number counted from 1, because 0 stands for no text. An empty text is not stored,
  // and a repeated one is stored again under a new number.
  std::int32_t Add(const std::string& text) {
    if (text.empty()) return 0;
    texts_.push_back(text);
    return std::int32_t(texts_.size());
  }
  const std::vector<std::string>& Texts() const { return texts_; }

 private:
  std::vector<std::string> texts_;
};

// The values are slot numbers in the version 2 header's section table, so they set where each
// entry is written and cannot be renumbered freely.
enum Section {
  kProtocol = 0,
  kAdc = 1,
  kDac = 2,
  kEpoch = 3,
  kEpochPerDac = 5,
  kUserList = 6,
  kStrings = 9,
  kData = 10,
  kTag = 11,
  kDelta = 13,
  kSynch = 15,
  kAnnotation = 16
};

void PutSection(ByteWriter& file, int section, std::int32_t block, std::uint32_t entrySize,
                std::int64_t count) {
  // Entries are 16 bytes each, starting at 76: the data section, slot 10, has its entry at 76 +
  // 160 = 236.
  const std::size_t at = 76 + 16 * std::size_t(section);
  file.PutUInt32(at, std::uint32_t(block)).PutUInt32(at + 4, entrySize).PutInt64(at + 8, count);
}

std::vector<std::uint8_t> BuildVersion2(const AbfRecording& recording) {
  StringTable strings;
  // Always takes number 1, so the recording's own texts start at 2.
  strings.Add("Acquirer");
  ByteWriter protocol;
  protocol.Resize(512);
  // Unlike in version 1.x, the interval is stored as given, without dividing by the channels.
  protocol.PutInt16(0, recording.operationMode)
      .PutFloat32(2, recording.sampleIntervalUs)
      .PutFloat32(14, recording.synchTimeUnit)
      .PutInt32(22, SamplesPerEpisode(recording))
      .PutInt16(54, recording.triggerAction)
      .PutFloat32(62, recording.episodeStartToStart)
      .PutFloat32(66, recording.runStartToStart)
      .PutInt32(70, recording.averageCount)
      .PutFloat32(110, recording.adcRange)
      .PutFloat32(114, recording.dacRange)
      .PutInt32(118, recording.adcResolution)
      .PutInt32(122, recording.dacResolution)
      .PutInt16(126, recording.experimentType)
      .PutInt32(132, strings.Add(recording.comment))
      .PutInt16(138, recording.signalType)
      .PutInt16(182, recording.alternateDacOutput);

  ByteWriter adc;
  for (std::size_t i = 0; i < recording.channels.size(); ++i) {
    const AbfChannelSetup& c = recording.channels[i];
    const std::size_t r = 128 * i;
    adc.Resize(r + 128);
    // Records follow the order of the channel list, and the number at 26 is that position; the
    // physical number is not used in this layout. Each name field stores the number returned by
    // its own Add call.
    adc.PutInt16(r + 2, c.telegraphEnable)
        .PutFloat32(r + 6, c.telegraphGain)
        .PutFloat32(r + 10, c.telegraphFilter)
        .PutInt16(r + 24, c.logical)
        .PutInt16(r + 26, std::int16_t(i))
        .PutFloat32(r + 28, c.programmableGain)
        .PutFloat32(r + 40, c.instrumentScaleFactor)
        .PutFloat32(r + 44, c.instrumentOffset)
        .PutFloat32(r + 48, c.signalGain)
        .PutFloat32(r + 52, c.signalOffset)
        .PutFloat32(r + 56, c.lowpass)
        .PutFloat32(r + 60, c.highpass)
        .PutUInt8(r + 64, std::uint8_t(c.lowpassType))
        .PutUInt8(r + 65, std::uint8_t(c.highpassType))
        .PutInt32(r + 74, strings.Add(c.name))
        .PutInt32(r + 78, strings.Add(c.units));
  }
  ByteWriter dac;
  for (std::size_t d = 0; d < recording.dacs.size(); ++d) {
    const AbfDacSetup& v = recording.dacs[d];
    const std::size_t r = 256 * d;
    dac.Resize(r + 256);
    dac.PutFloat32(r + 8, v.scaleFactor)
        .PutFloat32(r + 12, v.holdingLevel)
        .PutFloat32(r + 16, v.calibrationFactor)
        .PutFloat32(r + 20, v.calibrationOffset)
        .PutInt32(r + 24, strings.Add(v.name))
        .PutInt32(r + 28, strings.Add(v.units))
        .PutInt16(r + 40, v.waveformEnable)
        .PutInt16(r + 42, v.waveformSource)
        .PutInt16(r + 44, v.interEpisodeLevel)
        .PutFloat32(r + 46, v.fileScale)
        .PutFloat32(r + 50, v.fileOffset)
        .PutInt16(r + 60, v.conditEnable)
        .PutInt32(r + 62, v.conditPulses)
        .PutFloat32(r + 66, v.baselineDuration)
        .PutFloat32(r + 70, v.baselineLevel)
        .PutFloat32(r + 74, v.stepDuration)
        .PutFloat32(r + 78, v.stepLevel)
        .PutFloat32(r + 82, v.postTrainPeriod)
        .PutFloat32(r + 86, v.postTrainLevel)
        .PutInt16(r + 94, v.pnPolarity)
        .PutFloat32(r + 96, v.pnHoldingLevel)
        .PutInt16(r + 104, v.pnPulses)
        .PutInt16(r + 114, v.ltpUsage)
        .PutInt16(r + 116, v.ltpPresynapticPulses);
    // These settings belong to the whole recording but live in the first DAC record, so without a
    // DAC they are not written.
    if (d == 0) {
      dac.PutInt16(102, recording.pnPosition)
          .PutFloat32(106, recording.pnSettlingTime)
          .PutFloat32(110, recording.pnInterpulse);
    }
  }
  ByteWriter epochPerDac;
  ByteWriter epoch;
  int epochRecords = recording.epochRecords;
  // A negative setting means the highest epoch number plus one: epochs 0 and 2 give three records,
  // with record 1 left unfilled. Without epochs the result is 0 and the section is left out.
  if (epochRecords < 0) {
    epochRecords = 0;
    for (const AbfEpochSetup& e : recording.epochs)
      epochRecords = std::max(epochRecords, e.epoch + 1);
  }
  epoch.Resize(32 * std::size_t(epochRecords));
  for (std::size_t i = 0; i < recording.epochs.size(); ++i) {
    const AbfEpochSetup& e = recording.epochs[i];
    // One record per listed epoch, in list order; the record itself names its epoch and DAC.
    const std::size_t r = 48 * i;
    epochPerDac.Resize(r + 48);
    epochPerDac.PutInt16(r + 0, std::int16_t(e.epoch))
        .PutInt16(r + 2, std::int16_t(e.dac))
        .PutInt16(r + 4, e.type)
        .PutFloat32(r + 6, e.initLevel)
        .PutFloat32(r + 10, e.levelInc)
        .PutInt32(r + 14, e.initDuration)
        .PutInt32(r + 18, e.durationInc)
        .PutInt32(r + 22, e.pulsePeriod)
        .PutInt32(r + 26, e.pulseWidth);
    // The digital value is stored per epoch number, not per DAC, so the last epoch with a given
    // number wins. When a test asks for fewer records, values beyond them are skipped rather than
    // making the section grow.
    if (e.epoch >= 0 && e.epoch < epochRecords) {
      epoch.PutInt16(32 * std::size_t(e.epoch), std::int16_t(e.epoch))
          .PutInt16(32 * std::size_t(e.epoch) + 2, e.digitalValue);
    }
  }
  ByteWriter userList;
  for (std::size_t i = 0; i < recording.userLists.size(); ++i) {
    const AbfUserListSetup& list = recording.userLists[i];
    // The record position comes from the list number, so lists may be given in any order.
    const std::size_t r = 64 * std::size_t(list.list);
    // Taking the larger size keeps a lower list from cutting off a higher one: list 1 followed by
    // list 0 stays at 128 bytes.
    userList.Resize(std::max(userList.Size(), r + 64));
    userList.PutInt16(r + 0, std::int16_t(list.list))
        .PutInt16(r + 4, list.parameter)
        .PutInt16(r + 6, list.repeat)
        .PutInt32(r + 8, strings.Add(list.values));
  }

  ByteWriter file;
  file.Resize(512);
  // Rounded for the same reason as in version 1.x: 2.05 gives slightly less than 5 before
  // rounding.
  const int minor = int(std::lround((recording.version - 2.0) * 100.0));
  file.PutText(0, "ABF2", 4)
      .PutUInt8(6, std::uint8_t(minor))
      .PutUInt8(7, 2)
      .PutInt32(12, recording.episodes)
      .PutUInt32(16, recording.startDate)
      .PutUInt32(20, recording.startTime)
      .PutInt16(30, recording.dataFormat);
  // The 512-byte header fills block 0, so the protocol always lands in block 1 and the ADC records
  // in block 2.
  PutSection(file, kProtocol, Place(file, protocol.Bytes()), 512, 1);
  PutSection(file, kAdc, Place(file, adc.Bytes()), 128, std::int64_t(recording.channels.size()));
  // Kept because the DAC records are changed in place once their file samples have a block.
  const std::int32_t dacBlock = Place(file, dac.Bytes());
  PutSection(file, kDac, dacBlock, 256, std::int64_t(recording.dacs.size()));
  if (!recording.epochs.empty()) {
    PutSection(file, kEpochPerDac, Place(file, epochPerDac.Bytes()), 48,
               std::int64_t(recording.epochs.size()));
  }
  if (epochRecords > 0) PutSection(file, kEpoch, Place(file, epoch.Bytes()), 32, epochRecords);
  // The count comes from the size, so gaps are included: list 2 alone gives 192 bytes and three
  // records.
  if (!recording.userLists.empty()) {
    PutSection(file, kUserList, Place(file, userList.Bytes()), 64,
               std::int64_t(userList.Size() / 64));
  }
  // Must come after the last Add, or later texts would have numbers that the section lacks. The
  // entry size is 0 because texts differ in length.
  PutSection(file, kStrings, Place(file, TextSection("SSCH", strings.Texts())), 0,
             std::int64_t(strings.Texts().size()));
  // The count may be overridden by the recording and then differs from the number of samples
  // placed.
  PutSection(file, kData, Place(file, SampleBytes(recording)), recording.dataFormat != 0 ? 4 : 2,
             SampleCount(recording));
  if (!recording.synch.empty()) {
    PutSection(file, kSynch, Place(file, SynchBytes(recording)), 8,
               std::int64_t(recording.synch.size()));
  }
  if (!recording.tags.empty()) {
    PutSection(file, kTag, Place(file, TagBytes(recording)), 64,
               std::int64_t(recording.tags.size()));
  }
  if (!recording.deltas.empty()) {
    PutSection(file, kDelta, Place(file, DeltaBytes(recording)), 12,
               std::int64_t(recording.deltas.size()));
  }
  if (!recording.annotations.empty()) {
    PutSection(file, kAnnotation, Place(file, TextSection("ANNO", recording.annotations)), 0,
               std::int64_t(recording.annotations.size()));
  }
  for (std::size_t d = 0; d < recording.dacs.size(); ++d) {
    // Each DAC that asks for file samples gets its own copy of the same list.
    if (recording.dacs[d].placeDacFile) {
      // The DAC record's file block sits at offset 32 of its record.
      const std::int32_t block = Place(file, DacFileBytes(recording));
      // With the DAC records in block 3, DAC 1 is changed at 3 * 512 + 256 + 32 = 1824.
      file.PutInt32(std::size_t(dacBlock) * kBlock + 256 * d + 32, block);
    }
  }
  return file.Bytes();
}

}  // namespace

// Any version below 2.0 takes the 1.x layout.
std::vector<std::uint8_t> BuildAbf(const AbfRecording& recording) {
  return recording.version < 2.0 ? BuildVersion1(recording) : BuildVersion2(recording);
}

AbfRecording SimpleAbfRecording(double version, int sweeps, int samplesPerSweep) {
  AbfRecording recording;
  recording.version = version;
  recording.episodes = sweeps;
  AbfChannelSetup first;
  first.name = "Im";
  first.units = "pA";
  AbfChannelSetup second;
  second.name = "Vm";
  second.units = "mV";
  // Differs from the channel's position, 1, so in a 1.x file its name and scaling sit in slot 3
  // while the sequence lists it second.
  second.physical = 3;
  second.logical = 1;
  recording.channels = {first, second};
  for (int s = 1; s <= sweeps; ++s) {
    for (int i = 0; i < samplesPerSweep; ++i) {
      // The channel loop is innermost, which interleaves the samples. Sweeps count from 1: sweep
      // 2, sample 3, channel 1 holds 2031. Values stay distinct up to 100 samples per sweep, as
      // sample 100 adds 1000 and meets the next sweep, and from sweep 33 on they exceed 16 bits.
      for (int c = 0; c < 2; ++c) recording.samples.push_back(std::int16_t(1000 * s + 10 * i + c));
    }
  }
  return recording;
}
