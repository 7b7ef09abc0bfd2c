/*
 * Writes an ordinary small file set, replaces its .pul file with a tree of inflated child counts,
 * and opens the set through the format's reader to see that it is refused. WriteCraftedSet has to
 * run before OpenCraftedSet on the same SetFiles, whose destructor deletes the companion files. A
 * failed write or an unexpected status ends the process through BenchRequire.
 */
#include "CraftedTree.h"

#include "Bench.h"
#include "Builders/ByteWriter.h"
#include "Builders/PatchMasterBuilder.h"
#include "Builders/PulseBuilder.h"
#include "PatchMaster/PatchMasterReader.h"
#include "PatchMaster/PatchMasterTrees.h"
#include "Pulse/PulseReader.h"

std::vector<std::uint8_t> CraftedTree(std::size_t bytes, int levels, int versionBytes,
                                      std::int32_t rootVersion) {
  ByteWriter out;
  out.PutText(0, "eerT", 4).PutInt32(4, levels);
  out.PutInt32(8, versionBytes);
  for (int level = 1; level < levels; ++level) out.PutInt32(8 + 4 * std::size_t(level), 0);
  std::size_t at = 8 + 4 * std::size_t(levels);
  if (versionBytes == 2) {
    out.PutInt16(at, static_cast<std::int16_t>(rootVersion));
  } else {
    out.PutInt32(at, rootVersion);
  }
  // With 40 bytes, 4 levels and a 2-byte version, counts start at 26: (40 - 26 - 4) / 4 = 2, then
  // 1 at 30 and 0 at 34.
  at += std::size_t(versionBytes);
  // Each count: the words that follow it, each of which could be a child's own count.
  for (; at + 4 <= bytes; at += 4)
    out.PutInt32(at, static_cast<std::int32_t>((bytes - at - 4) / 4));
  // The loop can stop up to three bytes short, so the size is set here.
  out.Resize(bytes);
  return out.Bytes();
}

SetFiles::~SetFiles() {
  for (const char* extension : {".pul", ".pgf", ".sol"}) RemoveFile(dat_.WithExtension(extension));
}

void WriteCraftedSet(const SetFiles& files, TreeFormat format, std::size_t bytes) {
  const bool patchMaster = format == TreeFormat::kPatchMaster;
  // The builder's set goes first, since the crafted tree must overwrite the .pul file it wrote.
  const bool written =
      patchMaster ? pmbuild::WriteSeparate(pmbuild::SimpleSet(1, 10), files.Base())
                  : pulsebuild::WriteSet(pulsebuild::SimpleSet(1, 10, false, false), files.Base());
  const std::vector<std::uint8_t> tree =
      patchMaster ? CraftedTree(bytes, kPatchMasterPulLevels, 4, kPatchMasterMinVersion)
                  : CraftedTree(bytes, 4, 2, 9);
  BenchRequire(written && WriteFileBytes(files.With(".pul"), tree), "crafted set");
}

void OpenCraftedSet(const SetFiles& files, TreeFormat format) {
  if (format == TreeFormat::kPatchMaster) {
    PatchMasterReader reader;
    const int status = reader.Open(files.Path().c_str());
    BenchRequire(status != kPatchMasterOk && status != kPatchMasterNoMemory,
                 "PatchMaster crafted tree reported damaged");
    return;
  }
  PulseHandle* reader = nullptr;
  PulseCreate(&reader);
  const int status = PulseOpen(reader, files.Path().c_str());
  PulseDestroy(reader);
  BenchRequire(status != kPulseOk && status != kPulseNoMemory,
               "Pulse crafted tree reported damaged");
}
