/*
 * Tests the settings functions against the real registry, where 1 means that a value was written
 * or read and 0 that it was not. StoreRaw plants values of chosen types and sizes, including
 * strings without a terminator, and Remove takes them away again so that later runs start without
 * them.
 */
#include <doctest.h>

#include <string>

#include "Common/Settings.h"
#include "Common/Windows.h"

namespace {

constexpr const wchar_t* kKey = L"Software\\Velmora\\Tarnivelle\\";

// Stores raw bytes of any type under the product key, as another program might have.
void StoreRaw(HKEY hive, const wchar_t* name, DWORD type, const void* bytes, DWORD size) {
  HKEY key = nullptr;
  REQUIRE(RegCreateKeyExW(hive, kKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) ==
          ERROR_SUCCESS);
  // The size is in bytes and passed on as given, which lets a caller leave out a string's
  // terminator.
  RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(bytes), size);
  RegCloseKey(key);
}

void Remove(HKEY hive, const wchar_t* name) {
  HKEY key = nullptr;
  // A missing key counts as already removed, so this can be called before anything was stored.
  if (RegOpenKeyExW(hive, kKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
  RegDeleteValueW(key, name);
  RegCloseKey(key);
}

}  // namespace

TEST_CASE("user settings are written, creating the key, and read back") {
  // Removes the whole key, so the write below has to create it.
  RegDeleteTreeW(HKEY_CURRENT_USER, kKey);
  CHECK(WriteUserSetting(L"TestValue", L"12.500000") == 1);
  wchar_t buffer[256] = {};
  CHECK(ReadUserSetting(L"TestValue", buffer, 256) == 1);
  CHECK(std::wstring(buffer) == L"12.500000");
  CHECK(ReadUserSetting(L"TestMissing", buffer, 256) == 0);
  Remove(HKEY_CURRENT_USER, L"TestValue");
}

TEST_CASE("a stored value is read only when it is a string that fits with its terminator") {
  wchar_t buffer[16];
  std::fill(std::begin(buffer), std::end(buffer), L'X');
  SUBCASE("longer than the buffer") {
    const std::wstring text(300, L'a');
    // 301 characters with the terminator make 602 bytes, more than the 512 of the 256-character
    // buffer.
    StoreRaw(HKEY_CURRENT_USER, L"TestRaw", REG_SZ, text.c_str(),
             (static_cast<DWORD>(text.size()) + 1) * DWORD{2});
    wchar_t wide[256];
    CHECK(ReadUserSetting(L"TestRaw", wide, 256) == 0);
  }
  SUBCASE("no string") {
    const DWORD number = 7;
    StoreRaw(HKEY_CURRENT_USER, L"TestRaw", REG_DWORD, &number, sizeof number);
    CHECK(ReadUserSetting(L"TestRaw", buffer, 16) == 0);
  }
  SUBCASE("stored without a terminator, with room for one") {
    // 20 bytes are ten characters, so a capacity of 12 leaves room to add the terminator.
    StoreRaw(HKEY_CURRENT_USER, L"TestRaw", REG_SZ, L"0123456789", 20);
    CHECK(ReadUserSetting(L"TestRaw", buffer, 12) == 1);
    CHECK(std::wstring(buffer) == L"0123456789");
  }
  SUBCASE("stored without a terminator, filling the buffer") {
    StoreRaw(HKEY_CURRENT_USER, L"TestRaw", REG_SZ, L"0123456789AB", 24);
    // The twelve characters leave no room for a terminator. The array really has 16 elements, so a
    // write past the stated 12 would show in buffer[12].
    CHECK(ReadUserSetting(L"TestRaw", buffer, 12) == 0);
    CHECK(buffer[12] == L'X');  // nothing past the buffer's end
  }
  SUBCASE("empty") {
    // Zero bytes, without even a terminator, still read as an empty string and not as a failure.
    StoreRaw(HKEY_CURRENT_USER, L"TestRaw", REG_SZ, L"", 0);
    CHECK(ReadUserSetting(L"TestRaw", buffer, 16) == 1);
    CHECK(buffer[0] == 0);
  }
  // doctest reruns the case for each subcase, so this clean-up follows each of them.
  Remove(HKEY_CURRENT_USER, L"TestRaw");
}

TEST_CASE("the installation folder is read from the machine's hive") {
  Remove(HKEY_LOCAL_MACHINE, L"Path");
  wchar_t folder[260];
  CHECK(ReadInstallPath(folder, 260) == 0);
  // Six characters and the terminator, at 2 bytes each, make 14.
  StoreRaw(HKEY_LOCAL_MACHINE, L"Path", REG_SZ, L"C:\\App", 14);
  CHECK(ReadInstallPath(folder, 260) == 1);
  CHECK(std::wstring(folder) == L"C:\\App");
  Remove(HKEY_LOCAL_MACHINE, L"Path");
}
