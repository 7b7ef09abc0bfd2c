// The choices an import dialog remembers for the user between calls, as a table of value names
// and the request fields they hold. The first value is the file's signature: the others are
// applied only when it names the open file, each only when its whole text parses and the value
// can apply (a check of the field's own can refuse, say, a sweep that the file does not have).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The 16 bytes that tell one recording from another.
using FileSignature = std::array<std::uint8_t, 16>;

struct RememberedValue {
  const wchar_t* name;
  // Exactly one of the two is set: an integer field, written "%d", or a real one, "%.6f".
  int* integer = nullptr;
  double* real = nullptr;
  // Whether a parsed value can apply; empty accepts every integer and every finite real.
  std::function<bool(double value)> accepts = {};
};

RememberedValue IntegerValue(const wchar_t* name, int& field,
                             std::function<bool(double)> accepts = {});
RememberedValue RealValue(const wchar_t* name, double& field,
                          std::function<bool(double)> accepts = {});
// A time: finite and not negative.
RememberedValue TimeValue(const wchar_t* name, double& field);
// A flag: 0 or 1.
RememberedValue FlagValue(const wchar_t* name, int& field);

struct RememberedSettings {
  // The signature's value name; null for a dialog that applies its values to every file.
  const wchar_t* signatureName;
  // In the order they are saved, after the signature.
  std::vector<RememberedValue> values;
  // The order they are loaded in, as positions in values; empty for the saving order.
  std::vector<int> loadOrder = {};
};

// Applies the remembered values when the stored signature equals the file's (or the dialog has
// none). Values that are missing, do not parse or cannot apply keep the field as it is.
void LoadSettings(const RememberedSettings& settings, const std::optional<FileSignature>& file);
// Writes the signature and then every value, stopping silently at the first that cannot be
// written.
void SaveSettings(const RememberedSettings& settings, const std::optional<FileSignature>& file);

// The signature as 32 upper-case hexadecimal digits.
std::wstring SignatureText(const FileSignature& signature);
// The parsers of the stored texts: the whole text must be one number.
bool ParseSettingInteger(const wchar_t* text, long* value);
bool ParseSettingReal(const wchar_t* text, double* value);
