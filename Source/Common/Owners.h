// Owners of the system's automation objects and of a cursor swap: each releases what it holds
// when it goes out of scope, so every way out of a writer or an export frees the same things.
#pragma once

#include <utility>

#include "Common/Windows.h"

#include <oleauto.h>

// A VARIANT, cleared (freeing its string, array or object reference) when it ends.
class Variant {
 public:
  Variant() { VariantInit(&value_); }
  Variant(const Variant&) = delete;
  Variant& operator=(const Variant&) = delete;
  ~Variant() { VariantClear(&value_); }

  VARIANT* Get() { return &value_; }
  const VARIANT& operator*() const { return value_; }
  void Clear() { VariantClear(&value_); }
  // Takes a string; false when the system could not allocate it.
  bool SetText(const wchar_t* text) {
    Clear();
    BSTR copy = SysAllocString(text);
    if (copy == nullptr) return false;
    V_VT(&value_) = VT_BSTR;
    V_BSTR(&value_) = copy;
    return true;
  }
  // Takes an array of elements of the given type; the VARIANT then destroys it.
  void SetArray(VARTYPE element, SAFEARRAY* array) {
    Clear();
    V_VT(&value_) = static_cast<VARTYPE>(VT_ARRAY | element);
    V_ARRAY(&value_) = array;
  }

 private:
  VARIANT value_;
};

// A safe array, destroyed when it ends unless it was given away.
class SafeArray {
 public:
  SafeArray() = default;
  explicit SafeArray(SAFEARRAY* array) : value_(array) {}
  SafeArray(const SafeArray&) = delete;
  SafeArray& operator=(const SafeArray&) = delete;
  ~SafeArray() {
    if (value_ != nullptr) SafeArrayDestroy(value_);
  }

  SAFEARRAY* Get() const { return value_; }
  SAFEARRAY* Release() { return std::exchange(value_, nullptr); }

 private:
  SAFEARRAY* value_ = nullptr;
};

// The locked data of a safe array; unlocked when it ends.
class ArrayDataLock {
 public:
  explicit ArrayDataLock(SAFEARRAY* array)
      : array_(array), result_(SafeArrayAccessData(array, &data_)) {}
  ArrayDataLock(const ArrayDataLock&) = delete;
  ArrayDataLock& operator=(const ArrayDataLock&) = delete;
  ~ArrayDataLock() {
    if (SUCCEEDED(result_)) SafeArrayUnaccessData(array_);
  }

  HRESULT Result() const { return result_; }
  void* Data() const { return data_; }

 private:
  SAFEARRAY* array_;
  void* data_ = nullptr;
  HRESULT result_;
};

// Shows the wait cursor while a long write runs and the arrow cursor when it ends.
class WaitCursor {
 public:
  WaitCursor() { SetCursor(SystemCursor(IDC_WAIT)); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
  ~WaitCursor() { SetCursor(SystemCursor(IDC_ARROW)); }

  static HCURSOR SystemCursor(const wchar_t* id);
};
