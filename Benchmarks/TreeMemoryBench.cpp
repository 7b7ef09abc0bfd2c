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
  // The watch looks every millisecond, and an open may take less: it is repeated for a tenth of
  // a second, so that the watch sees its peak however short each open is.
  MemoryWatch watch;
  const double start = Now();
  do {
    OpenCraftedSet(files, format);
  } while (Now() - start < 0.1);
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
