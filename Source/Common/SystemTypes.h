// Types and codes shared by the readers and the system services. Nothing here includes the
// Windows headers, so a reader that uses it also builds natively.
#pragma once

#include <cstdint>

// A system file handle; 0 holds no open file.
using FileHandle = void*;

// A value of the system's last error; 0 is success.
using SystemError = std::uint32_t;

inline constexpr SystemError kErrorSuccess = 0;
inline constexpr SystemError kErrorFileNotFound = 2;
inline constexpr SystemError kErrorAccessDenied = 5;
inline constexpr SystemError kErrorInvalidHandle = 6;
inline constexpr SystemError kErrorNotEnoughMemory = 8;
inline constexpr SystemError kErrorInvalidData = 13;
inline constexpr SystemError kErrorHandleEof = 38;
inline constexpr SystemError kErrorInvalidParameter = 87;
inline constexpr SystemError kErrorDiskFull = 112;
inline constexpr SystemError kErrorNegativeSeek = 131;
inline constexpr SystemError kErrorFileCorrupt = 1392;
