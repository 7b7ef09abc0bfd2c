// Peak memory of opening a set whose recording tree of 4 MB is crafted to ask for the most
// records (see CraftedTree.h), in MiB above what the process held just before the open. The
// figure's floor is one MiB.
#include "Bench.h"
#include "CraftedTree.h"
#include "MemoryWatch.h"

namespace {

constexpr std::size_t kTreeBytes = 4000000;

double OpenRise(TreeFormat format) {
  SetFiles files;
  WriteCraftedSet(files, format, kTreeBytes);
  MemoryWatch watch;
  OpenCraftedSet(files, format);
  watch.Stop();
  return watch.RiseMiB();
}

const BenchRegistration kPatchMaster{
    "PatchMaster crafted tree of 4 MB, MiB above the process", 64,
    [](Bench& bench) { bench.Record(OpenRise(TreeFormat::kPatchMaster), 1.0); }};
const BenchRegistration kPulse{
    "Pulse crafted tree of 4 MB, MiB above the process", 64,
    [](Bench& bench) { bench.Record(OpenRise(TreeFormat::kPulse), 1.0); }};

}  // namespace
