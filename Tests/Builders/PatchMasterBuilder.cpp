/*
 * Builds the bytes of a recording from a FileSet. Sample bytes are gathered first, through
 * AddSamples, and its returned offsets go into the traces; PulTree and PgfTree then walk the
 * nested vectors depth first, emitting a record for each node with its child count ahead of its
 * children. Bundle and WriteSeparate join both trees with the sample bytes, differing in the base
 * added to trace positions. SimpleSet and ExampleSet fill a FileSet that can go to either.
 */
#include "Builders/PatchMasterBuilder.h"

#include "Builders/ByteWriter.h"
#include "Builders/TempFile.h"
#include "Builders/TreeOut.h"

namespace pmbuild {

namespace {

// Serves both as the start of the sample bytes in a bundle and as the base added to trace
// positions, so the two can't drift apart.
constexpr std::size_t kBundleHeader = 256;

}  // namespace

// Appends without padding, so the result is the byte count before the call: after 1000 int16
// samples in an empty set, the next call returns 2000. The sample order is independent of the
// set's order, and nothing here records it; the caller must set bit 0 of the trace's kind to
// match.
std::uint32_t FileSet::AddSamples(const std::vector<double>& stored, std::int8_t format,
                                  ByteOrder sampleOrder) {
  const auto position = static_cast<std::uint32_t>(samples.size());
  ByteWriter writer(sampleOrder);
  std::size_t at = 0;
  for (const double value : stored) at += writer.PutSample(at, format, value);
  samples.insert(samples.end(), writer.Bytes().begin(), writer.Bytes().end());
  return position;
}

// Record sizes come from the set while field offsets are fixed here, so a changed level size has
// to keep room for the last field. The default trace record of 300 bytes is filled exactly by the
// field at 296.
std::vector<std::uint8_t> PulTree(const FileSet& set, std::uint32_t dataBase) {
  TreeOut tree(set.order, set.pulLevels.data(), 5);
  tree.Record(set.pulLevels[0], set.groups.size(), [&](ByteWriter& r) {
    r.PutInt32(0, set.version).PutText(8, set.versionName, 32).PutText(120, set.rootText, 400);
    r.PutFloat64(520, set.startTime);
  });
  for (const Group& group : set.groups) {
    tree.Record(set.pulLevels[1], group.series.size(), [&](ByteWriter& r) {
      r.PutText(4, group.label, 32).PutText(36, group.text, 80);
      r.PutInt32(116, group.value);
    });
    for (const Series& series : group.series) {
      tree.Record(set.pulLevels[2], series.sweeps.size(), [&](ByteWriter& r) {
        r.PutText(36, series.text, 80).PutFloat64(136, series.time);
        r.PutText(872, series.comment, 80);
      });
      for (const Sweep& sweep : series.sweeps) {
        tree.Record(set.pulLevels[3], sweep.traces.size(), [&](ByteWriter& r) {
          r.PutText(4, sweep.label, 32).PutInt32(40, sweep.stimulation);
          r.PutInt32(44, sweep.stimulusSweep).PutFloat64(48, sweep.time);
          r.PutInt32(104, sweep.internalSolution);
          r.PutInt32(108, sweep.externalSolution);
        });
        for (const Trace& trace : sweep.traces) {
          tree.Record(set.pulLevels[4], 0, [&](ByteWriter& r) {
            r.PutInt32(0, trace.flags).PutText(4, trace.label, 32).PutInt32(36, trace.number);
            // Positions in a trace count from the start of the file that holds the samples. One
            // stored as 2000 stays 2000 in a separate sample file, but becomes 2256 in a bundle.
            r.PutUInt32(40, trace.position + dataBase).PutInt32(44, trace.points);
            r.PutInt16(64, trace.kind).PutUInt8(70, static_cast<std::uint8_t>(trace.format));
            r.PutFloat64(72, trace.factor);
            r.PutInt32(292, trace.interleaveSize).PutInt32(296, trace.interleaveSkip);
          });
        }
      }
    }
  }
  return tree.Bytes();
}

// The same depth-first walk as PulTree over four levels. It needs no base, as no field here is a
// file offset.
std::vector<std::uint8_t> PgfTree(const FileSet& set) {
  TreeOut tree(set.order, set.pgfLevels.data(), 4);
  tree.Record(set.pgfLevels[0], set.stimulations.size(), [&](ByteWriter& r) {
    r.PutInt32(0, set.pgfVersion);
    // Ten 8-byte values from offset 48 end at 128, the default size of the root record.
    for (std::size_t i = 0; i < 10; ++i) r.PutFloat64(48 + 8 * i, set.parameters[i]);
  });
  for (const Stimulation& stimulation : set.stimulations) {
    tree.Record(set.pgfLevels[1], stimulation.channels.size(), [&](ByteWriter& r) {
      r.PutText(4, stimulation.label, 32).PutInt32(100, stimulation.dataStartSegment);
      r.PutFloat64(104, stimulation.dataStartTime).PutFloat64(112, stimulation.interval);
      r.PutInt32(144, stimulation.sweepCount);
      r.PutUInt8(166, static_cast<std::uint8_t>(stimulation.rampRate));
    });
    for (const Channel& channel : stimulation.channels) {
      tree.Record(set.pgfLevels[2], channel.segments.size(), [&](ByteWriter& r) {
        r.PutInt32(4, channel.linked).PutInt32(8, channel.compression);
        r.PutText(12, channel.adUnit, 8).PutInt16(20, channel.adNumber);
        // The one flag fills two adjacent bytes, so a test can't set them apart.
        r.PutUInt8(22, channel.ad ? 1 : 0).PutUInt8(23, channel.ad ? 1 : 0);
        r.PutUInt8(24, static_cast<std::uint8_t>(channel.leakMode));
        r.PutUInt8(27, static_cast<std::uint8_t>(channel.carryOver));
        r.PutInt16(28, channel.daNumber).PutUInt8(30, channel.da ? 1 : 0);
        r.PutText(40, channel.daUnit, 8).PutFloat64(48, channel.holding);
        r.PutInt16(76, channel.stimulusFlags).PutInt16(78, channel.compressionMode);
        r.PutInt32(80, channel.compressionSkip);
        r.PutFloat64(96, channel.sineCycle).PutFloat64(104, channel.sineAmplitude);
      });
      for (const Segment& segment : channel.segments) {
        tree.Record(set.pgfLevels[3], 0, [&](ByteWriter& r) {
          r.PutUInt8(4, static_cast<std::uint8_t>(segment.segmentClass));
          r.PutUInt8(6, static_cast<std::uint8_t>(segment.voltageMode));
          r.PutUInt8(7, static_cast<std::uint8_t>(segment.durationMode));
          r.PutFloat64(8, segment.voltage).PutInt32(16, segment.voltageSource);
          r.PutFloat64(20, segment.voltageFactor).PutFloat64(28, segment.voltageIncrement);
          r.PutFloat64(36, segment.duration).PutInt32(44, segment.durationSource);
          // Ends at byte 64, the whole of a default segment record.
          r.PutFloat64(48, segment.durationFactor).PutFloat64(56, segment.durationIncrement);
        });
      }
    }
  }
  return tree.Bytes();
}

// The header order affects only the header fields. The trees keep the set's order and the samples
// the order they were added in, so a test can mix them.
std::vector<std::uint8_t> Bundle(const FileSet& set, ByteOrder headerOrder) {
  const std::vector<std::uint8_t> pul = PulTree(set, kBundleHeader);
  const std::vector<std::uint8_t> pgf = PgfTree(set);
  ByteWriter out(headerOrder);
  out.PutBytes(0, "DAT2", 4).PutInt32(48, 3);
  out.PutUInt8(52, headerOrder == ByteOrder::kLittle ? 1 : 0);
  const std::size_t datStart = kBundleHeader;
  // Items follow each other without gaps: with 2000 sample bytes, the first tree starts at 2256.
  const std::size_t pulStart = datStart + set.samples.size();
  const std::size_t pgfStart = pulStart + pul.size();
  const struct {
    std::size_t start, length;
    const char* extension;
  } items[] = {{datStart, set.samples.size(), ".dat"},
               {pulStart, pul.size(), ".pul"},
               {pgfStart, pgf.size(), ".pgf"}};
  // Three 16-byte entries, at 64, 80 and 96, end at 112, well within the header.
  std::size_t at = 64;
  for (const auto& item : items) {
    out.PutInt32(at, static_cast<std::int32_t>(item.start));
    out.PutInt32(at + 4, static_cast<std::int32_t>(item.length));
    out.PutText(at + 8, item.extension, 8);
    at += 16;
  }
  // Brings the header to its full length before the items are placed behind it.
  out.Resize(kBundleHeader);
  out.PutBytes(datStart, set.samples.data(), set.samples.size());
  out.PutBytes(pulStart, pul.data(), pul.size());
  out.PutBytes(pgfStart, pgf.data(), pgf.size());
  return out.Bytes();
}

// Stops at the first failure, so files written before it stay on disk. The trees take the default
// base of 0 because the samples start their own file.
bool WriteSeparate(const FileSet& set, const std::wstring& base) {
  return WriteFileBytes(base + L".dat", set.samples) &&
         WriteFileBytes(base + L".pul", PulTree(set)) &&
         WriteFileBytes(base + L".pgf", PgfTree(set));
}

FileSet SimpleSet(int sweeps, int points, ByteOrder order) {
  FileSet set;
  set.order = order;
  set.startTime = 1000.0;
  Stimulation stimulation;
  stimulation.label = "step";
  stimulation.sweepCount = sweeps;
  Channel channel;
  channel.da = true;
  channel.holding = -70.0;
  // The three segments together last as long as the sweep: 300 points at the default interval of
  // 1e-4 give 0.03, so 0.01 each.
  const double third = points * stimulation.interval / 3.0;
  channel.segments = {{.voltage = -70.0, .duration = third},
                      {.voltage = -10.0, .duration = third},
                      {.voltage = -70.0, .duration = third}};
  // Copies the channel, so its segments must be complete by now; the same holds for each push_back
  // below.
  stimulation.channels.push_back(channel);
  set.stimulations.push_back(stimulation);

  Series series;
  series.text = "series text";
  series.time = 1010.0;
  for (int s = 1; s <= sweeps; ++s) {
    // The largest value is 100 x 299 + 999 = 30899, below the int16 limit of 32767. Sweep 301
    // repeats the values of sweep 1.
    std::vector<double> stored;
    stored.reserve(static_cast<std::size_t>(points));
    // Within the 16-bit range for any number of sweeps and points.
    for (int i = 0; i < points; ++i) stored.push_back(100 * (s % 300) + i % 1000);
    Trace trace{.label = "Imon", .number = 1, .points = points, .factor = 0.5};
    // Leaves the sample order at little-endian whatever the set's order, which agrees with the
    // trace's default kind of 1.
    trace.position = set.AddSamples(stored, 0);
    Sweep sweep{.label = "sweep", .stimulusSweep = s, .time = 1010.0 + s};
    sweep.traces.push_back(trace);
    series.sweeps.push_back(sweep);
  }
  set.groups.push_back({.label = "E-1", .text = "cell", .series = {series}});
  return set;
}

FileSet ExampleSet(ByteOrder order) {
  FileSet set;
  set.order = order;
  set.startTime = 1075527107.0;  // 31 January 2024, 12:00:03, as the other samples
  set.rootText = "made-up recording";
  Stimulation stimulation{.label = "IV-steps", .interval = 1e-4, .sweepCount = 3};
  Channel current{
      .da = true, .adUnit = "A", .daUnit = "V", .leakMode = 1, .linked = 1, .holding = -0.07};
  // At 1e-4 per sample, the durations cover 200, 500 and 300 samples, 1000 in all. The increment
  // makes the middle level -0.06, -0.05 and -0.04 over the three sweeps; the recorded values below
  // use the same bounds, 200 and 700, and the same levels.
  current.segments = {{.voltage = -0.07, .duration = 0.02},
                      {.voltage = -0.06, .voltageIncrement = 0.01, .duration = 0.05},
                      {.segmentClass = 1, .voltage = -0.07, .duration = 0.03}};
  Channel voltage{.adUnit = "V", .adNumber = 1};
  stimulation.channels = {current, voltage};
  set.stimulations.push_back(stimulation);

  Series series{.text = "example", .time = 1500000010.0};
  for (int s = 1; s <= 3; ++s) {
    std::vector<double> imon, leak, vmon;
    for (int i = 0; i < 1000; ++i) {
      // The i % 17 term gives a small repeating pattern over the step; the peak, 3016 in sweep 3,
      // fits int16.
      imon.push_back(1000.0 * s * (i >= 200 && i < 700 ? 1 : 0) + (i % 17));
      leak.push_back(-(i % 5));
      vmon.push_back(-0.07 + (i >= 200 && i < 700 ? 0.01 * s : 0.0));
    }
    Trace data{.label = "Imon", .number = 1, .points = 1000, .factor = 1e-12};
    data.position = set.AddSamples(imon, 0, order);
    // Must agree with the order passed to AddSamples, which follows the set here, unlike in
    // SimpleSet.
    data.kind = order == ByteOrder::kLittle ? 1 : 0;
    // Float32 samples hold the voltages themselves, so the factor stays at its default of 1.
    Trace vm{.label = "Vmon", .number = 2, .points = 1000, .format = 2};
    vm.position = set.AddSamples(vmon, 2, order);
    vm.kind = data.kind;
    // Takes over points, format and factor from the current trace; the position copied with them
    // is replaced below by that of the leak samples.
    Trace lk = data;
    lk.label = "Leak";
    lk.number = 3;
    // Adds the leak bit and keeps the byte order bit: 3 for little-endian, 2 for big-endian.
    lk.kind = static_cast<std::int16_t>(data.kind | 2);
    // The order of the AddSamples calls fixes the layout: in sweep 1 the traces lie at 0, 2000 and
    // 6000, and sweep 2 begins at 8000.
    lk.position = set.AddSamples(leak, 0, order);
    Sweep sweep{.label = "sweep",
                .stimulusSweep = s,
                .time = 1500000010.0 + 2 * s,
                .traces = {data, vm, lk}};
    series.sweeps.push_back(sweep);
  }
  set.groups.push_back({.label = "Cell-1", .text = "example cell", .series = {series}});
  return set;
}

}  // namespace pmbuild
