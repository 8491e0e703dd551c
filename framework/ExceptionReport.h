// What the framework's exception barriers say of an exception they stop:
// one line on the debugger's output (OutputDebugString), the only trace a
// handler's failure leaves, since the program shows no box for it.
#pragma once

#include <windows.h>

#include <exception>

// Names the exception that a barrier caught (its what() for a
// std::exception) and where it was stopped. Never throws.
void AfxReportCaughtException(const std::exception_ptr& pCaught, const char* pszWhere,
                              UINT message) noexcept;
