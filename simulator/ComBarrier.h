// Keeps C++ exceptions from crossing a COM boundary: every interface
// method runs its body through Guarded.
#pragma once

#include <windows.h>

#include <new>

namespace sim
{

template <class Body>
HRESULT Guarded(Body&& body) noexcept
{
    try
    {
        return body();
    }
    catch (const std::bad_alloc&)
    {
        return E_OUTOFMEMORY;
    }
    catch (...)
    {
        return E_UNEXPECTED;
    }
}

}  // namespace sim
