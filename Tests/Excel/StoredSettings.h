// The choices that the import dialogs remember in the current user's hive, as the export tests
// set, read and forget them around an import.
#pragma once

#include <initializer_list>
#include <string>

// Forgets a format's remembered dialog choices, so that each test starts from the defaults: the
// stored signature is emptied, which no file has.
void ForgetRememberedChoices(const wchar_t* signatureName);
// Deletes the named values.
void DeleteStoredSettings(std::initializer_list<const wchar_t*> names);
// A stored value, or "(none)" when there is none.
std::wstring StoredSetting(const wchar_t* name);
