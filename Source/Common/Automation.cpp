/*
 * Turns a member name into a dispatch id, invokes it on the object and shows a message box when
 * either step fails. The get, put and call functions differ only in the flags and DISPPARAMS they
 * build, and all go through Invoke, which looks the name up afresh on each call. MemberId reports
 * a failed lookup and Invoke a failed call, so one failure is not shown twice.
 */
#include "Common/Automation.h"

#include <string>

#include "Common/Text.h"

#include <oleauto.h>

namespace {

// The member's number; a failure has been shown when it returns false.
bool MemberId(IDispatch* object, const wchar_t* name, DISPID* id) {
  if (object == nullptr) {
    ShowAutomationSystemError(E_POINTER);
    return false;
  }
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  const HRESULT result = object->GetIDsOfNames(IID_NULL, names, 1, 0, id);
  if (FAILED(result)) {
    ShowAutomationSystemError(result);
    return false;
  }
  return true;
}

bool Invoke(IDispatch* object, const wchar_t* name, WORD flags, DISPPARAMS* parameters,
            VARIANT* result) {
  DISPID id = 0;
  if (!MemberId(object, name, &id)) return false;
  // Zeroed so that a pointer the server leaves unset reads as null in ShowAutomationError, which
  // tests each one before using it.
  EXCEPINFO exception{};
  const HRESULT code =
      object->Invoke(id, IID_NULL, 0, flags, parameters, result, &exception, nullptr);
  if (FAILED(code)) {
    ShowAutomationError(code, &exception);
    return false;
  }
  return true;
}

void FreeString(BSTR& text) {
  SysFreeString(text);
  text = nullptr;
}

}  // namespace

bool DispatchGetProperty(IDispatch* object, const wchar_t* name, VARIANT* argument,
                         VARIANT* result) {
  // The count must drop to 0 along with a null argument, or the server would read a VARIANT
  // through the null pointer.
  DISPPARAMS parameters{argument, nullptr, argument != nullptr ? 1u : 0u, 0};
  return Invoke(object, name, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &parameters, result);
}

bool DispatchPutProperty(IDispatch* object, const wchar_t* name, VARIANT* value) {
  // IDispatch takes the new value of a put as a named argument with this id, hence one argument
  // and one name below.
  DISPID named = DISPID_PROPERTYPUT;
  DISPPARAMS parameters{value, &named, 1, 1};
  return Invoke(object, name, DISPATCH_PROPERTYPUT, &parameters, nullptr);
}

bool DispatchCallMethod(IDispatch* object, const wchar_t* name, int count, VARIANT* arguments,
                        VARIANT* result) {
  // IDispatch expects positional arguments last first and the array is passed on as it comes: for
  // f(a, b) the caller stores b in arguments[0] and a in arguments[1]. A negative count is passed
  // as 0.
  DISPPARAMS parameters{arguments, nullptr, count > 0 ? static_cast<UINT>(count) : 0u, 0};
  return Invoke(object, name, DISPATCH_METHOD, &parameters, result);
}

void ShowAutomationSystemError(HRESULT code) {
  // Always narrow: the box only shows the system's text. Inserts are ignored, because a
  // message that names %1 would otherwise read arguments that nobody passed.
  char text[256] = "";
  if (FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                     static_cast<DWORD>(code), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), text,
                     sizeof text, nullptr) == 0) {
    // The code prints as a signed number: 0x80004003 without a system text reads -2147467261.
    AnsiCopy(text, Format("Unknown system error: %d", static_cast<int>(code)).c_str(), sizeof text);
  }
  MessageBoxA(nullptr, text, "System Error", MB_ICONEXCLAMATION);
}

void ShowAutomationError(HRESULT code, EXCEPINFO* exception) {
  // The exception's fields mean something only with DISP_E_EXCEPTION; any other code is explained
  // by its own text.
  if (code != DISP_E_EXCEPTION || exception == nullptr) {
    ShowAutomationSystemError(code);
    return;
  }
  // A server may fill the exception late, through its deferred-fill callback.
  if (exception->pfnDeferredFillIn != nullptr) exception->pfnDeferredFillIn(exception);
  if (exception->bstrDescription != nullptr) {
    MessageBoxW(nullptr, exception->bstrDescription, L"Excel Error", MB_ICONEXCLAMATION);
    // The strings a server returns in the exception belong to the side that called Invoke, so they
    // are released here once shown.
    FreeString(exception->bstrDescription);
  } else if (exception->scode != 0) {
    ShowAutomationSystemError(exception->scode);
  }
  if (exception->bstrSource != nullptr) FreeString(exception->bstrSource);
  if (exception->bstrHelpFile != nullptr) FreeString(exception->bstrHelpFile);
}
