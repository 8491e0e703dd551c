// Registration in a real prefix (the run prefix): DllRegisterServer writes
// the two classes under HKEY_CLASSES_ROOT, COM then finds and loads the
// DLL, and DllUnregisterServer removes exactly what was written. Neither
// touches a class that names another DLL: registering then writes nothing,
// unregistering leaves that class. Each test saves the two class keys
// first and puts them back afterwards, so that a registration made for the
// end-to-end tests survives.
#include <gtest/gtest.h>

#include <objbase.h>
#include <olectl.h>

#include "ExitOrderChild.h"
#include "LoadedSimulator.h"
#include "RegistryTree.h"
#include "TraceMatch.h"

namespace
{

// Both keys are relative to HKEY_CLASSES_ROOT and have to name the same classes as CLSID_Module
// and CLSID_ModuleRuntime, through which the tests create the objects.
const std::wstring kModuleKey = L"CLSID\\{5E3783CC-765B-4393-A6AA-7659099900F1}";
const std::wstring kRuntimeKey = L"CLSID\\{6FDAAB02-A4D9-4FDC-9AC1-CAE639E8BAD0}";

std::string Narrow(const std::wstring& text)
{
    // Cuts each character to one byte. This undoes WindowsPathOf, which widens a path byte by
    // byte.
    return std::string(text.begin(), text.end());
}

std::vector<std::string> ExpectedRegistration()
{
    // The lines stand in the order in which the tree is described: a key, its values, then its
    // subkeys. The path is the plain one from SimulatorPath, so a registration under another
    // spelling does not match until it is written anew.
    const std::string path = Narrow(SimulatorPath());
    const std::string module = Narrow(kModuleKey);
    const std::string runtime = Narrow(kRuntimeKey);
    return {
        module,
        module + " | (default) = Duvantel Module (device simulator)",
        module + "\\InprocServer32",
        module + "\\InprocServer32 | (default) = " + path,
        module + "\\InprocServer32 | ThreadingModel = Apartment",
        runtime,
        runtime + " | (default) = Duvantel Module Runtime (device simulator)",
        runtime + "\\InprocServer32",
        runtime + "\\InprocServer32 | (default) = " + path,
        runtime + "\\InprocServer32 | ThreadingModel = Apartment",
    };
}

std::vector<std::string> CurrentRegistration()
{
    // A missing key adds no lines, so an empty result means that neither class is there.
    std::vector<std::string> lines = DescribeTree(kModuleKey);
    std::vector<std::string> runtime = DescribeTree(kRuntimeKey);
    lines.insert(lines.end(), runtime.begin(), runtime.end());
    return lines;
}

// Runs a program of the prefix and gives its exit code; with an error file,
// its standard error goes there, as a script's 2> sends it.
DWORD RunAndWait(const std::wstring& commandLine, const wchar_t* traceFile = nullptr,
                 const wchar_t* errorFile = nullptr)
{
    // The child gets this process's environment, so the variables are set here before it starts
    // and removed right after, before a later DLL load in this process could read them.
    SetEnvironmentVariableW(L"DUVANTEL_SIM_TRACE", traceFile);
    // A traced run gets a fixed seed, so that its trace does not hold a random one.
    SetEnvironmentVariableW(L"DUVANTEL_SIM_SEED", traceFile ? L"3" : nullptr);
    // CreateProcessW may write into the command line it is given, so it needs a copy of its own.
    std::wstring mutableLine = commandLine;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    HANDLE error = INVALID_HANDLE_VALUE;
    if (errorFile)
    {
        // TRUE makes the handle inheritable. The child can use it just when CreateProcessW is also
        // told to pass handles on, which happens below if the file could be opened.
        SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
        error = CreateFileW(errorFile, GENERIC_WRITE, FILE_SHARE_READ, &inherited, CREATE_ALWAYS, 0,
                            nullptr);
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdError = error;
    }
    PROCESS_INFORMATION process{};
    BOOL started = CreateProcessW(nullptr, &mutableLine[0], nullptr, nullptr,
                                  error != INVALID_HANDLE_VALUE, 0, nullptr, nullptr, &startup,
                                  &process);
    // The child has its own copy of the handle by now.
    if (error != INVALID_HANDLE_VALUE)
        CloseHandle(error);
    SetEnvironmentVariableW(L"DUVANTEL_SIM_TRACE", nullptr);
    SetEnvironmentVariableW(L"DUVANTEL_SIM_SEED", nullptr);
    if (!started)
        return 0xFFFFFFFF;
    // Gives up after two minutes. The exit code then reads STILL_ACTIVE (259), which no test
    // accepts. 0xFFFFFFFF stands for a program that did not start, 0xFFFFFFFE for one whose exit
    // code could not be read.
    WaitForSingleObject(process.hProcess, 120000);
    DWORD code = 0xFFFFFFFE;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code;
}

std::wstring Regsvr32(const wchar_t* flags)
{
    // The quotes keep a path with blanks in one argument.
    return std::wstring(L"regsvr32.exe ") + flags + L" \"" + SimulatorPath() + L"\"";
}

// Gives each test a registry without the two classes. The trees are saved when the fixture is
// built, deleted in SetUp and restored in TearDown, which googletest also runs after a failed
// assertion.
class Registration : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Start from a prefix without the classes, whatever it had.
        DeleteTree(kModuleKey);
        DeleteTree(kRuntimeKey);
        // Taken after the deletion, so the lists hold the names that must be found again once the
        // classes are unregistered.
        m_topLevel = SubkeyNames(L"");
        m_classes = SubkeyNames(L"CLSID");
    }

    void TearDown() override
    {
        m_savedModule.Restore();
        m_savedRuntime.Restore();
    }

    // What must be there again once the classes are unregistered.
    void ExpectPrefixAsBefore()
    {
        // Checks the two classes themselves and then the key names around them, so that a stray
        // key left next to them is noticed as well.
        EXPECT_TRUE(CurrentRegistration().empty());
        EXPECT_TRUE(m_topLevel == SubkeyNames(L"")) << "HKEY_CLASSES_ROOT's keys changed";
        EXPECT_TRUE(m_classes == SubkeyNames(L"CLSID"))
            << "HKEY_CLASSES_ROOT\\CLSID's keys changed";
    }

    // Finds both classes through the registry, as a program would, and opens the module in
    // between. COM must be initialised on this thread. The first failure is returned, so
    // REGDB_E_CLASSNOTREG can come from the module's class before the runtime's is tried.
    HRESULT CreateThroughCom()
    {
        InterfaceHolder<IModule> module;
        HRESULT hr = CoCreateInstance(CLSID_Module, nullptr,
                                      CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER, IID_IModule,
                                      module.PutVoid());
        if (FAILED(hr))
            return hr;
        hr = module->Open(0);
        if (FAILED(hr))
            return hr;
        InterfaceHolder<IModuleRuntime> runtime;
        return CoCreateInstance(CLSID_ModuleRuntime, nullptr,
                                CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER, IID_IModuleRuntime,
                                runtime.PutVoid());
    }

private:
    // These initialisers run before SetUp deletes the keys; saving any later would save empty
    // trees.
    SavedTree m_savedModule{kModuleKey};
    SavedTree m_savedRuntime{kRuntimeKey};
    std::vector<std::wstring> m_topLevel;
    std::vector<std::wstring> m_classes;
};

using ServerFn = HRESULT(STDAPICALLTYPE*)();

// The simulator DLL loaded into the test, with its two registration entry
// points; freed when the test ends.
struct LoadedServer
{
    // A failed load leaves both entry points null, which Loaded reports; tests must check it
    // before they call either.
    LoadedServer() : dll(LoadLibraryW(SimulatorPath().c_str()))
    {
        if (dll == nullptr)
            return;
        registerServer = reinterpret_cast<ServerFn>(
            reinterpret_cast<void*>(GetProcAddress(dll, "DllRegisterServer")));
        unregisterServer = reinterpret_cast<ServerFn>(
            reinterpret_cast<void*>(GetProcAddress(dll, "DllUnregisterServer")));
    }
    ~LoadedServer()
    {
        if (dll != nullptr)
            FreeLibrary(dll);
    }
    LoadedServer(const LoadedServer&) = delete;
    LoadedServer& operator=(const LoadedServer&) = delete;

    // Asks for both entry points, which also covers a DLL that did not load.
    bool Loaded() const { return registerServer != nullptr && unregisterServer != nullptr; }

    HMODULE dll;
    ServerFn registerServer = nullptr;
    ServerFn unregisterServer = nullptr;
};

// A class's InprocServer32 as another installer writes it.
void WriteServer(const std::wstring& classKey, const std::wstring& value, DWORD type = REG_SZ)
{
    HKEY key = nullptr;
    // Opens the key if it is there and creates it with its parents if not. Other values in it,
    // such as ThreadingModel, stay as they are.
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyExW(HKEY_CLASSES_ROOT, (classKey + L"\\InprocServer32").c_str(), 0,
                              nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr));
    // The size is in bytes and includes the terminator: two characters make 3 * 2 = 6 bytes.
    RegSetValueExW(key, nullptr, 0, type, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
}

// Just text for the registry: no test creates an object while a class names this path.
const wchar_t kForeignDll[] = L"C:\\Program Files\\Duvantel\\DuvantelModule.dll";

TEST_F(Registration, RegisteringWritesTheClassesAndUnregisteringRemovesExactlyThat)
{
    std::vector<std::string> classesBefore;
    for (const std::wstring& name : SubkeyNames(L"CLSID"))
        classesBefore.push_back(Narrow(name));

    // The DLL is loaded directly, so its entry points can be called while the classes are not
    // registered.
    const LoadedServer server;
    ASSERT_TRUE(server.Loaded());

    // First shows that COM cannot find the classes, so that the later success must come from the
    // registration. COM has to be initialised freshly here: any result but S_OK turns into
    // E_UNEXPECTED and fails the test.
    ASSERT_EQ(REGDB_E_CLASSNOTREG, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED) == S_OK
                                       ? CreateThroughCom()
                                       : E_UNEXPECTED);
    EXPECT_EQ(S_OK, server.registerServer());
    EXPECT_TRUE(TraceMatches(CurrentRegistration(), ExpectedRegistration()));
    std::vector<std::string> classesAfter;
    for (const std::wstring& name : SubkeyNames(L"CLSID"))
        classesAfter.push_back(Narrow(name));
    // Two more keys than before: registering adds the two classes and no other key under CLSID.
    EXPECT_EQ(classesBefore.size() + 2, classesAfter.size());

    EXPECT_EQ(S_OK, CreateThroughCom());

    EXPECT_EQ(S_OK, server.unregisterServer());
    ExpectPrefixAsBefore();
    // COM must not find the class any more, even though it created an object from it a moment ago.
    EXPECT_EQ(REGDB_E_CLASSNOTREG, CreateThroughCom());
    // Unregistering what is not there is no failure.
    EXPECT_EQ(S_OK, server.unregisterServer());
    CoUninitialize();
}

TEST_F(Registration, UnregisteringLeavesWhatOthersAdded)
{
    const LoadedServer server;
    ASSERT_TRUE(server.Loaded());
    ASSERT_EQ(S_OK, server.registerServer());

    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CLASSES_ROOT, (kModuleKey + L"\\ProgID").c_str(),
                                             0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr));
    const wchar_t progId[] = L"Someone.Else.1";
    RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(progId), sizeof progId);
    RegCloseKey(key);
    ASSERT_EQ(ERROR_SUCCESS,
              RegOpenKeyExW(HKEY_CLASSES_ROOT, (kRuntimeKey + L"\\InprocServer32").c_str(), 0,
                            KEY_SET_VALUE, &key));
    DWORD flag = 1;
    RegSetValueExW(key, L"Other", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&flag), sizeof flag);
    RegCloseKey(key);

    EXPECT_EQ(S_OK, server.unregisterServer());
    const std::string module = Narrow(kModuleKey);
    const std::string runtime = Narrow(kRuntimeKey);
    EXPECT_TRUE(
        TraceMatches(CurrentRegistration(),
                     {
                         module,
                         module + "\\ProgID",
                         module + "\\ProgID | (default) = Someone.Else.1",
                         runtime,
                         runtime + "\\InprocServer32",
                         runtime + "\\InprocServer32 | Other = type 4, 4 bytes: 01 00 00 00",
                     }));
}

TEST_F(Registration, UnregisteringLeavesAClassAnotherDllRegisteredSince)
{
    const LoadedServer server;
    ASSERT_TRUE(server.Loaded());
    ASSERT_EQ(S_OK, server.registerServer());

    // The real component installed over the simulator: its own DLL in the
    // module's InprocServer32.
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS,
              RegOpenKeyExW(HKEY_CLASSES_ROOT, (kModuleKey + L"\\InprocServer32").c_str(), 0,
                            KEY_SET_VALUE, &key));
    const wchar_t realServer[] = L"C:\\Program Files\\Duvantel\\DuvantelModule.dll";
    // Replaces the path alone, so the class keeps the description and ThreadingModel that the
    // simulator wrote.
    RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(realServer),
                   sizeof realServer);
    RegCloseKey(key);

    // Leaving a class to another DLL counts as success.
    EXPECT_EQ(S_OK, server.unregisterServer());
    const std::string module = Narrow(kModuleKey);
    // The module's class stays whole, even the values the simulator wrote, since its server now
    // names another DLL. The runtime's class still named the simulator and is gone.
    EXPECT_TRUE(TraceMatches(
        CurrentRegistration(),
        {
            module,
            module + " | (default) = Duvantel Module (device simulator)",
            module + "\\InprocServer32",
            module +
                "\\InprocServer32 | (default) = C:\\Program Files\\Duvantel\\DuvantelModule.dll",
            module + "\\InprocServer32 | ThreadingModel = Apartment",
        }));
}

// The command the end-to-end set-up uses.
TEST_F(Registration, Regsvr32RegistersAndUnregisters)
{
    // Runs in a process of its own, which loads the DLL and calls its entry point; 0 means that
    // this worked.
    EXPECT_EQ(0u, RunAndWait(Regsvr32(L"/s")));
    EXPECT_TRUE(TraceMatches(CurrentRegistration(), ExpectedRegistration()));
    EXPECT_EQ(0u, RunAndWait(Regsvr32(L"/s /u")));
    ExpectPrefixAsBefore();
}

// A process that runs the program's sequence through COM and ends as the
// program does; its trace shows the order of the end: Halt, Close, the
// module's last Release, the runtime's creation, Shutdown, its last
// Release, and only then the DLL's unloading.
TEST_F(Registration, TheTraceShowsTheProgramsExitOrder)
{
    ASSERT_EQ(0u, RunAndWait(Regsvr32(L"/s")));
    const std::wstring trace = NewTemporaryFile();
    // The child is this same test program: main sees the flag after the DLL's path and runs the
    // child's part instead of the tests.
    wchar_t self[MAX_PATH] = L"";
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    DWORD code = RunAndWait(std::wstring(L"\"") + self + L"\" \"" + SimulatorPath() + L"\" " +
                                kExitOrderChildFlag,
                            trace.c_str());
    // Read when the child has ended, and deleted before the first assertion that could leave the
    // test.
    std::vector<std::string> lines = WithoutHeads(ReadLines(trace));
    DeleteFileW(trace.c_str());
    ASSERT_TRUE(code == kChildUnloadedAtUninitialize || code == kChildStillLoadedAtUninitialize)
        << "the child failed with " << code;

    // Both objects must be released for the last time and destroyed before the DLL goes, the
    // module before the runtime is even created.
    std::vector<std::string> ending = {
        "Module#1 Halt(0) -> S_OK", "Module#1 Close(-1) -> S_OK", "Module#1 Release -> 0",
        "Module#1 destroyed",       "Runtime#1 created",          "Runtime#1 Shutdown() -> S_OK",
        "Runtime#1 Release -> 0",   "Runtime#1 destroyed",
    };
    // COM may free the DLL in CoUninitialize or leave it to the end of the process. Both are
    // accepted, and the child's exit code tells which detach line to expect.
    if (code == kChildUnloadedAtUninitialize)
    {
        ending.push_back("dll DllCanUnloadNow() -> S_OK (objects 0, locks 0)");
        ending.push_back("dll detach (FreeLibrary, objects 0, locks 0)");
    }
    else
    {
        ending.push_back("dll detach (process exit, objects 0, locks 0)");
    }
    EXPECT_TRUE(TraceContainsInOrder(lines, ending));
    // Taking the last element of an empty vector is undefined, so the test stops here first.
    ASSERT_FALSE(lines.empty());
    // The detach must also be the very last line, so that nothing is traced after the DLL has
    // gone.
    EXPECT_EQ(ending.back(), lines.back());
    std::printf("the child found the DLL %s after CoUninitialize\n",
                code == kChildUnloadedAtUninitialize ? "unloaded" : "still loaded");
}

// Another DLL in one of the classes: the real component, or another copy
// of the simulator. Registering writes nothing at all, not the other
// class either, and leaves that registration as it is.
struct ForeignServer
{
    const char* name;
    // Which of the two classes names the other DLL.
    const std::wstring* classKey;
    enum Kind
    {
        kOtherDll,            // a path that names another DLL
        kOtherDllExpandable,  // REG_EXPAND_SZ with an environment string
        kAnotherCopy,         // an existing copy of the simulator elsewhere
        kOverOurOwn,          // the other class already ours, from before
    } kind;
};

void PrintTo(const ForeignServer& server, std::ostream* out)
{
    *out << server.name;
}

// Covers either class, a path that needs expanding, the same DLL file in another place, and a
// registration that is half the simulator's own.
const ForeignServer kForeignServers[] = {
    {"the module's class", &kModuleKey, ForeignServer::kOtherDll},
    {"the runtime's class", &kRuntimeKey, ForeignServer::kOtherDll},
    {"REG_EXPAND_SZ", &kRuntimeKey, ForeignServer::kOtherDllExpandable},
    {"another copy of the simulator", &kModuleKey, ForeignServer::kAnotherCopy},
    {"the runtime's class over our registration", &kRuntimeKey, ForeignServer::kOverOurOwn},
};

class AForeignServer : public Registration, public ::testing::WithParamInterface<ForeignServer>
{
protected:
    void TearDown() override
    {
        // Set for kAnotherCopy alone. The file goes first, because RemoveDirectoryW removes only
        // an empty folder.
        if (!m_copy.empty())
        {
            DeleteFileW(m_copy.c_str());
            RemoveDirectoryW(m_copyFolder.c_str());
        }
        // The base class must still run, as it puts the saved registration back.
        Registration::TearDown();
    }

    // Writes the foreign registration; gives the DLL it names.
    std::wstring Install(const LoadedServer& server)
    {
        const ForeignServer& foreign = GetParam();
        switch (foreign.kind)
        {
        case ForeignServer::kOtherDll:
            WriteServer(*foreign.classKey, kForeignDll);
            return kForeignDll;
        case ForeignServer::kOtherDllExpandable:
            // Stored with the variable in it: the type tells a reader to expand the text before
            // comparing it.
            WriteServer(*foreign.classKey, L"%ProgramFiles%\\Duvantel\\DuvantelModule.dll",
                        REG_EXPAND_SZ);
            return L"C:\\Program Files\\Duvantel\\DuvantelModule.dll";
        case ForeignServer::kAnotherCopy:
            // Turns a fresh temporary file into a folder: the file is deleted and its unique name
            // used for the directory.
            m_copyFolder = NewTemporaryFile();
            DeleteFileW(m_copyFolder.c_str());
            CreateDirectoryW(m_copyFolder.c_str(), nullptr);
            m_copy = m_copyFolder + L"\\DuvantelSimulator.dll";
            // The same content under another path, so the DLL cannot tell the copy from itself by
            // what is in the file.
            EXPECT_TRUE(CopyFileW(SimulatorPath().c_str(), m_copy.c_str(), FALSE));
            WriteServer(*foreign.classKey, m_copy);
            return m_copy;
        case ForeignServer::kOverOurOwn:
            // Both classes are the simulator's at first; then the runtime's server is overwritten,
            // which leaves the module's class its own and the other foreign.
            EXPECT_EQ(S_OK, server.registerServer());
            WriteServer(*foreign.classKey, kForeignDll);
            return kForeignDll;
        }
        return std::wstring();
    }

private:
    std::wstring m_copyFolder;
    std::wstring m_copy;
};

TEST_P(AForeignServer, IsLeftAsItIsAndNothingIsRegistered)
{
    const LoadedServer server;
    ASSERT_TRUE(server.Loaded());
    Install(server);
    // Taken after the foreign class is installed: this is the state that a refused registration
    // must leave.
    const std::vector<std::string> before = CurrentRegistration();
    ASSERT_FALSE(before.empty());

    // The unchanged tree after the refusal shows that the check covers both classes before either
    // is written; otherwise the class that is free would appear here.
    EXPECT_EQ(SELFREG_E_CLASS, server.registerServer());
    EXPECT_TRUE(TraceMatches(CurrentRegistration(), before));

    // And unregistering leaves it too.
    EXPECT_EQ(S_OK, server.unregisterServer());
    // Keeps the lines that start with the foreign class's key. In the kOverOurOwn case this drops
    // the module's lines, since unregistering removes the class that is still the simulator's. In
    // the other cases the foreign class is the only one there and all lines stay.
    std::vector<std::string> expected;
    for (const std::string& line : before)
    {
        if (line.compare(0, Narrow(*GetParam().classKey).size(), Narrow(*GetParam().classKey)) == 0)
            expected.push_back(line);
    }
    EXPECT_TRUE(TraceMatches(CurrentRegistration(), expected));
}

INSTANTIATE_TEST_SUITE_P(Registration, AForeignServer, ::testing::ValuesIn(kForeignServers));

// The simulator's own path in another spelling, as a person or another
// tool may have written it: still this DLL, registered over and removed.
struct OwnSpelling
{
    const char* name;
    // A function and not a text, because main sets the path after this table has been built.
    std::wstring (*spell)(const std::wstring& path);
    DWORD type;
};

void PrintTo(const OwnSpelling& spelling, std::ostream* out)
{
    *out << spelling.name;
}

std::wstring AsWritten(const std::wstring& path)
{
    return path;
}

std::wstring UpperCase(const std::wstring& path)
{
    std::wstring upper = path;
    // Works in place on the given number of characters; the path then differs from the simulator's
    // in case alone.
    CharUpperBuffW(&upper[0], static_cast<DWORD>(upper.size()));
    return upper;
}

std::wstring ShortNames(const std::wstring& path)
{
    wchar_t shortPath[MAX_PATH] = L"";
    const DWORD length = GetShortPathNameW(path.c_str(), shortPath, MAX_PATH);
    // 0 means failure, and MAX_PATH or more that the buffer was too small. Both give an empty
    // text, which the test reports as a failure.
    return length != 0 && length < MAX_PATH ? std::wstring(shortPath) : std::wstring();
}

std::wstring Quoted(const std::wstring& path)
{
    return L" \"" + path + L"\" ";
}

// The folder through an environment variable of the process that
// registers, expanded as the loader expands a REG_EXPAND_SZ.
std::wstring ThroughEnvironment(const std::wstring& path)
{
    // "Z:\b\Sim.dll" sets the variable to "Z:\b" and gives "%DUVANTEL_TEST_FOLDER%\Sim.dll": the
    // backslash stays with the file name. The DLL sees the variable because the entry points are
    // called in this process.
    const size_t slash = path.rfind(L'\\');
    SetEnvironmentVariableW(L"DUVANTEL_TEST_FOLDER", path.substr(0, slash).c_str());
    return L"%DUVANTEL_TEST_FOLDER%" + path.substr(slash);
}

// Through the folder's parent and back, and a "." on the way.
std::wstring WithDots(const std::wstring& path)
{
    // For "Z:\b\Sim.dll" the backslashes are at 4 and 2, so the folder's name is "b" and the
    // result is "Z:\b\.\..\b\Sim.dll". The path needs at least two backslashes.
    const size_t file = path.rfind(L'\\');
    const size_t folder = path.rfind(L'\\', file - 1);
    const std::wstring folderName = path.substr(folder + 1, file - folder - 1);
    return path.substr(0, file) + L"\\.\\..\\" + folderName + path.substr(file);
}

const OwnSpelling kOwnSpellings[] = {
    {"as written", AsWritten, REG_SZ},
    {"in upper case", UpperCase, REG_SZ},
    {"in short names", ShortNames, REG_SZ},
    {"in quotes, with blanks", Quoted, REG_SZ},
    {"REG_EXPAND_SZ", ThroughEnvironment, REG_EXPAND_SZ},
    {"with . and ..", WithDots, REG_SZ},
};

class OwnRegistration : public Registration, public ::testing::WithParamInterface<OwnSpelling>
{
protected:
    void TearDown() override
    {
        // One spelling sets this variable; removing it when it is not set does no harm.
        SetEnvironmentVariableW(L"DUVANTEL_TEST_FOLDER", nullptr);
        Registration::TearDown();
    }
};

TEST_P(OwnRegistration, IsRegisteredOverAndRemoved)
{
    const LoadedServer server;
    ASSERT_TRUE(server.Loaded());
    const std::wstring spelled = GetParam().spell(SimulatorPath());
    ASSERT_FALSE(spelled.empty());
    // Apart from the plain row, a spelling that equals the path would prove nothing, for instance
    // where a path has no other short form.
    if (GetParam().spell != AsWritten)
    {
        ASSERT_NE(SimulatorPath(), spelled) << "the spelling changes nothing here";
    }

    // Just the runtime's class is there, spelled differently. Registering must take it for its own
    // and write the plain path over it, with REG_EXPAND_SZ turned back into the usual text.
    WriteServer(kRuntimeKey, spelled, GetParam().type);
    EXPECT_EQ(S_OK, server.registerServer());
    EXPECT_TRUE(TraceMatches(CurrentRegistration(), ExpectedRegistration()));

    // Now the module's server is respelled within a full registration, and unregistering must
    // still remove both classes.
    WriteServer(kModuleKey, spelled, GetParam().type);
    EXPECT_EQ(S_OK, server.unregisterServer());
    ExpectPrefixAsBefore();
}

INSTANTIATE_TEST_SUITE_P(Registration, OwnRegistration, ::testing::ValuesIn(kOwnSpellings));

// regsvr32 /s, as the archive's script and Wine's Windows Installer run it:
// exit status 5 (DllRegisterServer failed), the reason on the standard
// error the script reads and in the trace, the foreign class untouched.
TEST_F(Registration, Regsvr32RefusesAForeignClassAndSaysWhy)
{
    // The runtime's class alone is foreign; the module's is free and must stay unwritten.
    WriteServer(kRuntimeKey, kForeignDll);
    const std::vector<std::string> before = CurrentRegistration();
    const std::wstring trace = NewTemporaryFile();
    const std::wstring error = NewTemporaryFile();

    EXPECT_EQ(5u, RunAndWait(Regsvr32(L"/s"), trace.c_str(), error.c_str()));
    EXPECT_TRUE(TraceMatches(CurrentRegistration(), before));
    // Keeps the lines about the DLL's own functions, such as "dll DllRegisterServer", and leaves
    // out those that start with "dll seed" or "dll detach".
    std::vector<std::string> lines = LinesStartingWith(WithoutHeads(ReadLines(trace)), "dll Dll");
    // The trace doubles the backslashes in the quoted path, while the message on the standard
    // error, checked below, has them single.
    EXPECT_TRUE(TraceMatches(lines, {
                                        "dll DllRegisterServer() refused: CLSID_ModuleRuntime is "
                                        "registered for \"C:\\\\Program Files\\\\Duvantel\\\\"
                                        "DuvantelModule.dll\"",
                                        "dll DllRegisterServer() -> SELFREG_E_CLASS",
                                    }));
    const std::vector<std::string> said = ReadLines(error);
    DeleteFileW(trace.c_str());
    DeleteFileW(error.c_str());
    // Exactly one line, so that a script can show it as it is.
    ASSERT_EQ(1u, said.size());
    EXPECT_NE(std::string::npos,
              said[0].find("{6FDAAB02-A4D9-4FDC-9AC1-CAE639E8BAD0} is registered already, for "
                           "\"C:\\Program Files\\Duvantel\\DuvantelModule.dll\""))
        << said[0];
}

// What another program may hold in one of the classes, none of it what
// the simulator writes: each row is another program's registration, which
// DllRegisterServer (called directly and through regsvr32 /s) refuses,
// saying why, and which DllUnregisterServer (directly and through
// regsvr32 /s /u) leaves byte for byte as it was.
void WriteValue(const std::wstring& key, const wchar_t* name, DWORD type, const void* data,
                DWORD bytes)
{
    HKEY handle = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0,
                                             KEY_SET_VALUE, nullptr, &handle, nullptr));
    if (data != nullptr)
        RegSetValueExW(handle, name, 0, type, static_cast<const BYTE*>(data), bytes);
    RegCloseKey(handle);
}

void WriteText(const std::wstring& key, const wchar_t* name, const std::wstring& text,
               DWORD type = REG_SZ)
{
    WriteValue(key, name, type, text.c_str(),
               static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

const std::wstring kServerKey = kModuleKey + L"\\InprocServer32";

struct ForeignShape
{
    const char* name;
    void (*arrange)();
    // What the refusal names, on regsvr32's standard error.
    const char* said;
};

void PrintTo(const ForeignShape& shape, std::ostream* out)
{
    *out << shape.name;
}

const ForeignShape kForeignShapes[] = {
    {"a REG_MULTI_SZ server",
     []
     {
         const wchar_t server[] = L"C:\\Foreign\\RealModule.dll\0";
         WriteValue(kServerKey, nullptr, REG_MULTI_SZ, server, sizeof server);
     },
     "the value (default) of InprocServer32 (REG_MULTI_SZ)"},
    {"a REG_BINARY server",
     []
     {
         const BYTE server[] = {0x43, 0x00, 0x3A, 0x00, 0x00, 0x00};
         WriteValue(kServerKey, nullptr, REG_BINARY, server, sizeof server);
     },
     "the value (default) of InprocServer32 (REG_BINARY)"},
    {"an InprocServer32 with only ThreadingModel",
     [] { WriteText(kServerKey, L"ThreadingModel", L"Both"); },
     "the value ThreadingModel of InprocServer32 (REG_SZ)"},
    {"an InprocServer32 with only our ThreadingModel",
     [] { WriteText(kServerKey, L"ThreadingModel", L"Apartment"); },
     "InprocServer32, which names no DLL"},
    {"an empty server", [] { WriteText(kServerKey, nullptr, L""); },
     "the value (default) of InprocServer32 (REG_SZ)"},
    {"LocalServer32 only",
     [] { WriteText(kModuleKey + L"\\LocalServer32", nullptr, L"C:\\Foreign\\RealModule.exe"); },
     "the subkey LocalServer32"},
    {"InprocHandler32 only",
     [] { WriteText(kModuleKey + L"\\InprocHandler32", nullptr, L"ole32.dll"); },
     "the subkey InprocHandler32"},
    {"TreatAs only",
     []
     { WriteText(kModuleKey + L"\\TreatAs", nullptr, L"{00000000-0000-0000-C000-000000000046}"); },
     "the subkey TreatAs"},
    {"ProgID only", [] { WriteText(kModuleKey + L"\\ProgID", nullptr, L"Duvantel.Module.1"); },
     "the subkey ProgID"},
    {"an AppID", [] { WriteText(kModuleKey, L"AppID", L"{5E3783CC-765B-4393-A6AA-7659099900F1}"); },
     "the value AppID of the class (REG_SZ)"},
    {"another description only", [] { WriteText(kModuleKey, nullptr, L"Duvantel Module"); },
     "the value (default) of the class (REG_SZ)"},
    {"our DLL's path, as a REG_MULTI_SZ",
     []
     {
         std::wstring server = SimulatorPath();
         server.push_back(L'\0');
         WriteValue(kServerKey, nullptr, REG_MULTI_SZ, server.c_str(),
                    static_cast<DWORD>((server.size() + 1) * sizeof(wchar_t)));
     },
     "the value (default) of InprocServer32 (REG_MULTI_SZ)"},
    {"a LocalServer32 beside a server naming no file",
     []
     {
         WriteText(kServerKey, nullptr, L"");
         WriteText(kModuleKey + L"\\LocalServer32", nullptr, L"C:\\Foreign\\RealModule.exe");
     },
     "the subkey LocalServer32"},
};

class AForeignShape : public Registration, public ::testing::WithParamInterface<ForeignShape>
{
};

TEST_P(AForeignShape, IsRefusedWithItsReasonAndLeftByteForByte)
{
    const LoadedServer server;
    ASSERT_TRUE(server.Loaded());
    GetParam().arrange();
    const std::vector<std::string> before = CurrentRegistration();
    ASSERT_FALSE(before.empty());

    EXPECT_EQ(SELFREG_E_CLASS, server.registerServer());
    EXPECT_TRUE(TraceMatches(CurrentRegistration(), before));
    EXPECT_EQ(S_OK, server.unregisterServer());
    EXPECT_TRUE(TraceMatches(CurrentRegistration(), before));

    const std::wstring error = NewTemporaryFile();
    EXPECT_EQ(5u, RunAndWait(Regsvr32(L"/s"), nullptr, error.c_str()));
    EXPECT_TRUE(TraceMatches(CurrentRegistration(), before));
    const std::vector<std::string> said = ReadLines(error);
    DeleteFileW(error.c_str());
    ASSERT_EQ(1u, said.size());
    EXPECT_NE(std::string::npos, said[0].find(std::string("holds ") + GetParam().said + "."))
        << said[0];
    EXPECT_EQ(0u, RunAndWait(Regsvr32(L"/s /u")));
    EXPECT_TRUE(TraceMatches(CurrentRegistration(), before));
}

INSTANTIATE_TEST_SUITE_P(Registration, AForeignShape, ::testing::ValuesIn(kForeignShapes));

// Our registration with something of another program's added: the
// registration over it is refused, and unregistering removes only our
// values, those still as we wrote them.
TEST_F(Registration, OursWithAnAdditionIsRefusedAndOnlyOurValuesGo)
{
    const LoadedServer server;
    ASSERT_TRUE(server.Loaded());
    ASSERT_EQ(S_OK, server.registerServer());
    WriteText(kServerKey, L"ThreadingModel", L"Both");
    WriteText(kModuleKey + L"\\LocalServer32", nullptr, L"C:\\Foreign\\RealModule.exe");
    WriteText(kRuntimeKey, nullptr, L"Someone else's runtime");
    const std::vector<std::string> before = CurrentRegistration();

    EXPECT_EQ(SELFREG_E_CLASS, server.registerServer());
    EXPECT_TRUE(TraceMatches(CurrentRegistration(), before));

    EXPECT_EQ(S_OK, server.unregisterServer());
    const std::string module = Narrow(kModuleKey);
    const std::string runtime = Narrow(kRuntimeKey);
    EXPECT_TRUE(
        TraceMatches(CurrentRegistration(),
                     {
                         module,
                         module + "\\InprocServer32",
                         module + "\\InprocServer32 | ThreadingModel = Both",
                         module + "\\LocalServer32",
                         module + "\\LocalServer32 | (default) = C:\\Foreign\\RealModule.exe",
                         runtime,
                         runtime + " | (default) = Someone else's runtime",
                     }));
}

// A class the user made for themselves under HKCU\Software\Classes, naming
// this DLL, over another program's machine-wide one: an elevated process's
// HKEY_CLASSES_ROOT would show the user's, so a check through it would
// take the class for ours and write into the user's key. Registering reads
// and writes the machine's classes: it refuses, and leaves both as they were.
// (Wine's HKEY_CLASSES_ROOT merges nothing of the user's, so here this
// holds with a check through it too; on Windows it does not.)
TEST_F(Registration, AUsersOwnClassDoesNotHideTheMachinesForeignOne)
{
    const LoadedServer server;
    ASSERT_TRUE(server.Loaded());
    WriteServer(kModuleKey, kForeignDll);
    const std::vector<std::string> before = CurrentRegistration();
    const std::wstring userKey = L"Software\\Classes\\" + kModuleKey + L"\\InprocServer32";
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, userKey.c_str(), 0, nullptr, 0,
                                             KEY_SET_VALUE, nullptr, &key, nullptr));
    const std::wstring self = SimulatorPath();
    RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(self.c_str()),
                   static_cast<DWORD>((self.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);

    EXPECT_EQ(SELFREG_E_CLASS, server.registerServer());
    EXPECT_EQ(S_OK, server.unregisterServer());

    wchar_t userValue[MAX_PATH] = L"";
    DWORD bytes = sizeof userValue;
    const LONG read = RegGetValueW(HKEY_CURRENT_USER, userKey.c_str(), nullptr, RRF_RT_REG_SZ,
                                   nullptr, userValue, &bytes);
    RegDeleteTreeW(HKEY_CURRENT_USER, (L"Software\\Classes\\" + kModuleKey).c_str());
    RegDeleteKeyW(HKEY_CURRENT_USER, (L"Software\\Classes\\" + kModuleKey).c_str());
    EXPECT_EQ(ERROR_SUCCESS, read);
    EXPECT_EQ(self, std::wstring(userValue)) << "the user's own class changed";
    // The machine's view, whatever HKEY_CLASSES_ROOT merges.
    EXPECT_TRUE(TraceMatches(CurrentRegistration(), before));
}

// What is left of the simulator's registration once its server's values
// are gone: the empty keys of the installer's removal (it deletes the
// simulator's values one by one, and reg.exe cannot delete a key only once
// it is empty), our description alone. Nobody's registration: registering
// over it works.
struct Leftover
{
    const char* name;
    void (*arrange)();
};

void PrintTo(const Leftover& leftover, std::ostream* out)
{
    *out << leftover.name;
}

const Leftover kLeftovers[] = {
    {"empty keys", [] { WriteValue(kServerKey, nullptr, REG_SZ, nullptr, 0); }},
    {"our description",
     [] { WriteText(kModuleKey, nullptr, L"Duvantel Module (device simulator)"); }},
    {"our description and an empty InprocServer32",
     []
     {
         WriteText(kModuleKey, nullptr, L"Duvantel Module (device simulator)");
         WriteValue(kServerKey, nullptr, REG_SZ, nullptr, 0);
     }},
};

class ALeftoverOfOurs : public Registration, public ::testing::WithParamInterface<Leftover>
{
};

TEST_P(ALeftoverOfOurs, IsRegisteredOver)
{
    const LoadedServer server;
    ASSERT_TRUE(server.Loaded());
    GetParam().arrange();
    EXPECT_EQ(S_OK, server.registerServer());
    EXPECT_TRUE(TraceMatches(CurrentRegistration(), ExpectedRegistration()));
    EXPECT_EQ(S_OK, server.unregisterServer());
    ExpectPrefixAsBefore();
}

INSTANTIATE_TEST_SUITE_P(Registration, ALeftoverOfOurs, ::testing::ValuesIn(kLeftovers));

}  // namespace
