// The device's documented failure codes and defaults, as a client sees them.
#pragma once

#include <windows.h>

inline constexpr HRESULT kNotReady = static_cast<HRESULT>(
    0x80070015);  // not opened/configured/measuring
inline constexpr HRESULT kBusy = static_cast<HRESULT>(0x800700AA);  // open in another module object
inline constexpr HRESULT kNotConnected = static_cast<HRESULT>(0x8007048F);  // unplugged

inline constexpr BYTE kTarget = 0x5A;
inline constexpr wchar_t kDeviceName[] = L"Duvantel TS-2 Thermometer";
inline constexpr float kTobjMin = -20.0f;
inline constexpr float kTobjMax = 120.0f;
inline constexpr float kTambMin = -20.0f;
inline constexpr float kTambMax = 85.0f;

// raw * 0.02 - 273.15, as the program converts.
inline double Celsius(USHORT raw)
{
    return raw * 0.02 - 273.15;
}
