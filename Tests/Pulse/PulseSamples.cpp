// The made-up Pulse recording that Scripts/build leaves in build/samples (sample-pulse.dat with
// its .pul, .pgf and .sol files), and fuzz seeds of both byte orders.
#include <string>

#include "Builders/PulseBuilder.h"
#include "Builders/Samples.h"

namespace {

const SampleRegistration kSample{"sample-pulse.dat", [](const std::wstring& path) {
                                   return pulsebuild::WriteSet(pulsebuild::ExampleSet(),
                                                               path.substr(0, path.size() - 4));
                                 }};

const SeedRegistration kLittle{"pulse", "little",
                               [] { return pulsebuild::FuzzParts(pulsebuild::ExampleSet()); }};
const SeedRegistration kBig{
    "pulse", "big", [] { return pulsebuild::FuzzParts(pulsebuild::ExampleSet(ByteOrder::kBig)); }};

}  // namespace
