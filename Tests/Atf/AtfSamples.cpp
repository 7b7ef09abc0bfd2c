// The made-up ATF recording that Scripts/build leaves in build/samples, and the fuzz seeds.
#include <string>
#include <vector>

#include "Builders/AtfText.h"
#include "Builders/Samples.h"
#include "Builders/TempFile.h"

namespace {

// Copies by length, so a null character would not end the data early.
std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// The text is built only when the lambda is called with a path, and the result of the write goes
// back to the caller.
const SampleRegistration kSample{"sample.atf", [](const std::wstring& path) {
                                   return WriteFileBytes(path, Bytes(AtfRecordingText(6, 8, 400)));
                                 }};

const SeedRegistration kRecording{"atf", "recording",
                                  [] { return Bytes(AtfRecordingText(3, 5, 4)); }};
// One small text gathers the odd cells: an exponent, N/A, a blank, Error, a quoted text and a
// number without a leading zero. Lines end in a bare line feed, and the last one has no line end.
const SeedRegistration kMixed{"atf", "mixed-cells", [] {
                                return Bytes(AtfTextBuilder()
                                                 .LineEnd("\n")
                                                 .Record("first")
                                                 .Titles({"t", "v", "note"})
                                                 .Row({"1.5e3", "N/A", "a"})
                                                 .Row({"", "Error", "\"b\""})
                                                 .Row({".5", "-2", ""})
                                                 .NoFinalLineEnd()
                                                 .Text());
                              }};

}  // namespace
