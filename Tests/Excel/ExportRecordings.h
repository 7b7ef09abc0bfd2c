// A made-up recording of each format with what it takes to import it through the library's
// export, for the tests that run every format through the same steps.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Builders/TempFile.h"
#include "Host/HostWorksheet.h"

struct SetFile {
  std::string extension;
  std::vector<std::uint8_t> bytes;
};

struct ExportRecording {
  const char* name;
  const char* exportName;
  const wchar_t* signatureName;  // remembered choices to forget first; none for ATF
  int importButton;
  // The file that the file dialog picks comes first; the rest of its set lies beside it.
  std::vector<SetFile> files;
  // Text formats: a cut inside a number leaves a shorter number, which the file then holds.
  bool binary = true;
};

// ABF in both header generations, ATF, Korvane, PatchMaster as a bundle and as separate files,
// Pulse and SON.
std::vector<ExportRecording> ExportRecordings();

// The recording's set on disk, with one of its files replaced by other bytes, removed again
// when it goes.
class RecordingOnDisk {
 public:
  RecordingOnDisk(const ExportRecording& recording, std::size_t replaced,
                  const std::vector<std::uint8_t>& bytes);
  explicit RecordingOnDisk(const ExportRecording& recording)
      : RecordingOnDisk(recording, 0, recording.files[0].bytes) {}
  RecordingOnDisk(const RecordingOnDisk&) = delete;
  RecordingOnDisk& operator=(const RecordingOnDisk&) = delete;
  ~RecordingOnDisk();
  const std::wstring& Path() const { return file_.Path(); }

 private:
  TempFile file_;
  std::vector<std::wstring> beside_;
};
