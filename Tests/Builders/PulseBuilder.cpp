/*
 * Turns a FileSet held in memory into the byte images of a Pulse recording, and fills such sets
 * with made-up data. The three tree functions walk the nested vectors depth first, hand TreeOut
 * one record per element with its child count, and return the collected bytes. The samples take
 * another path: AddSweepData appends them to the set and stores their offset in the sweep, which
 * has to happen before that sweep is copied into its series. WriteSet and FuzzParts then join the
 * trees with the samples, as files or as one buffer.
 */
#include "Builders/PulseBuilder.h"

#include "Builders/ByteWriter.h"
#include "Builders/TempFile.h"
#include "Builders/TreeOut.h"

namespace pulsebuild {

// The sweep's flags and format are read here, so they must be set before the call; its samples
// count is not compared with the traces. Traces are stored one after another, not interleaved:
// with two-byte values, two traces of 100 samples take 400 bytes and the second starts 200 bytes
// in.
void FileSet::AddSweepData(Sweep& sweep, const std::vector<std::vector<double>>& traces) {
  // Taken before the insert below, because the old size is where this sweep's first byte lands.
  // The field has 32 bits, so the sample data must stay below 4 GiB.
  sweep.dataOffset = static_cast<std::uint32_t>(samples.size());
  // The samples' byte order comes from this flag alone, not from the set's order: the default
  // flags 8 | 16 give little-endian even in a set whose trees are big-endian.
  ByteWriter writer((sweep.flags & 16) != 0 ? ByteOrder::kLittle : ByteOrder::kBig);
  std::size_t at = 0;
  for (const std::vector<double>& trace : traces) {
    for (const double value : trace) at += writer.PutSample(at, sweep.format, value);
  }
  samples.insert(samples.end(), writer.Bytes().begin(), writer.Bytes().end());
}

// Each record carries the number of its direct children, and the children follow it at once. One
// group with one series of two sweeps gives five records with the counts 1, 1, 2, 0, 0.
std::vector<std::uint8_t> PulTree(const FileSet& set) {
  TreeOut tree(set.order, set.pulLevels.data(), 4);
  tree.Record(set.pulLevels[0], set.groups.size(), [&](ByteWriter& r) {
    r.PutInt16(0, set.version).PutText(2, set.versionName, 14).PutText(30, set.rootText, 400);
    r.PutFloat64(430, set.rootTime);
  });
  for (const Group& group : set.groups) {
    tree.Record(set.pulLevels[1], group.series.size(), [&](ByteWriter& r) {
      r.PutText(0, group.label, 14).PutText(14, group.text, 80).PutInt32(94, group.code);
    });
    for (const Series& series : group.series) {
      tree.Record(set.pulLevels[2], series.sweeps.size(), [&](ByteWriter& r) {
        r.PutFloat64(0, series.time).PutFloat64(16, series.holdingA);
        r.PutFloat64(24, series.holdingB);
        r.PutUInt8(120, static_cast<std::uint8_t>(series.holdingMode));
        r.PutText(122, series.text, 80);
        r.PutUInt8(306, static_cast<std::uint8_t>(series.internalSolution));
        r.PutUInt8(310, static_cast<std::uint8_t>(series.externalSolution));
        r.PutText(314, series.unit0, 2).PutText(316, series.unit1, 2);
      });
      for (const Sweep& sweep : series.sweeps) {
        // Sweeps are the lowest level, hence the child count 0.
        tree.Record(set.pulLevels[3], 0, [&](ByteWriter& r) {
          r.PutFloat64(0, sweep.time).PutInt32(8, sweep.stimulus).PutInt32(12, sweep.index);
          r.PutUInt8(20, static_cast<std::uint8_t>(sweep.leak));
          r.PutUInt8(21, static_cast<std::uint8_t>(sweep.secondChannel));
          r.PutText(22, sweep.label, 14).PutInt32(36, sweep.samples);
          // Written as it stands in the series' copy of the sweep, so a sweep that never went
          // through AddSweepData points at byte 0.
          r.PutUInt32(40, sweep.dataOffset).PutFloat64(48, sweep.factor0);
          r.PutFloat64(56, sweep.factor1).PutInt32(120, sweep.sampleOverride);
          r.PutInt32(128, sweep.flags).PutUInt8(174, static_cast<std::uint8_t>(sweep.format));
          r.PutFloat64(200, sweep.value200);
        });
      }
    }
  }
  return tree.Bytes();
}

// Uses its own byte order, version and level sizes, so a test can make this tree differ from the
// recording tree of the same set.
std::vector<std::uint8_t> PgfTree(const FileSet& set) {
  TreeOut tree(set.pgfOrder, set.pgfLevels.data(), 3);
  tree.Record(set.pgfLevels[0], set.stimuli.size(),
              [&](ByteWriter& r) { r.PutInt16(0, set.pgfVersion); });
  for (const Stimulus& stimulus : set.stimuli) {
    tree.Record(set.pgfLevels[1], stimulus.segments.size(), [&](ByteWriter& r) {
      r.PutText(14, stimulus.name, 14).PutFloat64(28, stimulus.interval);
      r.PutInt32(52, stimulus.plannedSweeps);
      // Three slots of 28 bytes start at 120, 148 and 176 and end at 204, where the trigger count
      // stands. The limit of 3 keeps a fourth trigger from being written over the count and the
      // fields after it.
      for (std::size_t t = 0; t < stimulus.triggers.size() && t < 3; ++t) {
        const Trigger& trigger = stimulus.triggers[t];
        const std::size_t at = 120 + 28 * t;
        r.PutInt16(at, trigger.segment).PutFloat64(at + 2, trigger.time);
        r.PutFloat64(at + 10, trigger.duration).PutFloat64(at + 18, trigger.value);
        r.PutInt16(at + 26, trigger.kind);
      }
      // The count is independent of the slots filled above: a given triggerCount wins, even 0, and
      // otherwise the full length of the vector is stored, so five triggers fill three slots and
      // store 5.
      r.PutInt16(
          204, stimulus.triggerCount.value_or(static_cast<std::int16_t>(stimulus.triggers.size())));
      r.PutUInt8(211, static_cast<std::uint8_t>(stimulus.incrementMode));
      r.PutInt16(220, stimulus.adChannels);
      r.PutUInt8(223, static_cast<std::uint8_t>(stimulus.levelMode));
      r.PutUInt8(225, static_cast<std::uint8_t>(stimulus.geometric));
      r.PutFloat32(236, stimulus.holdingIncrement).PutInt16(242, stimulus.flags);
      r.PutFloat64(244, stimulus.wavePeriod).PutFloat64(252, stimulus.waveAmplitude);
      r.PutUInt8(261, static_cast<std::uint8_t>(stimulus.fixedHolding));
    });
    for (const Segment& segment : stimulus.segments) {
      tree.Record(set.pgfLevels[2], 0, [&](ByteWriter& r) {
        r.PutUInt8(0, static_cast<std::uint8_t>(segment.segmentClass));
        r.PutUInt8(1, static_cast<std::uint8_t>(segment.holding));
        r.PutFloat64(2, segment.level).PutFloat64(10, segment.duration);
        r.PutFloat64(18, segment.levelFactor).PutFloat64(26, segment.levelIncrement);
        r.PutFloat64(34, segment.durationFactor).PutFloat64(42, segment.durationIncrement);
      });
    }
  }
  return tree.Bytes();
}

// Does not look at withSolutions; a set without solutions yields a root record with the child
// count 0.
std::vector<std::uint8_t> SolTree(const FileSet& set) {
  TreeOut tree(set.solOrder, set.solLevels.data(), 3);
  tree.Record(set.solLevels[0], set.solutions.size(),
              [&](ByteWriter& r) { r.PutInt16(0, set.solVersion).PutText(2, "solutions", 80); });
  for (const Solution& solution : set.solutions) {
    tree.Record(set.solLevels[1], solution.chemicals.size(), [&](ByteWriter& r) {
      r.PutInt32(0, solution.number).PutText(4, solution.name, 80);
      r.PutFloat32(84, solution.value1).PutText(88, solution.text1, 30);
    });
    for (const Chemical& chemical : solution.chemicals) {
      tree.Record(set.solLevels[2], 0, [&](ByteWriter& r) {
        r.PutFloat32(0, chemical.value).PutText(4, chemical.name, 30);
      });
    }
  }
  return tree.Bytes();
}

bool WriteSet(const FileSet& set, const std::wstring& base) {
  // The && chain stops at the first file that fails, and files written before it stay on disk.
  bool written = WriteFileBytes(base + L".pul", PulTree(set)) &&
                 WriteFileBytes(base + L".dat", set.samples) &&
                 WriteFileBytes(base + L".pgf", PgfTree(set));
  if (set.withSolutions) written = written && WriteFileBytes(base + L".sol", SolTree(set));
  return written;
}

FileSet SimpleSet(int sweeps, int samples, bool leak, bool secondChannel, ByteOrder order) {
  FileSet set;
  set.SetOrder(order);
  set.rootTime = 100.0;
  // The three segments together last as long as one sweep at the interval of 1e-4 s: 300 samples
  // take 0.03 s, so each segment gets 0.01 s.
  const double third = samples * 1e-4 / 3.0;
  Stimulus stimulus{.name = "IV",
                    .interval = 1e-4,
                    .plannedSweeps = sweeps,
                    .triggers = {{.segment = 2}},
                    .adChannels = static_cast<std::int16_t>(secondChannel ? 2 : 1)};
  // The outer segments set holding and leave level at 0; their level is meant to come from the
  // series' holdingA.
  stimulus.segments = {{.holding = 1, .duration = third},
                       {.level = -0.02, .duration = third},
                       {.holding = 1, .duration = third}};
  set.stimuli.push_back(stimulus);
  Series series{.time = 110.0, .holdingA = -0.07, .text = "series", .unit0 = "A", .unit1 = "V"};
  for (int s = 1; s <= sweeps; ++s) {
    Sweep sweep{.time = 110.0 + s,
                .index = s,
                .leak = static_cast<std::int8_t>(leak ? 1 : 0),
                .secondChannel = static_cast<std::int8_t>(secondChannel ? 1 : 0),
                .samples = samples,
                .factor0 = 0.001,
                .factor1 = 0.01};
    // The order of the traces is fixed: channel 0, then leak, then channel 1. The largest stored
    // number is 100 * 299 + 999 = 30899, and sweep 300 starts from 0 again.
    std::vector<std::vector<double>> traces(1);
    // Within the 16-bit range for any number of sweeps and samples.
    for (int i = 0; i < samples; ++i) traces[0].push_back(100 * (s % 300) + i % 1000);
    if (leak) traces.emplace_back(static_cast<std::size_t>(samples), 1.0);
    if (secondChannel) {
      traces.emplace_back();
      for (int i = 0; i < samples; ++i) traces.back().push_back(-(i % 1000));
    }
    // Must come before the push_back, which copies the sweep together with the offset set here.
    set.AddSweepData(sweep, traces);
    series.sweeps.push_back(sweep);
  }
  set.groups.push_back({.label = "Cell 1", .text = "group text", .series = {series}});
  return set;
}

FileSet ExampleSet(ByteOrder order) {
  FileSet set;
  set.SetOrder(order);
  set.rootText = "made-up recording";
  set.rootTime = 1000000000.0;
  set.withSolutions = true;
  set.solutions = {
      {.number = 1, .name = "Ringer", .chemicals = {{.value = 140.0f, .name = "NaCl"}}},
      {.number = 2, .name = "K-gluconate"}};
  Stimulus stimulus{.name = "IV",
                    .interval = 5e-5,
                    .plannedSweeps = 3,
                    .triggers = {{.segment = 1}},
                    .adChannels = 2};
  // At 5e-5 s per sample the segments last 400, 1000 and 600 samples, which add up to the 2000 of
  // a sweep and put the step at samples 400 to 1399, as in the loop below. A change to one needs
  // the other changed too.
  stimulus.segments = {{.holding = 1, .duration = 0.02},
                       {.level = -0.06, .duration = 0.05, .levelIncrement = 0.01},
                       {.segmentClass = 1, .level = -0.07, .duration = 0.03}};
  set.stimuli.push_back(stimulus);
  Series series{.time = 1000000010.0,
                .holdingA = -0.07,
                .text = "example",
                .internalSolution = 2,
                .externalSolution = 1,
                .unit0 = "A",
                .unit1 = "V"};
  for (int s = 1; s <= 3; ++s) {
    Sweep sweep{.time = 1000000010.0 + 2 * s,
                .index = s,
                .leak = 1,
                .secondChannel = 1,
                .samples = 2000,
                .factor0 = 1e-12,
                .factor1 = 1e-4};
    std::vector<double> current, leak, voltage;
    for (int i = 0; i < 2000; ++i) {
      const bool step = i >= 400 && i < 1400;
      // The small remainders put a repeating ripple on the trace: during the step of sweep 2 the
      // stored numbers run from 1000 to 1012.
      current.push_back((step ? 500.0 * s : 0.0) + (i % 13));
      leak.push_back(-(i % 7));
      // Stored in units of factor1: -700 * 1e-4 is the holding level of -0.07.
      voltage.push_back(step ? -600.0 + 100.0 * s : -700.0);
    }
    set.AddSweepData(sweep, {current, leak, voltage});
    series.sweeps.push_back(sweep);
  }
  set.groups.push_back({.label = "Cell-1", .text = "example cell", .series = {series}});
  return set;
}

// Holds the solutions tree whatever withSolutions says, so the number of parts stays the same for
// every set.
std::vector<std::uint8_t> FuzzParts(const FileSet& set) {
  std::vector<std::uint8_t> parts;
  const std::string separator = "\n--part--\n";
  const std::vector<std::uint8_t> pieces[] = {PulTree(set), PgfTree(set), set.samples,
                                              SolTree(set)};
  for (const std::vector<std::uint8_t>& piece : pieces) {
    // Testing parts rather than counting pieces works because the first piece holds at least the
    // root record. A set without samples still gets the separators on both sides of its empty
    // piece, so the solutions remain the fourth part.
    if (!parts.empty()) parts.insert(parts.end(), separator.begin(), separator.end());
    parts.insert(parts.end(), piece.begin(), piece.end());
  }
  return parts;
}

}  // namespace pulsebuild
