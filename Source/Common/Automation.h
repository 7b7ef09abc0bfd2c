// Calls into an automation object by member name, and the boxes that report their failures.
// Each call reports its own failure in one box and returns false; its caller shows nothing more.
#pragma once

#include "Common/Windows.h"

#include <oaidl.h>

// Gets a property (or calls a method that returns a value) with one positional argument, or
// none when argument is null.
bool DispatchGetProperty(IDispatch* object, const wchar_t* name, VARIANT* argument,
                         VARIANT* result);
// Puts a property; the value is the one argument, named as the value being put.
bool DispatchPutProperty(IDispatch* object, const wchar_t* name, VARIANT* value);
// Calls a method with count positional arguments.
bool DispatchCallMethod(IDispatch* object, const wchar_t* name, int count, VARIANT* arguments,
                        VARIANT* result);

// The system's text for an automation failure code, under "System Error"; a code without text
// reads "Unknown system error: %d".
void ShowAutomationSystemError(HRESULT code);
// An automation exception's own description under "Excel Error", or else the system's text of
// its code. Frees the exception's strings.
void ShowAutomationError(HRESULT code, EXCEPINFO* exception);
