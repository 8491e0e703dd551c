// How long a call takes, for the report: milliseconds from the performance
// counter (the tick count moves in steps of 10 to 16 ms).
#pragma once

#include <windows.h>

class CallClock
{
public:
    CallClock() { ::QueryPerformanceCounter(&m_start); }
    // Since the clock was made.
    DWORD Ms() const
    {
        LARGE_INTEGER now;
        LARGE_INTEGER frequency;
        ::QueryPerformanceCounter(&now);
        ::QueryPerformanceFrequency(&frequency);
        return static_cast<DWORD>((now.QuadPart - m_start.QuadPart) * 1000 / frequency.QuadPart);
    }

private:
    LARGE_INTEGER m_start;
};
