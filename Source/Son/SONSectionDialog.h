// The Section dialog for one SON channel: the duration comes with the request, and the number
// row counts samples of a waveform channel or events of any other, found by their times.
#pragma once

#include <cstdint>

#include "Common/Windows.h"
#include "Son/SONReader.h"

struct SONSectionRequest {
  HWND window = nullptr;
  HINSTANCE module = nullptr;
  HWND parent = nullptr;
  SONReader* reader = nullptr;
  int channel = 0;
  int initialising = 0;
  int enabled = 0;
  double start = 0.0;
  double end = 0.0;
  std::int64_t count = 0;  // samples or events
  double duration = 0.0;   // the upper limit of start and end
  double sampleInterval = 0.0;
  const wchar_t* formatText = L"format=SON,";
  const wchar_t* programText = L"program=Excel,";
  int waveform = 0;
};

// 1 for OK (start, end and enabled are then the user's), 0 for Cancel.
INT_PTR SONSectionDialog(SONSectionRequest* request);
