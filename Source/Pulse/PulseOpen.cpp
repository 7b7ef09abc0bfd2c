// Opening a Pulse file set: the recording tree, the sample file, the optional solutions tree and
// the stimulus tree, each tree walked into records a window of its file at a time.
#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

#include "Common/File.h"
#include "Common/FileSet.h"
#include "Common/TreeFile.h"
#include "Pulse/PulseReader.h"

namespace {

constexpr int kPulLevels = 4;
constexpr int kPgfLevels = 3;
constexpr int kSolLevels = 3;
// The oldest tree versions the reader reads.
constexpr std::int32_t kMinTreeVersion = 7;
constexpr std::int32_t kMinSolutionsVersion = 1;
// Sweep records longer than this carry the values at 200 and 208.
constexpr std::int32_t kSweepLevelWithTail = 208;
// The data format at 174 counts only with bit 3 of the flag word; bit 4 marks little-endian
// samples.
constexpr std::int32_t kSweepFormatValid = 8;
constexpr std::int32_t kSweepLittleEndian = 16;

constexpr PulseValueReader kAsStored{PulseReadInt16, PulseReadInt32, PulseReadFloat32,
                                     PulseReadFloat64};
constexpr PulseValueReader kReversed{PulseSwapInt16, PulseSwapInt32, PulseSwapFloat32,
                                     PulseSwapFloat64};

ByteView Bytes(const void* bytes, std::size_t size, ByteOrder order) {
  return ByteView(bytes, size, order);
}

int FromStep(TreeStep step) {
  switch (step) {
    case TreeStep::kOk: return kPulseOk;
    case TreeStep::kNoMemory: return kPulseNoMemory;
    // The walk's caller tells a short file from another failed read.
    case TreeStep::kReadFailed: return kPulseSystemError;
    default: return kPulseCorrupt;
  }
}

// The next record of the level, with its children allocated and zeroed.
template <typename Child>
int Enter(TreeWalker& walker, int level, ByteOrder order, ByteView* record,
          std::vector<Child>* children) {
  const int status = FromStep(walker.Enter(level, record, children));
  if (status != kPulseOk) return status;
  *record = record->WithOrder(order);
  return kPulseOk;
}

// Parses each child in turn; on a failure the children after the failing one are dropped.
template <typename Child, typename Parse>
int ParseChildren(std::vector<Child>& children, Parse parse) {
  for (std::size_t i = 0; i < children.size(); ++i) {
    if (const int status = parse(children[i])) {
      children.resize(i + 1);
      return status;
    }
  }
  return kPulseOk;
}

int PulseParseSweep(PulseSweepRecord& sweep, TreeWalker& walker, ByteOrder order) {
  ByteView r;
  std::vector<char> none;
  if (const int status = Enter(walker, 3, order, &r, &none)) return status;
  sweep.time = r.Float64(0);
  sweep.stimulus = r.Int32(8);
  sweep.index = r.Int32(12);
  sweep.value16 = r.Int32(16);
  sweep.leak = r.Int8(20);
  sweep.secondChannel = r.Int8(21);
  sweep.label = r.Text(22, 14);
  sweep.sampleCount = r.Int32(36);
  if (const std::int32_t override = r.Int32(120); override != 0) sweep.sampleCount = override;
  // A damaged count of fewer than no samples leaves that sweep empty; the rest of the set reads.
  if (sweep.sampleCount < 0) sweep.sampleCount = 0;
  sweep.dataOffset = r.UInt32(40);
  sweep.factor0 = r.Float64(48);
  sweep.factor1 = r.Float64(56);
  const std::int32_t flags = r.Int32(128);
  sweep.littleEndian = (flags & kSweepLittleEndian) != 0 ? 1 : 0;
  sweep.dataFormat = (flags & kSweepFormatValid) != 0 ? r.Int8(174) : 0;
  sweep.value64 = r.Float64(64);
  sweep.value72 = r.Float64(72);
  sweep.value80 = r.Float64(80);
  sweep.value88 = r.Float64(88);
  sweep.online1Second = r.Float64(104);
  sweep.online1First = r.Float64(112);
  sweep.online2Second = r.Float64(142);
  sweep.online2First = r.Float64(150);
  sweep.value176 = r.Float64(176);
  if (walker.LevelSize(3) > kSweepLevelWithTail) {
    sweep.value200 = r.Float64(200);
    sweep.value208 = r.Float64(208);
  }
  return kPulseOk;
}

int PulseParseSeries(PulseSeriesRecord& series, TreeWalker& walker, ByteOrder order) {
  ByteView r;
  if (const int status = Enter(walker, 2, order, &r, &series.sweeps)) return status;
  series.time = r.Float64(0);
  series.value8 = r.Float64(8);
  series.holdingA = r.Float64(16);
  series.holdingB = r.Float64(24);
  series.value32 = r.Float64(32);
  series.value40 = r.Float64(40);
  series.value48 = r.Float64(48);
  series.value56 = r.Float64(56);
  series.value64 = r.Float64(64);
  series.user1 = {r.Float64(72), r.Text(80, 14), r.Text(94, 2)};
  series.user2 = {r.Float64(96), r.Text(104, 14), r.Text(118, 2)};
  series.holdingMode = r.Int8(120);
  series.text = r.Text(122, 80);
  series.internalSolution = r.Int8(306);
  series.externalSolution = r.Int8(310);
  series.unit0 = r.Text(314, 2);
  series.unit1 = r.Text(316, 2);
  return ParseChildren(series.sweeps, [&](PulseSweepRecord& sweep) {
    return PulseParseSweep(sweep, walker, order);
  });
}

int PulseParseGroup(PulseGroupRecord& group, TreeWalker& walker, ByteOrder order) {
  ByteView r;
  if (const int status = Enter(walker, 1, order, &r, &group.series)) return status;
  group.label = r.Text(0, 14);
  group.text = r.Text(14, 80);
  group.code = r.Int32(94);
  return ParseChildren(group.series, [&](PulseSeriesRecord& series) {
    return PulseParseSeries(series, walker, order);
  });
}

int PulseParseSegment(PulseSegmentRecord& segment, TreeWalker& walker, ByteOrder order) {
  ByteView r;
  std::vector<char> none;
  if (const int status = Enter(walker, 2, order, &r, &none)) return status;
  segment.segmentClass = r.Int8(0);
  segment.holding = r.Int8(1);
  segment.level = r.Float64(2);
  segment.duration = r.Float64(10);
  segment.levelFactor = r.Float64(18);
  segment.levelIncrement = r.Float64(26);
  segment.durationFactor = r.Float64(34);
  segment.durationIncrement = r.Float64(42);
  return kPulseOk;
}

int PulseParseStimulus(PulseStimulusRecord& stimulus, TreeWalker& walker, ByteOrder order) {
  ByteView r;
  if (const int status = Enter(walker, 1, order, &r, &stimulus.segments)) return status;
  stimulus.name = r.Text(14, 14);
  stimulus.sampleInterval = r.Float64(28);
  stimulus.value44 = r.Float64(44);
  stimulus.plannedSweeps = r.Int32(52);
  stimulus.value56 = r.Int32(56);
  stimulus.value60 = r.Int32(60);
  stimulus.text68 = r.Text(68, 14);
  stimulus.value82 = r.Int32(82);
  stimulus.value1 = r.Int32(90);
  stimulus.value2 = r.Float64(94);
  stimulus.value3 = r.Float64(102);
  stimulus.value4 = r.Int8(110);
  stimulus.value5 = r.Int8(111);
  stimulus.value6 = r.Float64(112);
  for (std::size_t t = 0; t < kPulseTriggers; ++t) {
    const ByteView entry = r.Sub(120 + 28 * t, 28);
    stimulus.triggers[t] = {entry.Int16(0), entry.Float64(2), entry.Float64(10), entry.Float64(18),
                            entry.Int16(26)};
  }
  stimulus.triggerCount = r.Int16(204);
  stimulus.wordA = r.Int16(206);
  stimulus.wordB = r.Int16(208);
  stimulus.incrementMode = r.Int8(211);
  stimulus.adChannels = r.Int16(220);
  stimulus.levelMode = r.Int8(223);
  stimulus.geometric = r.Int8(225);
  stimulus.value226 = r.Int16(226);
  stimulus.adValue0 = r.Int16(372);
  stimulus.adValue1 = r.Int16(374);
  r.Copy(232, stimulus.bytes232.data(), stimulus.bytes232.size());
  stimulus.holdingIncrement = r.Float32(236);
  stimulus.value366 = r.Int8(366);
  stimulus.value368 = r.Int16(368);
  stimulus.flags = r.Int16(242);
  stimulus.wavePeriod = r.Float64(244);
  stimulus.waveAmplitude = r.Float64(252);
  stimulus.fixedHolding = r.Int8(261);
  return ParseChildren(stimulus.segments, [&](PulseSegmentRecord& segment) {
    return PulseParseSegment(segment, walker, order);
  });
}

int PulseParseChemical(PulseChemicalRecord& chemical, TreeWalker& walker, ByteOrder order) {
  ByteView r;
  std::vector<char> none;
  if (const int status = Enter(walker, 2, order, &r, &none)) return status;
  chemical.value = r.Float32(0);
  chemical.name = r.Text(4, 30);
  return kPulseOk;
}

int PulseParseSolution(PulseSolutionRecord& solution, TreeWalker& walker, ByteOrder order) {
  ByteView r;
  if (const int status = Enter(walker, 1, order, &r, &solution.chemicals)) return status;
  solution.number = r.Int32(0);
  solution.name = r.Text(4, 80);
  solution.value1 = r.Float32(84);
  solution.text1 = r.Text(88, 30);
  solution.value2 = r.Float32(118);
  solution.text2 = r.Text(122, 30);
  solution.value3 = r.Float32(152);
  return ParseChildren(solution.chemicals, [&](PulseChemicalRecord& chemical) {
    return PulseParseChemical(chemical, walker, order);
  });
}

// The root of the ".pul" tree: the version and text of the file, then its groups.
int PulseParseTreeRoot(PulseHandle* handle, TreeWalker& walker) {
  ByteView root;
  if (const int status = Enter(walker, 0, handle->order, &root, &handle->groups)) return status;
  handle->version = root.Int16(0);
  if (handle->version < kMinTreeVersion) return kPulseOldVersion;
  handle->versionName = root.Text(2, 14);
  handle->rootText = root.Text(30, 400);
  handle->rootTime = root.Float64(430);
  const ByteOrder order = handle->order;
  return ParseChildren(handle->groups, [&](PulseGroupRecord& group) {
    return PulseParseGroup(group, walker, order);
  });
}

// The root of the ".pgf" tree and its stimuli.
int PulseParseStimulusRoot(PulseHandle* handle, TreeWalker& walker) {
  ByteView root;
  if (const int status = Enter(walker, 0, handle->order, &root, &handle->stimuli)) return status;
  if (root.Int16(0) < kMinTreeVersion) return kPulseOldVersion;
  const ByteOrder order = handle->order;
  return ParseChildren(handle->stimuli, [&](PulseStimulusRecord& stimulus) {
    return PulseParseStimulus(stimulus, walker, order);
  });
}

// The root of the solutions tree and its solutions. A root of too old a version gives no
// solutions at all.
int PulseParseSolutionsRoot(PulseHandle* handle, TreeWalker& walker) {
  ByteView root;
  if (const int status = Enter(walker, 0, handle->order, &root, &handle->solutions)) return status;
  if (root.Int16(0) < kMinSolutionsVersion) {
    handle->solutions.clear();
    return kPulseOk;
  }
  handle->solutionsText = root.Text(2, 80);
  const ByteOrder order = handle->order;
  return ParseChildren(handle->solutions, [&](PulseSolutionRecord& solution) {
    return PulseParseSolution(solution, walker, order);
  });
}

// The solutions tree as far as it reads: what the walk reads before damage stays, and the
// damage is not reported. A file that cannot be read gives no solutions.
int PulseWalkSolutions(PulseHandle* handle, TreeWalker& walker) {
  if (PulseParseSolutionsRoot(handle, walker) != kPulseSystemError) return kPulseOk;
  handle->solutions.clear();
  handle->solutionsText.clear();
  return kPulseSystemError;
}

// A tree file's read that met the end of the file early is damage; any other is the system's.
int ReadFailure(PulseHandle* handle, SystemError error) {
  if (error == kErrorHandleEof) return kPulseCorrupt;
  handle->lastError = error;
  return kPulseSystemError;
}

std::vector<std::int32_t> Levels(const auto& sizes) { return {sizes.begin(), sizes.end()}; }

using TreeHeaderCheck = int (*)(PulseHandle*, const std::uint8_t*, const std::uint8_t*);
using TreeRootParse = int (*)(PulseHandle*, TreeWalker&);

// Checks the header of an open tree file, which stores the levels' sizes, and walks its records
// from the root on; the file stays open.
template <std::size_t N>
int WalkTree(PulseHandle* handle, FileHandle file, TreeHeaderCheck header,
             const std::array<std::int32_t, N>& levels, TreeRootParse parse) {
  std::int64_t size = 0;
  if (const SystemError error = FileGetSize(file, &size)) {
    handle->lastError = error;
    return kPulseSystemError;
  }
  // Only the low 32 bits of a tree file's size count.
  TreeSource source(file, 0, static_cast<std::uint32_t>(size), ByteOrder::kLittle);
  ByteView head;
  switch (source.Head(TreeHeaderSize(static_cast<int>(N)), &head)) {
    case TreeStep::kOk: break;
    case TreeStep::kReadFailed: return ReadFailure(handle, source.ReadError());
    default: return kPulseNoMemory;
  }
  if (const int status = header(handle, head.Data(), head.Data() + head.Size())) return status;
  source.SetOrder(handle->order);
  TreeWalker walker(std::move(source), TreeHeaderSize(static_cast<int>(N)), Levels(levels));
  const int status = parse(handle, walker);
  // The walk reports every failed read as a system error; which it was, the source knows.
  return status == kPulseSystemError ? ReadFailure(handle, walker.ReadError()) : status;
}

// Checks a header in the given order and stores its level sizes.
template <std::size_t N>
int ReadLevels(const std::uint8_t* start, const std::uint8_t* end, ByteOrder order,
               std::array<std::int32_t, N>* levels) {
  std::vector<std::int32_t> sizes;
  const ByteView image(start, static_cast<std::size_t>(end - start));
  switch (ReadTreeLevels(image, order, static_cast<int>(N), &sizes)) {
    case TreeHeaderResult::kOk: break;
    case TreeHeaderResult::kShort: return kPulseNotPulse;
    default: return kPulseCorrupt;
  }
  for (std::size_t i = 0; i < N; ++i) (*levels)[i] = sizes[i];
  return kPulseOk;
}

void ChooseOrder(PulseHandle* handle, ByteOrder order) {
  handle->order = order;
  handle->readers = order == ByteOrder::kLittle ? kAsStored : kReversed;
}

int OpenFile(PulseHandle* handle, FileHandle* file, const wchar_t* path, const wchar_t* extension,
             int missing) {
  const SystemError error = FileOpen(file, FileSetPath(path, extension).c_str(), kFileReadOnly);
  if (error == 0) return kPulseOk;
  *file = nullptr;
  if (error == kErrorFileNotFound) return missing;
  handle->lastError = error;
  return kPulseSystemError;
}

int LoadSolutions(PulseHandle* handle, const wchar_t* path) {
  FileHandle file = nullptr;
  const SystemError error = FileOpen(&file, FileSetPath(path, L".sol").c_str(), kFileReadOnly);
  if (error != 0) {
    handle->lastError = error;
    return kPulseSystemError;
  }
  // Closed on every way out, also when the walk runs out of memory and throws.
  const std::unique_ptr<void, int (*)(FileHandle)> closer(file, FileClose);
  return WalkTree(handle, file, PulseReadSolutionsHeader, handle->solLevels, PulseWalkSolutions);
}

int LoadTrees(PulseHandle* handle, const wchar_t* path) {
  int status =
      WalkTree(handle, handle->pulFile, PulseReadTreeHeader, handle->pulLevels, PulseParseTreeRoot);
  if (status != kPulseOk) return status;
  if (handle->groups.empty()) return kPulseNoData;
  if ((status = OpenFile(handle, &handle->datFile, path, L".dat", kPulseNoDatFile))) return status;
  if (const SystemError error = FileGetSize(handle->datFile, &handle->datSize)) {
    handle->lastError = error;
    return kPulseSystemError;
  }
  // A missing or damaged solutions file leaves the set without (some of) its solutions.
  PulseLoadSolutionsFile(handle, path);
  if ((status = OpenFile(handle, &handle->pgfFile, path, L".pgf", kPulseNoPgfFile))) return status;
  return WalkTree(handle, handle->pgfFile, PulseReadStimulusHeader, handle->pgfLevels,
                  PulseParseStimulusRoot);
}

}  // namespace

std::int16_t PulseReadInt16(const void* bytes) {
  return Bytes(bytes, 2, ByteOrder::kLittle).Int16(0);
}
std::int32_t PulseReadInt32(const void* bytes) {
  return Bytes(bytes, 4, ByteOrder::kLittle).Int32(0);
}
double PulseReadFloat32(const void* bytes) {
  return Bytes(bytes, 4, ByteOrder::kLittle).Float32(0);
}
double PulseReadFloat64(const void* bytes) {
  return Bytes(bytes, 8, ByteOrder::kLittle).Float64(0);
}
std::int16_t PulseSwapInt16(const void* bytes) { return Bytes(bytes, 2, ByteOrder::kBig).Int16(0); }
std::int32_t PulseSwapInt32(const void* bytes) { return Bytes(bytes, 4, ByteOrder::kBig).Int32(0); }
double PulseSwapFloat32(const void* bytes) { return Bytes(bytes, 4, ByteOrder::kBig).Float32(0); }
double PulseSwapFloat64(const void* bytes) { return Bytes(bytes, 8, ByteOrder::kBig).Float64(0); }

int PulseCreate(PulseHandle** handle) {
  try {
    *handle = new PulseHandle;
  } catch (const std::bad_alloc&) {
    *handle = nullptr;
    return kPulseNoMemory;
  }
  return kPulseOk;
}

void PulseDestroy(PulseHandle* handle) {
  if (handle == nullptr) return;
  PulseClose(handle);
  delete handle;
}

int PulseGetInterfaceVersion() { return 9; }

int PulseReadTreeHeader(PulseHandle* handle, const std::uint8_t* start, const std::uint8_t* end) {
  if (end - start < static_cast<std::ptrdiff_t>(TreeHeaderSize(kPulLevels))) return kPulseNotPulse;
  const std::optional<ByteOrder> order = TreeMagicOrder(ByteView(start, 4));
  if (!order) return kPulseNotPulse;
  ChooseOrder(handle, *order);
  handle->pulOrder = *order;
  return ReadLevels(start, end, *order, &handle->pulLevels);
}

int PulseReadSolutionsHeader(PulseHandle* handle, const std::uint8_t* start,
                             const std::uint8_t* end) {
  if (end - start < static_cast<std::ptrdiff_t>(TreeHeaderSize(kSolLevels))) return kPulseNotPulse;
  const std::optional<ByteOrder> order = TreeMagicOrder(ByteView(start, 4));
  if (!order) return kPulseNotPulse;
  ChooseOrder(handle, *order);
  return ReadLevels(start, end, *order, &handle->solLevels);
}

int PulseReadStimulusHeader(PulseHandle* handle, const std::uint8_t* start,
                            const std::uint8_t* end) {
  if (end - start < static_cast<std::ptrdiff_t>(TreeHeaderSize(kPgfLevels))) return kPulseNotPulse;
  const std::optional<ByteOrder> own = TreeMagicOrder(ByteView(start, 4));
  if (!own) return kPulseNotPulse;
  // The stimulus tree is written in the recording tree's byte order; its own magic decides only
  // when the level count makes sense in that order alone.
  ByteOrder order = handle->pulOrder;
  const ByteView image(start, static_cast<std::size_t>(end - start));
  if (image.WithOrder(order).Int32(4) != kPgfLevels && image.WithOrder(*own).Int32(4) == kPgfLevels)
    order = *own;
  ChooseOrder(handle, order);
  return ReadLevels(start, end, order, &handle->pgfLevels);
}

int PulseLoadSolutionsFile(PulseHandle* handle, const wchar_t* path) {
  if (path == nullptr) return kPulseNoPath;
  // The solutions are an extra to the recording: a solutions file whose records cannot be held
  // leaves the set without any, and never fails what called for them.
  try {
    return LoadSolutions(handle, path);
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  handle->solutions.clear();
  handle->solutionsText.clear();
  return kPulseNoMemory;
}

int PulseLoadSolutions(PulseHandle* handle, const wchar_t* path) {
  handle->solutions.clear();
  handle->solutionsText.clear();
  return PulseLoadSolutionsFile(handle, path);
}

int PulseOpen(PulseHandle* handle, const wchar_t* path) {
  if (handle->pulFile != nullptr) return kPulseAlreadyOpen;
  if (path == nullptr) return kPulseNoPath;
  int status = kPulseNoMemory;
  try {
    status = OpenFile(handle, &handle->pulFile, path, L".pul", kPulseNoPulFile);
    if (status == kPulseOk) status = LoadTrees(handle, path);
  } catch (const std::bad_alloc&) {
    status = kPulseNoMemory;
  }
  if (status != kPulseOk) {
    PulseClose(handle);
    return status;
  }
  handle->open = true;
  return kPulseOk;
}

void PulseClose(PulseHandle* handle) {
  handle->open = false;
  handle->groups.clear();
  handle->stimuli.clear();
  handle->solutions.clear();
  handle->groups.shrink_to_fit();
  handle->stimuli.shrink_to_fit();
  handle->solutions.shrink_to_fit();
  for (FileHandle* file : {&handle->pulFile, &handle->pgfFile, &handle->datFile}) {
    if (*file != nullptr) FileClose(*file);
    *file = nullptr;
  }
  handle->datSize = 0;
  handle->group = nullptr;
  handle->series = nullptr;
  handle->sweep = nullptr;
}
