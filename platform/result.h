// Result codes and the per-thread last error, with the values callers test.
#pragma once

#include <cstdint>

namespace tallow {

using BOOL = int;
// TRUE and FALSE are the int values written to BOOL results, such as the error flag filled in by
// GetPos32.
inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;

using HRESULT = std::int32_t;
using DWORD = std::uint32_t;

inline constexpr HRESULT S_OK = 0;
// S_FALSE is non-negative, so SUCCEEDED accepts it even though it differs from S_OK.
inline constexpr HRESULT S_FALSE = 1;
// Each error code has its top bit set, so it is negative as an int32 and FAILED is true for it.
inline constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);

// Only the sign matters: S_OK (0) and S_FALSE (1) succeed, and any code with the top bit set, such
// as E_FAIL, fails.
inline constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
inline constexpr bool FAILED(HRESULT hr) { return hr < 0; }

// System error codes kept in the last error.
inline constexpr DWORD ERROR_SUCCESS = 0;
inline constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
inline constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
inline constexpr DWORD ERROR_ACCESS_DENIED = 5;
inline constexpr DWORD ERROR_INVALID_HANDLE = 6;
inline constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr DWORD ERROR_INVALID_DATA = 13;
inline constexpr DWORD ERROR_OUTOFMEMORY = 14;
inline constexpr DWORD ERROR_NOT_READY = 21;
inline constexpr DWORD ERROR_WRITE_FAULT = 29;
inline constexpr DWORD ERROR_READ_FAULT = 30;
inline constexpr DWORD ERROR_LOCK_VIOLATION = 33;
inline constexpr DWORD ERROR_HANDLE_EOF = 38;
inline constexpr DWORD ERROR_NOT_SUPPORTED = 50;
inline constexpr DWORD ERROR_FILE_EXISTS = 80;
inline constexpr DWORD ERROR_INVALID_PARAMETER = 87;
inline constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
inline constexpr DWORD ERROR_INVALID_NAME = 123;
inline constexpr DWORD ERROR_MOD_NOT_FOUND = 126;
inline constexpr DWORD ERROR_PROC_NOT_FOUND = 127;
inline constexpr DWORD ERROR_ALREADY_EXISTS = 183;
inline constexpr DWORD ERROR_BAD_EXE_FORMAT = 193;
inline constexpr DWORD ERROR_FILE_TOO_LARGE = 223;
inline constexpr DWORD ERROR_MORE_DATA = 234;
inline constexpr DWORD ERROR_NOT_OWNER = 288;
inline constexpr DWORD ERROR_DEVICE_NOT_CONNECTED = 1167;
inline constexpr DWORD ERROR_TIMEOUT = 1460;
inline constexpr DWORD ERROR_RESOURCE_DATA_NOT_FOUND = 1812;
inline constexpr DWORD ERROR_RESOURCE_TYPE_NOT_FOUND = 1813;
inline constexpr DWORD ERROR_RESOURCE_NAME_NOT_FOUND = 1814;

// Zero maps to S_OK; any other code keeps its low 16 bits, takes facility 7 and gets the failure
// bit. For example, ERROR_INVALID_PARAMETER (87, 0x57) gives 0x80070057, which equals
// E_INVALIDARG, and ERROR_OUTOFMEMORY (14) gives 0x8007000E, which equals E_OUTOFMEMORY.
inline constexpr HRESULT HRESULT_FROM_WIN32(DWORD code) {
  return code == 0 ? 0
                   : static_cast<HRESULT>((code & 0x0000FFFFu) | (7u << 16) | 0x80000000u);
}

DWORD GetLastError();
void SetLastError(DWORD code);

// The system error code that stands for an errno value.
DWORD Win32ErrorFromErrno(int err);

}  // namespace tallow
