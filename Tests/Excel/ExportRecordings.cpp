/*
 * Builds small recordings in memory with the format builders and writes a chosen one to disk for
 * an import. ExportRecordings pairs the bytes of each set with the export, the dialog button and
 * the signature setting that its import needs. RecordingOnDisk then puts one such set under a
 * common file name, with the bytes of one file swapped for those the caller passes. The object has
 * to live until the import has returned, since its destructor removes the files.
 */
#include "ExportRecordings.h"

#include "Builders/AbfBuilder.h"
#include "Builders/AtfText.h"
#include "Builders/KorvaneBuilder.h"
#include "Builders/PatchMasterBuilder.h"
#include "Builders/PulseBuilder.h"
#include "Builders/SonBuilder.h"
#include "Common/Windows.h"
#include "Korvane/KorvaneImportDialog.h"
#include "Son/Filing/SonFormat.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes TextBytes(const std::string& text) { return {text.begin(), text.end()}; }

// The import dialog lists the event-like channels before the waveforms and starts on the first,
// so the waveform and the markers are two recordings, each imported by default.
Bytes SonWaveform() {
  // The samples run from 1 to 2094 in steps of 7, so no two in a run are equal and a value from
  // the wrong place shows. A run of 300 does not fit one block of 256, and the second run starts
  // at 5000, apart from the first.
  SonFileBuilder builder(6);
  SonBuilderChannel& adc = builder.Channel(0, kSonAdc);
  adc.title = "Ramp";
  adc.divide = 10;
  adc.blockSize = 256;
  std::vector<std::int16_t> samples(300);
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<std::int16_t>(7 * i + 1);
  builder.AddSamples(0, 0, samples);
  builder.AddSamples(0, 5000, samples);
  return builder.Build();
}

// Twelve text markers at 10, 60 and so on up to 560, in rising order. The longest text, such as
// note 11, has 7 characters and fits the 16 extra bytes. A second channel holds plain events.
Bytes SonMarkers() {
  SonFileBuilder builder(6);
  SonBuilderChannel& notes = builder.Channel(0, kSonTextMark);
  notes.extraBytes = 16;
  notes.blockSize = 64;
  std::vector<SonBuilderMarker> items;
  for (int i = 0; i < 12; ++i) {
    const std::string text = "note " + std::to_string(i);
    items.push_back({10 + 50 * i, {static_cast<std::uint8_t>(i), 0, 0, 0}, TextBytes(text)});
  }
  builder.AddMarkers(0, items);
  builder.Channel(1, kSonEventRise).blockSize = 64;
  builder.AddEvents(1, {5, 90, 400, 5100});
  return builder.Build();
}

}  // namespace

// The sets are built anew on every call. Their file order matters: the file dialog is given the
// first, which is the .pul file for Pulse but the .dat file for PatchMaster.
std::vector<ExportRecording> ExportRecordings() {
  const pmbuild::FileSet patchMaster = pmbuild::ExampleSet();
  const pulsebuild::FileSet pulse = pulsebuild::ExampleSet();
  return {
      {"ABF 2",
       "XLABFFileLoad",
       L"ABFSignature",
       IDOK,
       {{".abf", BuildAbf(SimpleAbfRecording(2.0, 3, 200))}}},
      {"ABF 1",
       "XLABFFileLoad",
       L"ABFSignature",
       IDOK,
       {{".abf", BuildAbf(SimpleAbfRecording(1.83, 3, 200))}}},
      {"ATF",
       "XLATFFileLoad",
       nullptr,
       IDOK,
       {{".atf", TextBytes(AtfRecordingText(3, 4, 300))}},
       false},
      {"Korvane",
       "XLKorvaneFileLoad",
       L"KorvaneSignature",
       kKorvaneImport,
       {{".korvane", BuildKorvaneFile(KorvaneExampleRecording(), 5)}}},
      {"PatchMaster bundle",
       "XLPatchMasterFileLoad",
       L"PatchMasterSignature",
       IDOK,
       {{".dat", pmbuild::Bundle(patchMaster)}}},
      {"PatchMaster files",
       "XLPatchMasterFileLoad",
       L"PatchMasterSignature",
       IDOK,
       {{".dat", patchMaster.samples},
        {".pul", pmbuild::PulTree(patchMaster)},
        {".pgf", pmbuild::PgfTree(patchMaster)}}},
      {"Pulse",
       "XLPulseFileLoad",
       L"PulseSignature",
       IDOK,
       {{".pul", pulsebuild::PulTree(pulse)},
        {".dat", pulse.samples},
        {".pgf", pulsebuild::PgfTree(pulse)},
        {".sol", pulsebuild::SolTree(pulse)}}},
      {"SON waveform", "XLSONFileLoad", L"SONSignature", IDOK, {{".smr", SonWaveform()}}},
      {"SON markers", "XLSONFileLoad", L"SONSignature", IDOK, {{".smr", SonMarkers()}}},
  };
}

// An index past the end of the set replaces nothing and writes the recording as it is.
RecordingOnDisk::RecordingOnDisk(const ExportRecording& recording, std::size_t replaced,
                                 const std::vector<std::uint8_t>& bytes)
    : file_(recording.files[0].extension) {
  for (std::size_t i = 0; i < recording.files.size(); ++i) {
    const std::wstring path = file_.WithExtension(recording.files[i].extension);
    WriteFileBytes(path, i == replaced ? bytes : recording.files[i].bytes);
    // The first file belongs to file_, so only the others are noted for the destructor to remove.
    if (i != 0) beside_.push_back(path);
  }
}

RecordingOnDisk::~RecordingOnDisk() {
  for (const std::wstring& path : beside_) RemoveFile(path);
}
