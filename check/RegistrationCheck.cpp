/*
 * Follows each class's COM registration from its CLSID to the loaded DLL and adds a step to the
 * report for each link. CheckClass sets the order: the InprocServer32 key, the file and its PE
 * header, the ThreadingModel from the same key, and a trial load. A missing key or DLL path ends
 * the checks of that class, as the rest depend on it. Later failures do not, so a missing file is
 * followed by a failed load. What is wrong goes into a step's problem text, and the order matters
 * because the report's verdict rests on the first failing step.
 */
#include "RegistrationCheck.h"

#include <objbase.h>

#include <cstdio>
#include <string>

#include "CallClock.h"
#include "SystemText.h"
#include "device/ModuleInterfaces.h"

namespace
{
// Holds the CLSID's address, which DescribeClass compares to recognise the runtime class.
struct ComponentClass
{
    const CLSID* pClsid;
    const char* pszName;
};

// Checked in this order, so when both classes fail, the module's failure is the one the summary
// names.
constexpr ComponentClass kClasses[] = {
    {&CLSID_Module, "CLSID_Module"},
    {&CLSID_ModuleRuntime, "CLSID_ModuleRuntime"},
};

std::wstring GuidText(const GUID& guid)
{
    // The text form with its braces is 38 characters, 39 with the null.
    wchar_t text[40] = L"";
    ::StringFromGUID2(guid, text, 40);
    return text;
}

// A string value of an open key, environment references expanded; false
// when there is none.
bool ReadString(HKEY hKey, const wchar_t* pszName, std::wstring& value)
{
    DWORD nType = 0;
    DWORD cbData = 0;
    // The first call only asks for the type and the size. A value that is not a string is treated
    // as absent.
    if (::RegQueryValueExW(hKey, pszName, nullptr, &nType, nullptr, &cbData) != ERROR_SUCCESS ||
        (nType != REG_SZ && nType != REG_EXPAND_SZ))
        return false;
    // Registry strings may be stored without a final null. The extra character is zero and lies
    // beyond the size given to the second call, so the text ends in any case: 10 bytes give 5
    // characters and 1 spare.
    std::wstring data(cbData / sizeof(wchar_t) + 1, L'\0');
    if (::RegQueryValueExW(hKey, pszName, nullptr, &nType, reinterpret_cast<BYTE*>(&data[0]),
                           &cbData) != ERROR_SUCCESS)
        return false;
    // Drops the stored null and the spare one, which would otherwise count in comparisons and in
    // the length.
    data.resize(wcsnlen(data.c_str(), data.size()));
    if (nType == REG_EXPAND_SZ)
    {
        // RegQueryValueExW returns REG_EXPAND_SZ text unexpanded. This call with no buffer gives
        // the size needed, including the null; a variable that is not defined stays in the text as
        // "%NAME%".
        const DWORD nNeeded = ::ExpandEnvironmentStringsW(data.c_str(), nullptr, 0);
        std::wstring expanded(nNeeded, L'\0');
        ::ExpandEnvironmentStringsW(data.c_str(), &expanded[0], nNeeded);
        expanded.resize(wcsnlen(expanded.c_str(), expanded.size()));
        data = expanded;
    }
    value = data;
    return true;
}

bool KeyExists(const std::wstring& path, REGSAM nView)
{
    HKEY hKey = nullptr;
    // nView selects the 32-bit or the 64-bit view of the registry. Any failure to open the key, a
    // refused access included, counts as absent.
    if (::RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ | nView, &hKey) !=
        ERROR_SUCCESS)
        return false;
    ::RegCloseKey(hKey);
    return true;
}

// pszName is more than a label: CheckMachine searches it for "64-bit" to choose its message, so a
// new entry needs that wording if it applies.
struct MachineInfo
{
    WORD nMachine;
    const char* pszName;
    bool b32BitX86;
};

// Only x86 is marked as fit for this process; 32-bit ARM is 32-bit too, but it is other machine
// code.
constexpr MachineInfo kMachines[] = {
    {0x014C, "x86, 32-bit", true},      {0x8664, "x64, 64-bit", false},
    {0xAA64, "ARM64, 64-bit", false},   {0x01C4, "ARM, 32-bit", false},
    {0x0200, "Itanium, 64-bit", false},
};

bool ReadAt(HANDLE hFile, LONG nOffset, void* pBuffer, DWORD cb)
{
    DWORD cbRead = 0;
    // Asks for the full count because ReadFile succeeds with fewer bytes at the end of a file. A
    // truncated header thus fails here instead of being read as zeros.
    return ::SetFilePointer(hFile, nOffset, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER &&
           ::ReadFile(hFile, pBuffer, cb, &cbRead, nullptr) && cbRead == cb;
}

// The file's PE machine type into step.
void CheckMachine(const std::wstring& path, Step& step)
{
    // Sharing for reading and writing lets the open succeed while another process holds the DLL
    // open in either way.
    HANDLE hFile = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, 0, nullptr);
    if (hFile == INVALID_HANDLE_VALUE)
    {
        // Taken first, before another call can replace the thread's last error.
        const HRESULT hr = HRESULT_FROM_WIN32(::GetLastError());
        step.delivered = "cannot be opened: " + DescribeResult(hr, Utf8(path));
        step.problem = "the file cannot be read";
        return;
    }
    IMAGE_DOS_HEADER dos = {};
    DWORD nSignature = 0;
    IMAGE_FILE_HEADER header = {};
    const bool bDos = ReadAt(hFile, 0, &dos, sizeof dos) && dos.e_magic == IMAGE_DOS_SIGNATURE;
    // The MZ header's e_lfanew gives the place of the PE signature, and the file header follows
    // its 4 bytes: with e_lfanew 0x80, the signature is at 0x80 and the header at 0x84. The field
    // is signed and comes from the file, so zero and negative values are refused before it is used
    // as an offset. Each && keeps a later read from relying on an earlier one that failed.
    const bool bPe = bDos && dos.e_lfanew > 0 &&
                     ReadAt(hFile, dos.e_lfanew, &nSignature, sizeof nSignature) &&
                     nSignature == IMAGE_NT_SIGNATURE &&
                     ReadAt(hFile, dos.e_lfanew + 4, &header, sizeof header);
    ::CloseHandle(hFile);
    if (!bPe)
    {
        step.delivered = bDos ? "no PE signature after the MZ header" : "no MZ header";
        step.problem = "not a PE file, so not a DLL that Windows can load";
        step.Value("pe", "false");
        return;
    }
    char text[64];
    const MachineInfo* pInfo = nullptr;
    for (const MachineInfo& info : kMachines)
    {
        if (info.nMachine == header.Machine)
            pInfo = &info;
    }
    std::snprintf(text, sizeof text, "0x%04X (%s)", header.Machine,
                  pInfo ? pInfo->pszName : "unknown");
    step.delivered = text;
    step.Value("pe", "true");
    step.Value("machine", JsonInteger(header.Machine));
    if (pInfo == nullptr || !pInfo->b32BitX86)
    {
        // Machine 0x8664 gets the 64-bit message by its name "x64, 64-bit"; 0x01C4 and machines
        // not in the table get the general one.
        if (pInfo != nullptr && std::string(pInfo->pszName).find("64-bit") != std::string::npos)
            step.problem =
                "a 64-bit DLL cannot load into a 32-bit process such as DuvantelExample; "
                "the 32-bit component is needed";
        else
            step.problem = "not an x86 (32-bit) DLL, so it cannot load into DuvantelExample";
    }
}

// A step of the class's registration; the runtime class's failures have a
// consequence of their own.
Step ClassStep(const std::string& strPrefix, const char* pszWhat, const std::string& consequence)
{
    // An empty consequence makes Report's summary fall back on the text for the whole stage.
    Step step;
    step.stage = Stage::Registration;
    step.call = strPrefix + " " + pszWhat;
    step.consequence = consequence;
    return step;
}

void CheckThreadingModel(HKEY hServer, const std::string& strPrefix, const std::string& consequence,
                         Report& report)
{
    Step step = ClassStep(strPrefix, "ThreadingModel", consequence);
    std::wstring model;
    // No ThreadingModel is a valid registration, so the step is reported without a problem. A
    // value that is not a string ends up here too.
    if (!ReadString(hServer, L"ThreadingModel", model))
    {
        step.delivered =
            "none (the class lives in the main apartment, which is DuvantelExample's one thread)";
        step.Value("threadingModel", "null");
        report.Add(std::move(step));
        return;
    }
    step.delivered = "\"" + Utf8(model) + "\"";
    step.Value("threadingModel", JsonString(Utf8(model)));
    // Compared without regard to case, so "apartment" passes as well.
    if (_wcsicmp(model.c_str(), L"Apartment") == 0 || _wcsicmp(model.c_str(), L"Both") == 0)
    {
        // Made in the program's own single-threaded apartment.
    }
    else if (_wcsicmp(model.c_str(), L"Free") == 0 || _wcsicmp(model.c_str(), L"Neutral") == 0)
    {
        step.problem =
            "the program calls from a single-threaded apartment; a " + Utf8(model) +
            " object would be reached through a proxy, which the component's interfaces do "
            "not have (it should be Apartment or Both)";
    }
    else
    {
        step.problem = "not a threading model COM knows (Apartment, Both, Free or Neutral)";
    }
    report.Add(std::move(step));
}

void CheckLoad(const std::wstring& path, const std::string& strPrefix,
               const std::string& consequence, Report& report)
{
    Step step = ClassStep(strPrefix, "LoadLibraryEx(LOAD_WITH_ALTERED_SEARCH_PATH)", consequence);
    // As COM loads an in-process server: its own folder first for what it
    // needs. Freed again, so that COM makes the first real load.
    const CallClock clock;
    // Loading runs the DLL's DllMain and those of the DLLs it brings in, so this is the first
    // point where the component's own code runs, and the time measured includes it.
    HMODULE hDll = ::LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    step.SetDuration(clock.Ms());
    if (hDll == nullptr)
    {
        const DWORD nError = ::GetLastError();
        step.SetResult(HRESULT_FROM_WIN32(nError));
        step.subject = Utf8(path);
        step.delivered = "error " + std::to_string(nError);
        step.Value("loaded", "false");
        step.Value("error", JsonInteger(nError));
        // Windows gives this error for the DLL itself and for one it depends on, hence the
        // wording. The earlier "file" step tells them apart: if it found the DLL, a dependency is
        // missing.
        step.problem = nError == ERROR_MOD_NOT_FOUND ? "the DLL, or a DLL it needs, cannot be found"
                                                     : "the DLL does not load";
        report.Add(std::move(step));
        return;
    }
    // Looked up before FreeLibrary, after which the handle is no longer valid.
    const bool bServer = ::GetProcAddress(hDll, "DllGetClassObject") != nullptr;
    ::FreeLibrary(hDll);
    // The result is that of the load alone. A DLL without DllGetClassObject therefore shows S_OK
    // and is marked by its problem text.
    step.SetResult(S_OK);
    step.delivered = bServer ? "loaded; exports DllGetClassObject" : "loaded; no DllGetClassObject";
    step.Value("loaded", "true");
    step.Value("exportsDllGetClassObject", JsonBool(bServer));
    if (!bServer)
        step.problem = "not an in-process COM server: it has no DllGetClassObject";
    report.Add(std::move(step));
}

// Where the class's registration stands and what it names, as the step of
// the class's InprocServer32 key.
struct ClassRegistration
{
    std::string strPrefix;    // "CLSID_Module"
    std::wstring keyPath;     // under HKEY_CLASSES_ROOT
    std::string strKey;       // the full key, for the report
    std::string consequence;  // the runtime class's own, or empty
};

ClassRegistration DescribeClass(const ComponentClass& componentClass)
{
    ClassRegistration registration;
    registration.strPrefix = componentClass.pszName;
    // GuidText supplies the braces that the key's name has under CLSID.
    registration.keyPath = L"CLSID\\" + GuidText(*componentClass.pClsid) + L"\\InprocServer32";
    registration.strKey = "HKEY_CLASSES_ROOT\\" + Utf8(registration.keyPath);
    // The runtime class is only made at the program's exit, and its
    // failure is silent there.
    if (componentClass.pClsid == &CLSID_ModuleRuntime)
        registration.consequence = "the program's exit skips the runtime's Shutdown without a word";
    return registration;
}

// The class's InprocServer32 key and the DLL it names; null, with the
// step reported, when there is none.
HKEY OpenServerKey(const ClassRegistration& registration, std::wstring& path, Report& report)
{
    // The step is added to the report on each way out. A key that is returned belongs to the
    // caller, who closes it; on the null returns nothing is left open.
    Step server = ClassStep(registration.strPrefix, "InprocServer32", registration.consequence);
    server.Value("key", JsonString(registration.strKey));
    HKEY hServer = nullptr;
    // A 32-bit process reads the 32-bit view of the registry, as the COM
    // runtime in DuvantelExample does.
    if (::RegOpenKeyExW(HKEY_CLASSES_ROOT, registration.keyPath.c_str(), 0, KEY_READ, &hServer) !=
        ERROR_SUCCESS)
    {
        server.delivered = registration.strKey + " is missing";
        server.Value("path", "null");
        // The 32-bit view is asked again because the open may have failed for another reason than
        // a missing key. "Only for 64-bit programs" is said just when the 64-bit view has the key
        // and the 32-bit view does not.
        server.problem =
            KeyExists(registration.keyPath, KEY_WOW64_64KEY) &&
                    !KeyExists(registration.keyPath, KEY_WOW64_32KEY)
                ? "registered only for 64-bit programs; the program's CoCreateInstance gets "
                  "0x80040154 REGDB_E_CLASSNOTREG"
                : "not registered for 32-bit programs; the program's CoCreateInstance gets "
                  "0x80040154 REGDB_E_CLASSNOTREG";
        report.Add(std::move(server));
        return nullptr;
    }
    // A null name reads the key's default value, where COM keeps the DLL's path. An empty text is
    // treated like a missing one.
    if (!ReadString(hServer, nullptr, path) || path.empty())
    {
        server.delivered = registration.strKey + " names no DLL";
        server.Value("path", "null");
        server.problem = "registered without a DLL";
        report.Add(std::move(server));
        ::RegCloseKey(hServer);
        return nullptr;
    }
    server.delivered = "\"" + Utf8(path) + "\" (" + registration.strKey +
                       ", as a 32-bit program reads it)";
    server.Value("path", JsonString(Utf8(path)));
    report.Add(std::move(server));
    // Still open, because ThreadingModel is a value of this same key.
    return hServer;
}

// The registered DLL as LoadLibrary finds it (a bare file name along the
// DLL search path): whether it exists, its size and its machine type.
std::wstring CheckFile(const ClassRegistration& registration, const std::wstring& path,
                       Report& report)
{
    Step file = ClassStep(registration.strPrefix, "file", registration.consequence);
    std::wstring found = path;
    // A path with a slash is used as it stands; only a bare name is searched for. If the search
    // finds nothing, found keeps the bare name for the test and the messages below.
    if (path.find_first_of(L"\\/") == std::wstring::npos)
    {
        wchar_t buffer[MAX_PATH] = L"";
        if (::SearchPathW(nullptr, path.c_str(), nullptr, MAX_PATH, buffer, nullptr) > 0)
            found = buffer;
    }
    WIN32_FILE_ATTRIBUTE_DATA attributes = {};
    // A folder of that name has attributes too, but it is no DLL and counts as missing.
    const bool bExists = ::GetFileAttributesExW(found.c_str(), GetFileExInfoStandard,
                                                &attributes) &&
                         (attributes.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    file.Value("exists", JsonBool(bExists));
    // The machine step is left out, since there is no file to read. The path is still returned,
    // and CheckLoad then reports the loader's own error for it.
    if (!bExists)
    {
        file.delivered = "\"" + Utf8(found) + "\" does not exist";
        file.problem = "the registered DLL is missing; COM's load fails with 0x8007007E";
        report.Add(std::move(file));
        return found;
    }
    // The size comes in two 32-bit halves: high 1 and low 0 make 4294967296 bytes. The cast comes
    // before the shift, as shifting a 32-bit value by 32 is undefined.
    const unsigned long long cb = (static_cast<unsigned long long>(attributes.nFileSizeHigh)
                                   << 32) |
                                  attributes.nFileSizeLow;
    file.delivered = "exists, " + std::to_string(cb) + " bytes";
    file.Value("bytes", JsonInteger(static_cast<long long>(cb)));
    report.Add(std::move(file));

    Step machine = ClassStep(registration.strPrefix, "PE machine", registration.consequence);
    CheckMachine(found, machine);
    report.Add(std::move(machine));
    return found;
}

void CheckClass(const ComponentClass& componentClass, Report& report)
{
    const ClassRegistration registration = DescribeClass(componentClass);
    std::wstring path;
    HKEY hServer = OpenServerKey(registration, path, report);
    if (hServer == nullptr)
        return;
    // The resolved path goes on to CheckLoad, so that the file loaded is the one whose header was
    // examined, even for a bare name.
    const std::wstring found = CheckFile(registration, path, report);
    CheckThreadingModel(hServer, registration.strPrefix, registration.consequence, report);
    ::RegCloseKey(hServer);
    CheckLoad(found, registration.strPrefix, registration.consequence, report);
}
}  // namespace

void CheckRegistration(Report& report)
{
    // The second class is checked whatever the first one gave.
    for (const ComponentClass& componentClass : kClasses)
        CheckClass(componentClass, report);
}
