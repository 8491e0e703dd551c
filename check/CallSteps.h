// The report's steps for the program's calls on the component: what each
// call delivered, as text for people and values for scripts, what the
// program would show with it, and the problem when there is one. Only
// formatting: the calls themselves are made in ModuleSession.cpp.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <string>

#include "Report.h"

// A limit the program reads in Start, in the order it reads them.
struct LimitInfo
{
    LONG nValue;
    const char* pszChannel;
    bool bUpper;
};

// A channel the program reads in each tick, in the order it reads them.
struct ChannelInfo
{
    LONG nRegister;
    const char* pszName;
    int nLowerLimit;  // index into the limits read
    int nUpperLimit;
};

// A call and its result; a failed result is the step's problem.
Step CallStep(Stage stage, std::string call, HRESULT hr);
// "Open(0)" and the like.
std::string CallText(const char* pszOperation, LONG nArgument);

// A call that hands out an interface: which one it gave, at what address.
Step ObjectStep(Stage stage, std::string call, HRESULT hr, const char* pszInterface,
                const void* pObject);

// A Release and the count it gave; after the last one, a count left is a
// leak.
Step ReleaseStep(Stage stage, const char* pszWhat, ULONG nCount, bool bFinal);

// GetName: the name, its code points and the status line it makes.
Step NameStep(HRESULT hr, BSTR bstrName);

// Scan: the targets it delivered, and the one the program selects; a
// success without a target byte fails as the program makes it fail.
Step ScanStep(HRESULT hr, BYTE nFound, const VARIANT& targets);

// A GetConfigValue that succeeded: the limit, its label and its bar end.
Step LimitStep(const LimitInfo& limit, HRESULT hr, const VARIANT& value);

// What one ReadRaw of a tick shows, between the channel's limits.
struct ReadingResult
{
    unsigned nTick;
    HRESULT hr;
    USHORT nRaw;
    DWORD nMs;  // since the module object was made
    float fLower;
    float fUpper;
};
Step ReadingStep(const ChannelInfo& channel, const ReadingResult& reading);
