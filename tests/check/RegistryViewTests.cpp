// On 64-bit Windows the registry has two views of HKEY_CLASSES_ROOT\CLSID:
// the 32-bit one, where DuvantelExample (a 32-bit program under WoW64)
// finds the component, and the 64-bit one, which only 64-bit programs
// read. Each case registers the classes in one view, the other or both
// (the simulator in the 32-bit view, as its DllRegisterServer writes it
// from a 32-bit process; a 64-bit system DLL in the 64-bit view), and
// checks what DuvantelCheck's registration stage says and what the
// program's Connect then does. Runs in a 64-bit prefix of its own.
#include <gtest/gtest.h>

#include <string>

#include "CheckProcess.h"
#include "DesktopDriver.h"
#include "resource.h"

extern std::string programPath;

namespace
{
constexpr const wchar_t* kServerKeys[] = {
    L"CLSID\\{5E3783CC-765B-4393-A6AA-7659099900F1}\\InprocServer32",
    L"CLSID\\{6FDAAB02-A4D9-4FDC-9AC1-CAE639E8BAD0}\\InprocServer32",
};

// A 64-bit DLL that every 64-bit Windows has, a COM server too. Its path
// is the one a 64-bit program loads; a 32-bit one opening it is redirected
// to SysWOW64's 32-bit copy.
constexpr char kSixtyFourBitDll[] = "C:\\windows\\system32\\ole32.dll";

// Turns off the file system's redirection of System32 for this thread
// while it lives, so that a 32-bit process sees the 64-bit files.
class NativeSystemFolder
{
public:
    NativeSystemFolder() { m_bOff = ::Wow64DisableWow64FsRedirection(&m_pOld) != FALSE; }
    ~NativeSystemFolder()
    {
        if (m_bOff)
            ::Wow64RevertWow64FsRedirection(m_pOld);
    }
    NativeSystemFolder(const NativeSystemFolder&) = delete;
    NativeSystemFolder& operator=(const NativeSystemFolder&) = delete;

private:
    void* m_pOld = nullptr;
    bool m_bOff = false;
};

// The PE machine type of the file a 64-bit program would load, or 0.
WORD NativeMachineOf(const char* pszPath)
{
    NativeSystemFolder native;
    HANDLE hFile = ::CreateFileA(pszPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                                 nullptr);
    if (hFile == INVALID_HANDLE_VALUE)
        return 0;
    IMAGE_DOS_HEADER dos = {};
    IMAGE_FILE_HEADER header = {};
    DWORD nSignature = 0;
    DWORD cbRead = 0;
    const bool bRead = ::ReadFile(hFile, &dos, sizeof dos, &cbRead, nullptr) &&
                       cbRead == sizeof dos &&
                       ::SetFilePointer(hFile, dos.e_lfanew, nullptr, FILE_BEGIN) !=
                           INVALID_SET_FILE_POINTER &&
                       ::ReadFile(hFile, &nSignature, sizeof nSignature, &cbRead, nullptr) &&
                       nSignature == IMAGE_NT_SIGNATURE &&
                       ::ReadFile(hFile, &header, sizeof header, &cbRead, nullptr) &&
                       cbRead == sizeof header;
    ::CloseHandle(hFile);
    return bRead ? header.Machine : 0;
}

// Both classes' InprocServer32 in the 64-bit view, naming the DLL.
bool RegisterInSixtyFourBitView(const std::string& dll)
{
    const std::wstring wide(dll.begin(), dll.end());
    for (const wchar_t* pszKey : kServerKeys)
    {
        HKEY hKey = nullptr;
        if (::RegCreateKeyExW(HKEY_CLASSES_ROOT, pszKey, 0, nullptr, 0,
                              KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, &hKey,
                              nullptr) != ERROR_SUCCESS)
            return false;
        const LONG nStatus = ::RegSetValueExW(
            hKey, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(wide.c_str()),
            static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t)));
        ::RegCloseKey(hKey);
        if (nStatus != ERROR_SUCCESS)
            return false;
    }
    return true;
}

bool RemoveFromSixtyFourBitView()
{
    bool bRemoved = true;
    for (const wchar_t* pszKey : kServerKeys)
    {
        const std::wstring serverKey = pszKey;
        const std::wstring classKey = serverKey.substr(0, serverKey.rfind(L'\\'));
        for (const std::wstring& key : {serverKey, classKey})
        {
            const LONG nStatus = ::RegDeleteKeyExW(HKEY_CLASSES_ROOT, key.c_str(), KEY_WOW64_64KEY,
                                                   0);
            bRemoved = bRemoved && (nStatus == ERROR_SUCCESS || nStatus == ERROR_FILE_NOT_FOUND);
        }
    }
    return bRemoved;
}

bool IsInSixtyFourBitView(const wchar_t* pszKey)
{
    HKEY hKey = nullptr;
    if (::RegOpenKeyExW(HKEY_CLASSES_ROOT, pszKey, 0, KEY_READ | KEY_WOW64_64KEY, &hKey) !=
        ERROR_SUCCESS)
        return false;
    ::RegCloseKey(hKey);
    return true;
}

// What the program's Connect shows: the message box's text if one opens,
// else the status line. The program is closed again.
std::string ConnectOutcome()
{
    ProgramUnderTest program;
    if (!program.Start(programPath, {{"DUVANTEL_SIM_SEED", "1"}, {"DUVANTEL_SIM_FAULTS", ""}}))
        return "the program did not start";
    HWND hMain = nullptr;
    if (!WaitUntil([&] { return (hMain = program.FindDialog("DuvantelExample")) != nullptr; },
                   30000))
    {
        program.Kill();
        return "the main dialog did not open";
    }
    BringToFront(hMain);
    if (!Answers(hMain))
    {
        program.Kill();
        return "the main dialog does not answer";
    }
    ClickAtCentre(::GetDlgItem(hMain, IDC_CONNECT));
    std::vector<HWND> boxes;
    WaitUntil(
        [&]
        {
            boxes = program.MessageBoxes({hMain});
            return !boxes.empty() || ControlText(hMain, IDC_STATUS) != "Disconnected";
        });
    std::string outcome = ControlText(hMain, IDC_STATUS);
    if (!boxes.empty())
    {
        outcome = "message box: " + WindowText(::GetDlgItem(boxes.front(), 0xFFFF));
        BringToFront(boxes.front());
        PressKey(VK_RETURN);
        WaitUntil([&] { return !::IsWindow(boxes.front()); }, 5000);
    }
    BringToFront(hMain);
    ClickAtCentre(::GetDlgItem(hMain, IDOK));
    if (!program.WaitForExit(20000))
    {
        program.Kill();
        outcome += " (and the program did not end on Close)";
    }
    return outcome;
}

struct ViewsCase
{
    const char* pszName;
    bool bSimulatorIn32BitView;  // registered by its DllRegisterServer
    bool bSystemDllIn64BitView;  // both classes naming kSixtyFourBitDll
    DWORD nExitStatus;
    const char* pszSummary;     // the summary starts with it
    const char* pszServerLine;  // the start of CLSID_Module's InprocServer32 line
    const char* pszServerSays;  // and what that line says
    const char* pszCreation;    // what the check's CoCreateInstance(CLSID_Module) line says
    const char* pszConnect;     // what the program's Connect shows
};

void PrintTo(const ViewsCase& row, std::ostream* pOut)
{
    *pOut << row.pszName;
}

class CheckInSixtyFourBitWindows : public ::testing::TestWithParam<ViewsCase>
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(NativeMachineOf(kSixtyFourBitDll), IMAGE_FILE_MACHINE_AMD64)
            << kSixtyFourBitDll << " is not a 64-bit DLL here: not a 64-bit prefix?";
        ASSERT_TRUE(CallSimulatorExport("DllUnregisterServer"));
        ASSERT_TRUE(RemoveFromSixtyFourBitView());
    }
    void TearDown() override
    {
        EXPECT_TRUE(RemoveFromSixtyFourBitView());
        EXPECT_TRUE(CallSimulatorExport("DllUnregisterServer"));
    }
};

TEST_P(CheckInSixtyFourBitWindows, TheThirtyTwoBitViewCounts)
{
    const ViewsCase& row = GetParam();
    if (row.bSimulatorIn32BitView)
    {
        ASSERT_TRUE(CallSimulatorExport("DllRegisterServer"));
        // The simulator's own registration, from a 32-bit process, stays in
        // the 32-bit view, as on Windows 7 and later.
        for (const wchar_t* pszKey : kServerKeys)
        {
            ASSERT_FALSE(IsInSixtyFourBitView(pszKey))
                << "DllRegisterServer wrote the 64-bit view too";
        }
    }
    if (row.bSystemDllIn64BitView)
    {
        ASSERT_TRUE(RegisterInSixtyFourBitView(kSixtyFourBitDll));
    }

    const CheckRun run = RunCheck("--reads 1 --interval 0", {{"DUVANTEL_SIM_FAULTS", ""}});
    EXPECT_EQ(run.nExitStatus, row.nExitStatus) << run.output;
    EXPECT_EQ(run.Summary().rfind(row.pszSummary, 0), 0u)
        << "summary: " << run.Summary() << "\nexpected it to start with: " << row.pszSummary;
    const std::string line = run.LineStartingWith(row.pszServerLine);
    EXPECT_NE(line.find(row.pszServerSays), std::string::npos)
        << "line: " << line << "\nexpected it to start with: " << row.pszServerLine
        << "\nand to hold: " << row.pszServerSays << "\n"
        << run.output;
    const std::string creation = run.LineStartingWith(
        std::string(row.nExitStatus == 0 ? "ok  " : "FAIL") +
        " connection   CoCreateInstance(CLSID_Module,");
    EXPECT_NE(creation.find(row.pszCreation), std::string::npos)
        << "line: " << creation << "\nexpected in it: " << row.pszCreation << "\n"
        << run.output;
    EXPECT_EQ(ConnectOutcome(), row.pszConnect);
}

const ViewsCase kViewsCases[] = {
    {"SimulatorFor32BitPrograms", true, false, 0, "PASSED",
     "ok   registration CLSID_Module InprocServer32 \"",
     "\\DuvantelSimulator.dll\" "
     "(HKEY_CLASSES_ROOT\\CLSID\\{5E3783CC-765B-4393-A6AA-7659099900F1}\\InprocServer32, as a "
     "32-bit program reads it)",
     "-> 0x00000000 S_OK", "Connected to Duvantel TS-2 Thermometer"},
    {"OnlyFor64BitPrograms", false, true, 10,
     "FAILED at registration, CLSID_Module InprocServer32: registered only for 64-bit programs; "
     "the program's CoCreateInstance gets 0x80040154 REGDB_E_CLASSNOTREG",
     "FAIL registration CLSID_Module InprocServer32 ",
     "InprocServer32 is missing; the 64-bit view has it, naming "
     "\"C:\\windows\\system32\\ole32.dll\" -- registered only for 64-bit programs",
     "-> 0x80040154 REGDB_E_CLASSNOTREG", "message box: Cannot connect to device"},
    {"BothViewsForDifferentDlls", true, true, 0, "PASSED",
     "ok   registration CLSID_Module InprocServer32 \"",
     "as a 32-bit program reads it); the 64-bit view names "
     "\"C:\\windows\\system32\\ole32.dll\", for 64-bit programs only: the 32-bit registration "
     "is the one DuvantelExample uses",
     "-> 0x00000000 S_OK", "Connected to Duvantel TS-2 Thermometer"},
};

INSTANTIATE_TEST_SUITE_P(Views, CheckInSixtyFourBitWindows, ::testing::ValuesIn(kViewsCases),
                         [](const ::testing::TestParamInfo<ViewsCase>& row)
                         { return row.param.pszName; });

}  // namespace
