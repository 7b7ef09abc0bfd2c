/*
 * Empties, deletes and reads the choices kept in the user's registry; deletion stops early when
 * the key can't be opened.
 */
#include "Excel/StoredSettings.h"

#include "Common/Settings.h"
#include "Common/Windows.h"

void ForgetRememberedChoices(const wchar_t* signatureName) { WriteUserSetting(signatureName, L""); }

void DeleteStoredSettings(std::initializer_list<const wchar_t*> names) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Velmora\\Tarnivelle", 0, KEY_SET_VALUE, &key) !=
      ERROR_SUCCESS) {
    return;
  }
  // The result is ignored, so a name with no stored value doesn't stop the rest.
  for (const wchar_t* name : names) RegDeleteValueW(key, name);
  RegCloseKey(key);
}

std::wstring StoredSetting(const wchar_t* name) {
  wchar_t value[256] = {};
  return ReadUserSetting(name, value, 256) == 1 ? value : L"(none)";
}
