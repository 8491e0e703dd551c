#include "ExceptionReport.h"

#include <cstdio>

void AfxReportCaughtException(const std::exception_ptr& pCaught, const char* pszWhere,
                              UINT message) noexcept
{
    // A fixed buffer: the exception may be the heap running out.
    char szLine[512];
    const char* pszWhat = "not a std::exception";
    try
    {
        std::rethrow_exception(pCaught);
    }
    catch (const std::exception& e)
    {
        pszWhat = e.what();
    }
    catch (...)
    {
    }
    std::snprintf(szLine, sizeof szLine,
                  "DuvantelExample: an exception (%s) left %s for message 0x%04X; the handler did "
                  "not finish\n",
                  pszWhat, pszWhere, message);
    ::OutputDebugStringA(szLine);
}
