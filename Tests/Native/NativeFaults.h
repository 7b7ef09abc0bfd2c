// Switches of the POSIX stand-in that make the system refuse, for tests of failure paths that a
// real system reaches only with a full disk.
#pragma once

#include <cstdint>

#include "Common/SystemTypes.h"

// From here on, a narrow-file write that would reach beyond this many bytes of its file fails
// as a full disk does; -1 lifts the limit.
void SetNarrowWriteLimit(std::int64_t bytes);

// From here on, a read of the file calls that would reach beyond this many bytes of its file
// fails with the error; with kErrorHandleEof the file seems to end there instead. -1 lifts it.
void SetFileReadLimit(std::int64_t bytes, SystemError error);
