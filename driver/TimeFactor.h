// How long the tests and the driver may wait for something: every bound is
// written for this machine and multiplied by DUVANTEL_TIME_FACTOR, a
// positive number (1 when unset), so that a slow or busy machine can be
// given more time without editing a test. A value that is not a positive
// number is said once on standard error and taken as 1.
#pragma once

#include <windows.h>

#include <cstdio>
#include <cstdlib>

inline double TimeFactor()
{
    static const double factor = []
    {
        const char* pszValue = std::getenv("DUVANTEL_TIME_FACTOR");
        if (pszValue == nullptr || *pszValue == '\0')
            return 1.0;
        char* pszEnd = nullptr;
        const double value = std::strtod(pszValue, &pszEnd);
        if (*pszEnd == '\0' && value > 0 && value <= 1000)
            return value;
        std::fprintf(stderr,
                     "DUVANTEL_TIME_FACTOR=\"%s\" is not a positive number up to 1000: taken "
                     "as 1\n",
                     pszValue);
        return 1.0;
    }();
    return factor;
}

// A bound in milliseconds, scaled.
inline DWORD Scaled(DWORD nMs)
{
    return static_cast<DWORD>(static_cast<double>(nMs) * TimeFactor() + 0.5);
}
