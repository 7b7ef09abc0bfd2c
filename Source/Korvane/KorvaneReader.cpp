#include "Korvane/KorvaneReader.h"

#include "Common/Text.h"

KorvaneStatus KorvaneReader::PutText(std::wstring_view text, wchar_t* buffer, int length) {
  if (buffer != nullptr && length >= 1) CopyToBuffer(text, buffer, length);
  return kKorvaneOk;
}

std::wstring KorvaneReader::NarrowField(ByteView bytes, std::uint64_t offset, std::uint64_t chars) {
  return Widen(bytes.Text(offset, chars));
}

std::wstring KorvaneReader::Utf16Field(ByteView bytes, std::uint64_t offset, std::uint64_t chars) {
  std::wstring text;
  for (std::uint64_t i = 0; i < chars && bytes.Has(offset + 2 * i, 2); ++i) {
    const std::uint16_t unit = bytes.UInt16(offset + 2 * i);
    if (unit == 0) break;
    text.push_back(static_cast<wchar_t>(unit));
  }
  return text;
}

KorvaneStatus KorvaneReader::GetMarkerDefinition(int /*index*/, wchar_t* name, int nameLength,
                                                 wchar_t* second, int secondLength, wchar_t* unit,
                                                 int unitLength, std::int32_t* /*exponent*/,
                                                 wchar_t* fourth, int fourthLength) {
  PutText({}, name, nameLength);
  PutText({}, second, secondLength);
  PutText({}, unit, unitLength);
  PutText({}, fourth, fourthLength);
  return kKorvaneOk;
}

KorvaneStatus KorvaneReader::GetMarkerDefinitionCount(std::int32_t* count) {
  StoreResult(count, 0);
  return kKorvaneOk;
}

KorvaneStatus KorvaneReader::GetMarkerDefinitionValue(int /*index*/, double* value) {
  StoreResult(value, 0.0);
  return kKorvaneOk;
}

KorvaneStatus KorvaneReader::GetFileSecondText(wchar_t* buffer, int length) {
  return PutText({}, buffer, length);
}

int KorvaneReader::GetMinorVersion() { return 0; }

KorvaneStatus KorvaneReader::GetMarkerInfo(int, std::int32_t*, std::int64_t*, double*,
                                           std::int32_t*, std::int32_t*, std::int64_t*) {
  return kKorvaneOk;
}
KorvaneStatus KorvaneReader::GetMarkerTypes(int, int, std::int32_t*) { return kKorvaneOk; }
KorvaneStatus KorvaneReader::GetMarkerCount(std::int32_t* count) {
  StoreResult(count, 0);
  return kKorvaneOk;
}
KorvaneStatus KorvaneReader::GetMarkerData(int, void*, int) { return kKorvaneOk; }
KorvaneStatus KorvaneReader::ReadMarkerData(int, void*, int) { return kKorvaneOk; }
KorvaneStatus KorvaneReader::GetMarkerText(int, wchar_t* buffer, int length) {
  return PutText({}, buffer, length);
}
KorvaneStatus KorvaneReader::GetMarkerTimes(int, int, double*) { return kKorvaneOk; }
KorvaneStatus KorvaneReader::GetMarkerValues(int, int, double*) { return kKorvaneOk; }

KorvaneStatus KorvaneReader::GetSeriesName(wchar_t* buffer, int length) {
  return PutText({}, buffer, length);
}
KorvaneStatus KorvaneReader::GetSeriesCount(std::int32_t* count) {
  StoreResult(count, 1);
  return kKorvaneOk;
}
KorvaneStatus KorvaneReader::GetSeriesText(wchar_t* buffer, int length) {
  return PutText(L"Manual", buffer, length);
}
KorvaneStatus KorvaneReader::GetSeriesTime(std::uint64_t* fileTime) {
  return GetCreationTime(fileTime);
}
KorvaneStatus KorvaneReader::SelectSeries(int series) {
  return series == 0 ? kKorvaneOk : kKorvaneBadSeries;
}

KorvaneStatus KorvaneReader::GetSweepName(wchar_t* buffer, int length) {
  return PutText({}, buffer, length);
}
KorvaneStatus KorvaneReader::GetSweepSecondText(wchar_t* buffer, int length) {
  return PutText({}, buffer, length);
}
KorvaneStatus KorvaneReader::GetSweepText(wchar_t* buffer, int length) {
  return PutText({}, buffer, length);
}
