// Opening a full-size ATF recording (38 columns, 300,000 rows), against reading its bytes.
#include <memory>

#include "Atf/ATFReader.h"
#include "Bench.h"
#include "Builders/AtfText.h"
#include "Builders/TempFile.h"
#include "Common/File.h"

namespace {

const BenchRegistration kOpen{
    "ATF reader, open a 38 x 300,000 recording", 8.0, [](Bench& bench) {
      TempFile file(".atf");
      file.Write(AtfRecordingText(38, 31, 300000));
      bench.Compare(
          [&] {
            ATFReader reader;
            reader.Open(file.Path().c_str());
            reader.Close();
          },
          [&] {
            FileHandle handle = nullptr;
            FileOpen(&handle, file.Path().c_str(), kFileReadOnly);
            std::int64_t size = 0;
            FileGetSize(handle, &size);
            const auto bytes = std::make_unique<char[]>(static_cast<std::size_t>(size) + 1);
            FileReadExact(handle, bytes.get(), static_cast<std::uint32_t>(size));
            FileClose(handle);
          });
    }};

}  // namespace
