/*
 * Loads the simulator DLL directly from its path, creates its objects without COM registration and
 * reads back the trace it writes. The constructor passes the settings through environment
 * variables, and creation goes through DllGetClassObject and a class factory. Unloading also
 * checks the trace for objects and locks left alive, so a test has to release its own first.
 * SetSimulatorPath must have run before the first load. The remaining functions read a trace file
 * and cut its lines to the part the tests compare.
 */
#include "LoadedSimulator.h"

#include <gtest/gtest.h>

namespace
{

// Static inside a function, so the string is constructed on first use, whatever the order in which
// static objects are initialised.
std::wstring& PathStorage()
{
    static std::wstring path;
    return path;
}

// Sets or removes a variable for the time the DLL loads.
void SetVariable(const wchar_t* name, const wchar_t* value)
{
    SetEnvironmentVariableW(name, value);
}

}  // namespace

std::wstring NewTemporaryFile()
{
    wchar_t directory[MAX_PATH] = L"";
    wchar_t file[MAX_PATH] = L"";
    GetTempPathW(MAX_PATH, directory);
    // The 0 makes Windows choose a unique name and create the empty file, which the caller then
    // has to delete.
    GetTempFileNameW(directory, L"sim", 0, file);
    return file;
}

const std::wstring& SimulatorPath()
{
    return PathStorage();
}

void SetSimulatorPath(const std::wstring& path)
{
    PathStorage() = path;
}

// Turns a Unix path into the form Wine uses, with the root on drive Z: "/tmp/a.dll" becomes
// "Z:\tmp\a.dll". A path without a leading slash gets no drive.
std::wstring WindowsPathOf(const std::string& given)
{
    std::wstring path;
    if (!given.empty() && given[0] == '/')
        path = L"Z:";
    // The step through unsigned char keeps bytes above 0x7F from turning into negative values when
    // widened.
    for (char c : given)
        path += c == '/' ? L'\\' : static_cast<wchar_t>(static_cast<unsigned char>(c));
    return path;
}

// A failed load is reported to the test but not thrown. The function pointers then stay null, and
// the calls that need them return E_UNEXPECTED.
LoadedSimulator::LoadedSimulator(const SimulatorSettings& settings)
{
    // A path given by the test wins over a temporary file and is not owned, so the file is still
    // there after the unload.
    if (settings.tracePath)
    {
        m_traceFile = settings.tracePath;
    }
    else if (settings.trace)
    {
        m_traceFile = NewTemporaryFile();
        m_ownsTraceFile = true;
    }
    // The variables belong to the whole process, so two simulators alive at once would share one
    // set. A null value removes a variable left from before.
    SetVariable(L"DUVANTEL_SIM_TRACE", m_traceFile.empty() ? nullptr : m_traceFile.c_str());
    SetVariable(L"DUVANTEL_SIM_FAULTS", settings.faults);
    SetVariable(L"DUVANTEL_SIM_SEED", settings.seed);
    // Set until the DLL is unloaded: it reads them on its first use, not
    // when it is loaded.
    m_dll = LoadLibraryW(SimulatorPath().c_str());
    if (!m_dll)
    {
        ADD_FAILURE() << "LoadLibrary failed for the simulator, error " << GetLastError();
        return;
    }
    m_getClassObject = reinterpret_cast<GetClassObjectFn>(
        reinterpret_cast<void*>(GetProcAddress(m_dll, "DllGetClassObject")));
    m_canUnloadNow = reinterpret_cast<CanUnloadNowFn>(
        reinterpret_cast<void*>(GetProcAddress(m_dll, "DllCanUnloadNow")));
    if (!m_getClassObject || !m_canUnloadNow)
        ADD_FAILURE() << "the simulator lacks DllGetClassObject or DllCanUnloadNow";
}

LoadedSimulator::~LoadedSimulator()
{
    // Comes first because it still reads the trace file that is deleted below.
    Unload();
    // Later loads start from a clean environment.
    SetVariable(L"DUVANTEL_SIM_TRACE", nullptr);
    SetVariable(L"DUVANTEL_SIM_FAULTS", nullptr);
    SetVariable(L"DUVANTEL_SIM_SEED", nullptr);
    if (m_ownsTraceFile)
        DeleteFileW(m_traceFile.c_str());
}

void LoadedSimulator::Unload()
{
    // The members are cleared before the DLL is freed, so a second call, such as the destructor's
    // after an explicit Unload, does nothing.
    if (HMODULE dll = m_dll)
    {
        m_dll = nullptr;
        m_getClassObject = nullptr;
        m_canUnloadNow = nullptr;
        FreeLibrary(dll);
        // Every test hands back every reference and lock it took: the
        // unload finds nothing alive.
        std::vector<std::string> detaches = LinesStartingWith(TraceLines(), "dll detach ");
        // Without a trace there is no such line and nothing to check. The last line is taken
        // because it belongs to the latest unload.
        if (!detaches.empty())
        {
            EXPECT_EQ("dll detach (FreeLibrary, objects 0, locks 0)", detaches.back());
        }
    }
}

HRESULT LoadedSimulator::GetClassObject(REFCLSID clsid, REFIID iid, void** object) const
{
    return m_getClassObject ? m_getClassObject(clsid, iid, object) : E_UNEXPECTED;
}

HRESULT LoadedSimulator::CanUnloadNow() const
{
    return m_canUnloadNow ? m_canUnloadNow() : E_UNEXPECTED;
}

// The factory is needed only for this one call and is released on return; the module outlives it.
HRESULT LoadedSimulator::CreateModule(InterfaceHolder<IModule>& module) const
{
    InterfaceHolder<IClassFactory> factory;
    HRESULT hr = GetClassObject(CLSID_Module, IID_IClassFactory, factory.PutVoid());
    if (FAILED(hr))
        return hr;
    return factory->CreateInstance(nullptr, IID_IModule, module.PutVoid());
}

HRESULT LoadedSimulator::CreateRuntime(InterfaceHolder<IModuleRuntime>& runtime) const
{
    InterfaceHolder<IClassFactory> factory;
    HRESULT hr = GetClassObject(CLSID_ModuleRuntime, IID_IClassFactory, factory.PutVoid());
    if (FAILED(hr))
        return hr;
    return factory->CreateInstance(nullptr, IID_IModuleRuntime, runtime.PutVoid());
}

std::vector<std::string> LoadedSimulator::RawTraceLines() const
{
    return m_traceFile.empty() ? std::vector<std::string>() : ReadLines(m_traceFile);
}

std::vector<std::string> LoadedSimulator::TraceLines() const
{
    return WithoutHeads(RawTraceLines());
}

std::vector<std::string> ReadLines(const std::wstring& path)
{
    std::vector<std::string> lines;
    // Shares reading, writing and deleting, so the file can be read while the DLL still has it
    // open. A file that cannot be opened gives no lines.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return lines;
    std::string text;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
        text.append(buffer, got);
    CloseHandle(file);
    size_t start = 0;
    // A last line without a line end is still kept, and a final line end adds no empty line:
    // "a\nb" and "a\nb\n" both give two lines.
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::vector<std::string> WithoutHeads(const std::vector<std::string>& lines)
{
    std::vector<std::string> out;
    for (const std::string& line : lines)
    {
        size_t first = line.find(' ');
        // The test for npos is needed because npos + 1 wraps to 0 and would start the search
        // again. A line with fewer than two spaces is passed on whole.
        size_t second = first == std::string::npos ? first : line.find(' ', first + 1);
        out.push_back(second == std::string::npos ? line : line.substr(second + 1));
    }
    return out;
}

std::vector<std::string> LinesStartingWith(const std::vector<std::string>& lines,
                                           const std::string& prefix)
{
    std::vector<std::string> out;
    for (const std::string& line : lines)
    {
        // A line shorter than the prefix simply compares unequal.
        if (line.compare(0, prefix.size(), prefix) == 0)
            out.push_back(line);
    }
    return out;
}
