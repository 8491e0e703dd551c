// The few Windows types and result codes that the parsers of outside input
// (the fault text, the recording) use. On Windows they are the SDK's own;
// elsewhere (the fuzzing harness, built natively on Linux) they are defined
// here with the same sizes and values, so that the parsers compile as plain
// C++ and are tested as they are built.
#pragma once

#ifdef _WIN32

#include <windows.h>

#else

#include <cstdint>

using HRESULT = std::int32_t;
using LONG = std::int32_t;
using DWORD = std::uint32_t;
using BYTE = std::uint8_t;
using USHORT = std::uint16_t;

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
inline constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
inline constexpr HRESULT E_ACCESSDENIED = static_cast<HRESULT>(0x80070005u);
inline constexpr HRESULT E_ABORT = static_cast<HRESULT>(0x80004004u);
inline constexpr HRESULT E_HANDLE = static_cast<HRESULT>(0x80070006u);

#endif
