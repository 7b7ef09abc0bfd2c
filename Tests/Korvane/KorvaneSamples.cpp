// The made-up Korvane recording that Scripts/build leaves in build/samples (the newest layout,
// which holds everything the import shows), and one fuzz seed of each layout.
#include <string>
#include <vector>

#include "Builders/KorvaneBuilder.h"
#include "Builders/Samples.h"
#include "Builders/TempFile.h"

namespace {

const SampleRegistration kSample{"sample.korvane", [](const std::wstring& path) {
                                   return WriteFileBytes(
                                       path, BuildKorvaneFile(KorvaneExampleRecording(), 5));
                                 }};

const SeedRegistration kLayout1{"korvane", "layout-1",
                                [] { return BuildKorvaneFile(KorvaneExampleRecording(), 1); }};
const SeedRegistration kLayout2{"korvane", "layout-2",
                                [] { return BuildKorvaneFile(KorvaneExampleRecording(), 2); }};
const SeedRegistration kLayout4{"korvane", "layout-4",
                                [] { return BuildKorvaneFile(KorvaneExampleRecording(), 4); }};
const SeedRegistration kLayout5{"korvane", "layout-5",
                                [] { return BuildKorvaneFile(KorvaneExampleRecording(), 5); }};

}  // namespace
