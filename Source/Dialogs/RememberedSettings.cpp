/*
 * Moves an import dialog's choices between its fields and the texts stored in the user settings.
 * LoadSettings checks the stored signature against the open file's, then passes table entries to
 * Apply, which parses the text, asks the entry's own check and writes through the entry's pointer.
 * SaveSettings goes the other way through TextOf. The entries point at the fields and hold no
 * values, so the fields must outlive the table.
 */
#include "Dialogs/RememberedSettings.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cwchar>

#include "Common/Settings.h"
#include "Common/Text.h"

namespace {

constexpr int kValueSize = 256;

// An integer arrives as a double too, which holds any int exactly, so one kind of check serves
// both kinds of field.
bool Accepts(const RememberedValue& value, double number) {
  return !value.accepts || value.accepts(number);
}

void Apply(const RememberedValue& value) {
  wchar_t text[kValueSize];
  if (!ReadUserSetting(value.name, text, kValueSize)) return;
  if (value.integer != nullptr) {
    long number = 0;
    // The range is tested before the check and before the cast to int, so neither sees a number
    // that an int cannot hold.
    if (ParseSettingInteger(text, &number) && number >= INT_MIN && number <= INT_MAX &&
        Accepts(value, static_cast<double>(number))) {
      *value.integer = static_cast<int>(number);
    }
  } else if (value.real != nullptr) {
    double number = 0.0;
    // wcstod converts "inf" and "nan" without a range error, so ParseSettingReal lets them through
    // and the finite test here refuses them.
    if (ParseSettingReal(text, &number) && std::isfinite(number) && Accepts(value, number)) {
      *value.real = number;
    }
  }
}

std::wstring TextOf(const RememberedValue& value) {
  if (value.integer != nullptr) return Widen(Format("%d", *value.integer));
  // 0.5 is stored as 0.500000, but 1e300 would take 301 digits, a point and six decimals: 308
  // characters where 255 fit.
  std::string text = Format("%.6f", *value.real);
  // Six decimals of a value of 248 digits or more take more than a stored value holds, and cut
  // they would read back as another number: such a value is stored as the digits it needs.
  if (text.size() > kValueSize - 1) text = Format("%.17g", *value.real);
  return Widen(text);
}

}  // namespace

RememberedValue IntegerValue(const wchar_t* name, int& field, std::function<bool(double)> accepts) {
  return {name, &field, nullptr, std::move(accepts)};
}

RememberedValue RealValue(const wchar_t* name, double& field, std::function<bool(double)> accepts) {
  return {name, nullptr, &field, std::move(accepts)};
}

RememberedValue TimeValue(const wchar_t* name, double& field) {
  return RealValue(name, field, [](double seconds) { return seconds >= 0.0; });
}

RememberedValue FlagValue(const wchar_t* name, int& field) {
  return IntegerValue(name, field, [](double flag) { return flag == 0.0 || flag == 1.0; });
}

std::wstring SignatureText(const FileSignature& signature) {
  // Two digits for each of the 16 bytes, and the terminating null.
  wchar_t text[2 * 16 + 1];
  BytesToHex(text, signature.data(), static_cast<int>(signature.size()));
  return text;
}

bool ParseSettingInteger(const wchar_t* text, long* value) {
  // An empty text has to be refused here: wcstol would leave end on its terminating null, and it
  // would pass as 0.
  if (text == nullptr || text[0] == 0) return false;
  wchar_t* end = nullptr;
  errno = 0;
  const long number = std::wcstol(text, &end, 10);
  // "12" ends at the null and passes; "12x" stops at the x and fails. ERANGE tells a clamped
  // result from a real one, which is why errno is cleared before the call.
  if (*end != 0 || errno == ERANGE) return false;
  *value = number;
  return true;
}

bool ParseSettingReal(const wchar_t* text, double* value) {
  if (text == nullptr || text[0] == 0) return false;
  wchar_t* end = nullptr;
  errno = 0;
  const double number = std::wcstod(text, &end);
  if (*end != 0 || errno == ERANGE) return false;
  *value = number;
  return true;
}

void LoadSettings(const RememberedSettings& settings, const std::optional<FileSignature>& file) {
  if (settings.signatureName != nullptr) {
    wchar_t stored[kValueSize];
    if (!file || !ReadUserSetting(settings.signatureName, stored, kValueSize) ||
        SignatureText(*file) != stored) {
      return;
    }
  }
  if (settings.loadOrder.empty()) {
    for (const RememberedValue& value : settings.values) Apply(value);
    return;
  }
  // The order matters when one entry's check depends on a field that another entry sets. A
  // position outside the table is skipped, and an entry that a non-empty order does not name is
  // not loaded.
  for (int position : settings.loadOrder) {
    if (position >= 0 && position < static_cast<int>(settings.values.size())) {
      Apply(settings.values[static_cast<std::size_t>(position)]);
    }
  }
}

void SaveSettings(const RememberedSettings& settings, const std::optional<FileSignature>& file) {
  if (settings.signatureName != nullptr) {
    // Values written without their signature would later be applied to whichever file the stored
    // signature still names.
    if (!file || !WriteUserSetting(settings.signatureName, SignatureText(*file).c_str())) return;
  }
  for (const RememberedValue& value : settings.values) {
    if (!WriteUserSetting(value.name, TextOf(value).c_str())) return;
  }
}
