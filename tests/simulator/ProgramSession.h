// Drives the simulator through the calls the program makes in a typical
// run (connect, start, a number of polling ticks, disconnect, the runtime's
// Shutdown at exit) and records each call's result. Unlike the program it
// goes on after a failure wherever it still has an object to call, so that
// one run shows how every operation answers.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "LoadedSimulator.h"

struct RecordedCall
{
    std::string operation;  // "Open", "ReadRaw", ... and "QueryIdentity"
    HRESULT hr;
};

struct SessionRecord
{
    std::vector<RecordedCall> calls;
    bool nameNull = true;
    std::wstring name;
    VARTYPE scanType = VT_EMPTY;
    std::string scanBytes;  // the bytes of a VT_BSTR scan result
    float limits[4] = {};   // value numbers 2, 1, 20, 21
    std::vector<USHORT> tobj1Raw;
    std::vector<USHORT> tambRaw;

    // Results of every call of an operation, in order.
    std::vector<HRESULT> Results(const std::string& operation) const;
    // Whether every recorded call succeeded.
    bool AllSucceeded() const;
};

SessionRecord RunProgramSession(const LoadedSimulator& simulator, int ticks);
