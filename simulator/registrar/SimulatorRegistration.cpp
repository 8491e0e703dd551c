// SimulatorRegistration.exe, what the archive's register-simulator.cmd and
// unregister-simulator.cmd run: copies the device simulator's DLL from
// beside it to a folder under Program Files and registers it there, or
// (/u) unregisters that copy and deletes it. It runs elevated (its manifest
// asks for it), often from a folder that its user can write (Downloads),
// so it takes nothing from what a normal user controls:
//  - regsvr32 by its full path in the system's folder as the system gives
//    it (SysWOW64's on 64-bit Windows, for a 32-bit DLL), never a bare
//    name that the current folder or PATH could answer;
//  - Program Files from the machine's registry, not the environment;
//  - the DLL's reason read through a pipe, not a file in %TEMP%; and read
//    once regsvr32 has ended, without waiting for the pipe's end, which
//    explorer.exe keeps open when regsvr32, the session's first GUI
//    program, starts it and it inherits the handle;
//  - every path from this program's own file name, so any folder name
//    works (%, ^, !, & in it mean nothing here);
//  - "registered" only once both classes, read back, name the copy.
// The DLL refuses another program's registration itself and says why on
// standard error; this program shows that reason.
#include <windows.h>

#include <cstdlib>
#include <cwchar>
#include <string>

namespace
{

constexpr wchar_t kDllName[] = L"DuvantelSimulator.dll";
constexpr wchar_t kFolderName[] = L"DuvantelExample Simulator";
constexpr const wchar_t* kClassKeys[] = {
    L"Software\\Classes\\CLSID\\{5E3783CC-765B-4393-A6AA-7659099900F1}\\InprocServer32",
    L"Software\\Classes\\CLSID\\{6FDAAB02-A4D9-4FDC-9AC1-CAE639E8BAD0}\\InprocServer32",
};
constexpr DWORD kRegsvr32Seconds = 120;

// A console gets the text as text; a file or a pipe, in the OEM code page
// that cmd reads a program's output in.
void Say(const std::wstring& text)
{
    const std::wstring line = text + L"\r\n";
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (out == nullptr || out == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    DWORD mode = 0;
    if (GetConsoleMode(out, &mode))
    {
        WriteConsoleW(out, line.c_str(), static_cast<DWORD>(line.size()), &written, nullptr);
        return;
    }
    const int bytes = WideCharToMultiByte(CP_OEMCP, 0, line.c_str(), static_cast<int>(line.size()),
                                          nullptr, 0, nullptr, nullptr);
    if (bytes <= 0)
        return;
    std::string encoded(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_OEMCP, 0, line.c_str(), static_cast<int>(line.size()), &encoded[0],
                        bytes, nullptr, nullptr);
    WriteFile(out, encoded.data(), static_cast<DWORD>(encoded.size()), &written, nullptr);
}

std::wstring Quoted(const std::wstring& path)
{
    return L"\"" + path + L"\"";
}

bool Exists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool IsFolder(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring OwnFolder()
{
    std::wstring path(32768, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size()));
    if (length == 0 || length >= path.size())
        return std::wstring();
    path.resize(length);
    return path.substr(0, path.rfind(L'\\') + 1);
}

std::wstring MachineString(HKEY root, const wchar_t* key, const wchar_t* name, REGSAM view)
{
    wchar_t value[MAX_PATH] = L"";
    DWORD bytes = sizeof value - sizeof(wchar_t);
    DWORD type = 0;
    HKEY handle = nullptr;
    if (RegOpenKeyExW(root, key, 0, KEY_QUERY_VALUE | view, &handle) != ERROR_SUCCESS)
        return std::wstring();
    const LONG status = RegQueryValueExW(handle, name, nullptr, &type,
                                         reinterpret_cast<BYTE*>(value), &bytes);
    RegCloseKey(handle);
    if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ))
        return std::wstring();
    return value;
}

// The 32-bit programs' Program Files, as the machine's registry names it
// (an administrator's setting, which no user's environment overrides).
std::wstring ProgramFiles()
{
    const wchar_t key[] = L"Software\\Microsoft\\Windows\\CurrentVersion";
    std::wstring folder = MachineString(HKEY_LOCAL_MACHINE, key, L"ProgramFilesDir (x86)", 0);
    if (folder.empty())
        folder = MachineString(HKEY_LOCAL_MACHINE, key, L"ProgramFilesDir", 0);
    return folder;
}

// The system's own regsvr32 for 32-bit DLLs: SysWOW64's on 64-bit Windows.
std::wstring Regsvr32()
{
    wchar_t folder[MAX_PATH] = L"";
    UINT length = GetSystemWow64DirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        length = GetSystemDirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return std::wstring();
    return std::wstring(folder) + L"\\regsvr32.exe";
}

double TimeFactor()
{
    const char* text = std::getenv("DUVANTEL_TIME_FACTOR");
    if (text == nullptr || *text == '\0')
        return 1;
    char* end = nullptr;
    const double factor = std::strtod(text, &end);
    return end != text && *end == '\0' && factor > 0 && factor < 1000 ? factor : 1;
}

class Handle
{
public:
    explicit Handle(HANDLE handle = nullptr) : m_handle(handle) {}
    ~Handle() { Close(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE Get() const { return m_handle; }
    HANDLE* Put()
    {
        Close();
        return &m_handle;
    }
    void Close()
    {
        if (m_handle != nullptr && m_handle != INVALID_HANDLE_VALUE)
            CloseHandle(m_handle);
        m_handle = nullptr;
    }

private:
    HANDLE m_handle;
};

struct Regsvr32Run
{
    DWORD status = 0;
    bool ran = false;
    std::wstring said;  // what the DLL wrote on standard error
};

void ReadAvailable(HANDLE pipe, std::string& into)
{
    DWORD available = 0;
    while (PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) && available > 0)
    {
        char buffer[4096];
        DWORD read = 0;
        if (!ReadFile(pipe, buffer, available < sizeof buffer ? available : sizeof buffer, &read,
                      nullptr) ||
            read == 0)
            return;
        into.append(buffer, read);
    }
}

// regsvr32 with the switches on the DLL, from the system folder; its
// standard output and error into a pipe whose one inheritable end only
// regsvr32 is given.
Regsvr32Run RunRegsvr32(const std::wstring& regsvr32, const wchar_t* switches,
                        const std::wstring& dll)
{
    Regsvr32Run run;
    Handle readEnd;
    Handle writeEnd;
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    if (!CreatePipe(readEnd.Put(), writeEnd.Put(), &inherited, 65536))
        return run;
    SetHandleInformation(readEnd.Get(), HANDLE_FLAG_INHERIT, 0);

    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::string attributeSpace(size, '\0');
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(&attributeSpace[0]);
    HANDLE handles[] = {writeEnd.Get()};
    const bool listed = InitializeProcThreadAttributeList(attributes, 1, 0, &size) &&
                        UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                                  handles, sizeof handles, nullptr, nullptr);
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = nullptr;
    startup.StartupInfo.hStdOutput = writeEnd.Get();
    startup.StartupInfo.hStdError = writeEnd.Get();
    if (listed)
        startup.lpAttributeList = attributes;

    wchar_t system[MAX_PATH] = L"";
    GetSystemDirectoryW(system, MAX_PATH);
    std::wstring line = Quoted(regsvr32) + L" " + switches + L" " + Quoted(dll);
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessW(
        regsvr32.c_str(), &line[0], nullptr, nullptr, TRUE,
        CREATE_NO_WINDOW | (listed ? EXTENDED_STARTUPINFO_PRESENT : 0), nullptr, system,
        reinterpret_cast<STARTUPINFOW*>(&startup), &process);
    if (listed)
        DeleteProcThreadAttributeList(attributes);
    writeEnd.Close();
    if (!started)
        return run;
    Handle processHandle(process.hProcess);
    Handle threadHandle(process.hThread);

    // Until regsvr32 ends, within its bound; the pipe is read on the way so
    // that it never fills, and never waited on for its end.
    std::string said;
    const ULONGLONG deadline = GetTickCount64() +
                               static_cast<ULONGLONG>(kRegsvr32Seconds * 1000 * TimeFactor());
    for (;;)
    {
        ReadAvailable(readEnd.Get(), said);
        const ULONGLONG now = GetTickCount64();
        if (now >= deadline)
        {
            TerminateProcess(processHandle.Get(), 1);
            WaitForSingleObject(processHandle.Get(), 5000);
            run.status = 1;
            run.ran = true;
            run.said = L"regsvr32 did not end within " + std::to_wstring(kRegsvr32Seconds) +
                       L" seconds and was stopped.";
            return run;
        }
        const DWORD left = static_cast<DWORD>(deadline - now);
        if (WaitForSingleObject(processHandle.Get(), left < 100 ? left : 100) == WAIT_OBJECT_0)
            break;
    }
    ReadAvailable(readEnd.Get(), said);
    GetExitCodeProcess(processHandle.Get(), &run.status);
    run.ran = true;
    const int length = MultiByteToWideChar(CP_OEMCP, 0, said.data(), static_cast<int>(said.size()),
                                           nullptr, 0);
    if (length > 0)
    {
        run.said.assign(static_cast<size_t>(length), L'\0');
        MultiByteToWideChar(CP_OEMCP, 0, said.data(), static_cast<int>(said.size()), &run.said[0],
                            length);
    }
    while (!run.said.empty() && (run.said.back() == L'\n' || run.said.back() == L'\r'))
        run.said.pop_back();
    return run;
}

// True when the class's InprocServer32, in the 32-bit view of the
// machine's classes, names the copy.
bool ClassNames(const wchar_t* key, const std::wstring& dll)
{
    const std::wstring server = MachineString(HKEY_LOCAL_MACHINE, key, nullptr, KEY_WOW64_32KEY);
    return !server.empty() &&
           CompareStringOrdinal(server.c_str(), -1, dll.c_str(), -1, TRUE) == CSTR_EQUAL;
}

bool BothClassesName(const std::wstring& dll)
{
    return ClassNames(kClassKeys[0], dll) && ClassNames(kClassKeys[1], dll);
}

bool NoClassNames(const std::wstring& dll)
{
    return !ClassNames(kClassKeys[0], dll) && !ClassNames(kClassKeys[1], dll);
}

class Registrar
{
public:
    Registrar(std::wstring source, std::wstring folder, std::wstring regsvr32)
        : m_source(std::move(source)), m_folder(std::move(folder)),
          m_dll(m_folder + L"\\" + kDllName), m_regsvr32(std::move(regsvr32))
    {
    }

    int Register()
    {
        if (!Exists(m_source))
        {
            Say(std::wstring(kDllName) + L" is not beside this script, in " +
                Quoted(m_source.substr(0, m_source.rfind(L'\\') + 1)) + L":");
            Say(L"unpack the whole archive and run the script from there. Nothing was changed.");
            return 1;
        }
        if (!TakeFolder())
            return 1;
        m_hadCopy = Exists(m_dll);
        if (m_hadCopy && InUse())
            return UndoCopy(1);
        if (!CopyFileW(m_source.c_str(), m_dll.c_str(), FALSE))
        {
            Say(L"Could not copy " + std::wstring(kDllName) + L" to " + Quoted(m_folder) + L".");
            return UndoCopy(1);
        }
        if (!Regsvr32Succeeds(L"/s"))
            return UndoCopy(1);
        if (!BothClassesName(m_dll))
        {
            Say(L"regsvr32 reported success, but the classes do not name " + Quoted(m_dll) +
                L": nothing is registered.");
            return UndoCopy(1);
        }
        Say(L"The device simulator is registered: " + Quoted(m_dll) + L".");
        return 0;
    }

    int Unregister()
    {
        if (!Exists(m_dll) && !Exists(m_source))
        {
            Say(L"The device simulator is not registered from " + Quoted(m_folder) +
                L": nothing to remove.");
            return 0;
        }
        if (!TakeFolder())
            return 1;
        // A copy deleted by hand leaves the classes naming it: the archive's
        // DLL, put back there for a moment, removes them as the copy would.
        m_hadCopy = Exists(m_dll);
        if (m_hadCopy && InUse())
            return 1;
        if (!m_hadCopy && !CopyFileW(m_source.c_str(), m_dll.c_str(), FALSE))
        {
            Say(L"Could not copy " + std::wstring(kDllName) + L" to " + Quoted(m_folder) +
                L" to unregister it.");
            return UndoCopy(1);
        }
        if (!Regsvr32Succeeds(L"/s /u"))
            return UndoCopy(1);
        if (!NoClassNames(m_dll))
        {
            Say(L"regsvr32 reported success, but a class still names " + Quoted(m_dll) +
                L": it is left registered.");
            return 1;
        }
        if (!DeleteFileW(m_dll.c_str()) && Exists(m_dll))
        {
            Say(L"The registration is removed, but " + Quoted(m_dll) + L" could not be deleted:");
            Say(L"a program has it open. Close it and run this again.");
            return 1;
        }
        if (!RemoveDirectoryW(m_folder.c_str()) && IsFolder(m_folder))
        {
            Say(L"The registration and the DLL are removed; " + Quoted(m_folder) +
                L" holds other files and is left.");
            return 0;
        }
        Say(L"The device simulator is no longer registered, and its copy is removed.");
        Say(L"A class registered for another DLL, if any, is left as it is.");
        return 0;
    }

private:
    // The folder under Program Files, made if need be, and writable: only
    // an administrator may write there.
    bool TakeFolder()
    {
        if (!IsFolder(m_folder))
        {
            if (!CreateDirectoryW(m_folder.c_str(), nullptr) || !IsFolder(m_folder))
            {
                Say(L"Could not create " + Quoted(m_folder) + L": run this as administrator.");
                return false;
            }
            m_madeFolder = true;
        }
        const std::wstring probe = m_folder + L"\\write-test-" +
                                   std::to_wstring(GetCurrentProcessId()) + L".tmp";
        const Handle file(CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE,
                                      nullptr));
        if (file.Get() == INVALID_HANDLE_VALUE)
        {
            Say(L"Cannot write in " + Quoted(m_folder) + L": run this as administrator.");
            if (m_madeFolder)
                RemoveDirectoryW(m_folder.c_str());
            return false;
        }
        return true;
    }

    // A DLL that a program has loaded cannot be written, replaced or
    // deleted: said before anything is changed. Written with its own bytes.
    bool InUse()
    {
        const std::wstring probe = m_folder + L"\\in-use-test-" +
                                   std::to_wstring(GetCurrentProcessId()) + L".tmp";
        const bool writable = CopyFileW(m_dll.c_str(), probe.c_str(), FALSE) &&
                              CopyFileW(probe.c_str(), m_dll.c_str(), FALSE);
        DeleteFileW(probe.c_str());
        if (writable)
            return false;
        Say(Quoted(m_dll) + L" is in use: a program has the device simulator loaded");
        Say(L"(the example program, DuvantelCheck). Close it and run this again. Nothing was changed.");
        return true;
    }

    bool Regsvr32Succeeds(const wchar_t* switches)
    {
        const Regsvr32Run run = RunRegsvr32(m_regsvr32, switches, m_dll);
        if (!run.ran)
        {
            Say(L"Could not start " + Quoted(m_regsvr32) + L" (error " +
                std::to_wstring(GetLastError()) + L").");
            return false;
        }
        if (run.status == 0)
            return true;
        if (!run.said.empty())
            Say(run.said);
        if (run.status == 3)
            Say(L"regsvr32 could not load " + Quoted(m_dll) +
                L": it is not a 32-bit DLL, or it is damaged.");
        else if (run.status == 4)
            Say(L"regsvr32 found no registration function in " + Quoted(m_dll) +
                L": it is not the device simulator.");
        else if (run.status != 5)
            Say(L"regsvr32 failed with status " + std::to_wstring(run.status) + L".");
        return false;
    }

    // Takes back what this run added: the copy, and the folder it made.
    int UndoCopy(int status)
    {
        if (!m_hadCopy)
            DeleteFileW(m_dll.c_str());
        if (m_madeFolder)
            RemoveDirectoryW(m_folder.c_str());
        return status;
    }

    std::wstring m_source;
    std::wstring m_folder;
    std::wstring m_dll;
    std::wstring m_regsvr32;
    bool m_hadCopy = false;
    bool m_madeFolder = false;
};

// Two runs at once (a double-click twice, or the scripts started together)
// would copy over the DLL while the other's regsvr32 loads it, and the
// loser would report a damaged DLL that is in fact registered. One run at a
// time on the machine: each then says what it leaves. A run that cannot
// have its turn within the bound changes nothing.
class OneRunAtATime
{
public:
    OneRunAtATime()
        : m_mutex(CreateMutexW(nullptr, FALSE, L"Global\\DuvantelExample.SimulatorRegistration"))
    {
        if (m_mutex.Get() == nullptr)
            return;
        const DWORD bound = static_cast<DWORD>(120000 * TimeFactor());
        const DWORD waited = WaitForSingleObject(m_mutex.Get(), bound);
        m_owned = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
    }
    ~OneRunAtATime()
    {
        if (m_owned)
            ReleaseMutex(m_mutex.Get());
    }
    OneRunAtATime(const OneRunAtATime&) = delete;
    OneRunAtATime& operator=(const OneRunAtATime&) = delete;
    bool Owned() const { return m_owned; }

private:
    Handle m_mutex;
    bool m_owned = false;
};

int Usage(const wchar_t* argument)
{
    Say(std::wstring(L"register-simulator.cmd: unknown argument: ") + argument);
    Say(L"usage: register-simulator.cmd [/u]");
    return 2;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    // Nothing this program loads later comes from the folder it was
    // started from (Downloads, say).
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
    SetDllDirectoryW(L"");
    bool unregister = false;
    if (argc == 2 && (_wcsicmp(argv[1], L"/u") == 0 || _wcsicmp(argv[1], L"-u") == 0))
        unregister = true;
    else if (argc >= 2)
        return Usage(argv[1]);

    const std::wstring own = OwnFolder();
    const std::wstring programFiles = ProgramFiles();
    const std::wstring regsvr32 = Regsvr32();
    if (own.empty() || programFiles.empty() || regsvr32.empty())
    {
        Say(L"Cannot find this program's folder, Program Files or the system folder. Nothing was "
            L"changed.");
        return 1;
    }
    const OneRunAtATime turn;
    if (!turn.Owned())
    {
        Say(L"Another registration of the device simulator is still running. Nothing was "
            L"changed.");
        return 1;
    }
    Registrar registrar(own + kDllName, programFiles + L"\\" + kFolderName, regsvr32);
    return unregister ? registrar.Unregister() : registrar.Register();
}
