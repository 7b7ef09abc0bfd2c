// Opening an ATF recording of 50 MB, against reading its bytes and turning every field of its
// data lines into a number with the C library's strtod.
#include <cstdlib>
#include <cstring>
#include <memory>

#include "Atf/ATFReader.h"
#include "Bench.h"
#include "Builders/AtfText.h"
#include "Builders/TempFile.h"
#include "Common/File.h"

namespace {

constexpr int kColumns = 38;
constexpr int kRecords = 31;

const BenchRegistration kOpen{
    "ATF reader, open a recording of 50 MB", 0.5, [](Bench& bench) {
      // Rows enough for 50 MB of text.
      const std::string sample = AtfRecordingText(kColumns, kRecords, 1000);
      const int rows = static_cast<int>(50.0e6 / (double(sample.size()) / 1000));
      TempFile file(".atf");
      file.Write(AtfRecordingText(kColumns, kRecords, rows));
      volatile double sum = 0;
      bench.Compare(
          [&] {
            ATFReader reader;
            BenchRequire(reader.Open(file.Path().c_str()) == 0, "ATF open");
            reader.Close();
          },
          [&] {
            FileHandle handle = nullptr;
            FileOpen(&handle, file.Path().c_str(), kFileReadOnly);
            std::int64_t size = 0;
            FileGetSize(handle, &size);
            const auto text = std::make_unique<char[]>(static_cast<std::size_t>(size) + 1);
            FileReadExact(handle, text.get(), static_cast<std::uint32_t>(size));
            FileClose(handle);
            text[static_cast<std::size_t>(size)] = 0;
            // The fields after the two counting lines, the header records and the titles.
            const char* at = text.get();
            for (int line = 0; line < 3 + kRecords; ++line) at = std::strchr(at, '\n') + 1;
            const char* end = text.get() + size;
            double total = 0;
            while (at < end) {
              char* next = nullptr;
              total += std::strtod(at, &next);
              at = next + 1;
            }
            sum = total;
          });
    }};

}  // namespace
