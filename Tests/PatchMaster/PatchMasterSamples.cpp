// The made-up PatchMaster recording that Scripts/build leaves in build/samples, as one bundle,
// and fuzz seeds of both byte orders.
#include "Builders/PatchMasterBuilder.h"
#include "Builders/Samples.h"
#include "Builders/TempFile.h"

#include <string>
#include <vector>

namespace {

const SampleRegistration kSample{"sample.dat", [](const std::wstring& path) {
                                   return WriteFileBytes(path,
                                                         pmbuild::Bundle(pmbuild::ExampleSet()));
                                 }};

const SeedRegistration kLittle{"patchmaster", "bundle-little",
                               [] { return pmbuild::Bundle(pmbuild::ExampleSet()); }};
const SeedRegistration kBig{
    "patchmaster", "bundle-big",
    [] { return pmbuild::Bundle(pmbuild::ExampleSet(ByteOrder::kBig), ByteOrder::kBig); }};

// The three separate files, as the fuzz target's parts: ".dat", ".pul", ".pgf".
const SeedRegistration kSeparate{
    "patchmaster", "separate", [] {
      const pmbuild::FileSet set = pmbuild::ExampleSet();
      std::vector<std::uint8_t> parts = set.samples;
      for (const auto& tree : {pmbuild::PulTree(set), pmbuild::PgfTree(set)}) {
        const std::string separator = "\n--part--\n";
        parts.insert(parts.end(), separator.begin(), separator.end());
        parts.insert(parts.end(), tree.begin(), tree.end());
      }
      return parts;
    }};

}  // namespace
