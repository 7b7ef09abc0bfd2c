// A programming error that no caller of the library commits. It is reported to the debugger's
// output and the call goes on as a no-op, because stopping would take the host's unsaved work.
#pragma once

void ReportAssertion(const char* text);

inline bool AssertThat(bool condition, const char* text) {
  if (!condition) ReportAssertion(text);
  return condition;
}
