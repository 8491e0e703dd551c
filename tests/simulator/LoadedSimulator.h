// Loads the simulator DLL afresh for one test, with the environment the
// test chooses, straight through LoadLibrary and its exports: the unit-test
// prefix never has the classes registered. The DLL reads its variables when
// it is loaded, so each test gets its own device, call counts and trace.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "device/ComHolders.h"
#include "device/ModuleInterfaces.h"

// The Windows path of the DLL under test, from the command line.
const std::wstring& SimulatorPath();
void SetSimulatorPath(const std::wstring& path);
// A path as given on the command line: a Unix path becomes its Z: form,
// which is how Wine shows the Unix root.
std::wstring WindowsPathOf(const std::string& given);
// A new empty file in the temporary folder, for a trace or an error output.
std::wstring NewTemporaryFile();

struct SimulatorSettings
{
    const wchar_t* faults = nullptr;     // DUVANTEL_SIM_FAULTS, unset when null
    const wchar_t* seed = L"1";          // DUVANTEL_SIM_SEED, unset when null
    bool trace = true;                   // DUVANTEL_SIM_TRACE to a fresh temporary file
    const wchar_t* tracePath = nullptr;  // instead of the temporary file
};

class LoadedSimulator
{
public:
    explicit LoadedSimulator(const SimulatorSettings& settings = SimulatorSettings());
    ~LoadedSimulator();
    LoadedSimulator(const LoadedSimulator&) = delete;
    LoadedSimulator& operator=(const LoadedSimulator&) = delete;

    bool Loaded() const { return m_dll != nullptr; }
    HMODULE Handle() const { return m_dll; }

    HRESULT GetClassObject(REFCLSID clsid, REFIID iid, void** object) const;
    HRESULT CanUnloadNow() const;

    // Through the class factory, as CoCreateInstance does.
    HRESULT CreateModule(InterfaceHolder<IModule>& module) const;
    HRESULT CreateRuntime(InterfaceHolder<IModuleRuntime>& runtime) const;

    // FreeLibrary now; the destructor does it otherwise.
    void Unload();

    // The trace without the process id and sequence number of each line.
    std::vector<std::string> TraceLines() const;
    // The trace as written.
    std::vector<std::string> RawTraceLines() const;
    const std::wstring& TraceFile() const { return m_traceFile; }

private:
    HMODULE m_dll = nullptr;
    std::wstring m_traceFile;
    bool m_ownsTraceFile = false;
    using GetClassObjectFn = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
    using CanUnloadNowFn = HRESULT(STDAPICALLTYPE*)();
    GetClassObjectFn m_getClassObject = nullptr;
    CanUnloadNowFn m_canUnloadNow = nullptr;
};

// Reads a text file as lines (without their line ends).
std::vector<std::string> ReadLines(const std::wstring& path);
// Drops the "<pid> <seq> " head of trace lines.
std::vector<std::string> WithoutHeads(const std::vector<std::string>& lines);
// The lines that start with prefix.
std::vector<std::string> LinesStartingWith(const std::vector<std::string>& lines,
                                           const std::string& prefix);
