// The check where the component is not registered, or is registered with a
// DLL that cannot be the component: the registration stage fails (exit
// status 10) and names the cause, before COM is asked for anything. Each
// case changes the registration in this test's own prefix and puts the
// simulator's back afterwards.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "CheckProcess.h"
#include "device/ModuleInterfaces.h"

namespace
{
constexpr wchar_t kModuleServerKey[] =
    L"CLSID\\{5E3783CC-765B-4393-A6AA-7659099900F1}\\InprocServer32";

bool SetModuleServerValue(const wchar_t* pszName, const std::string& value)
{
    HKEY hKey = nullptr;
    if (::RegOpenKeyExW(HKEY_CLASSES_ROOT, kModuleServerKey, 0, KEY_SET_VALUE, &hKey) !=
        ERROR_SUCCESS)
        return false;
    const std::wstring wide(value.begin(), value.end());
    const LONG nStatus = ::RegSetValueExW(hKey, pszName, 0, REG_SZ,
                                          reinterpret_cast<const BYTE*>(wide.c_str()),
                                          static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t)));
    ::RegCloseKey(hKey);
    return nStatus == ERROR_SUCCESS;
}

// Points the module class at another file.
bool RegisterModuleAt(const std::string& path)
{
    return SetModuleServerValue(nullptr, path);
}

bool WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return file.good();
}

// The headers of a 64-bit DLL and nothing more: an MZ header pointing at a
// PE signature, a file header for x64 and the PE32+ magic. Enough for
// anything that reads the machine type, as COM's loader does first.
std::string SixtyFourBitDllHeaders()
{
    std::string bytes(0x200, '\0');
    bytes[0] = 'M';
    bytes[1] = 'Z';
    bytes[0x3C] = 0x40;  // e_lfanew
    bytes.replace(0x40, 4, std::string("PE\0\0", 4));
    IMAGE_FILE_HEADER header = {};
    header.Machine = IMAGE_FILE_MACHINE_AMD64;
    header.SizeOfOptionalHeader = sizeof(IMAGE_OPTIONAL_HEADER64);
    header.Characteristics = IMAGE_FILE_EXECUTABLE_IMAGE | IMAGE_FILE_DLL |
                             IMAGE_FILE_LARGE_ADDRESS_AWARE;
    bytes.replace(0x44, sizeof header, reinterpret_cast<const char*>(&header), sizeof header);
    const WORD nMagic = IMAGE_NT_OPTIONAL_HDR64_MAGIC;
    bytes.replace(0x44 + sizeof header, sizeof nMagic, reinterpret_cast<const char*>(&nMagic),
                  sizeof nMagic);
    return bytes;
}

struct RegistrationCase
{
    const char* pszName;
    std::function<bool()> arrange;
    // The summary's start, and what the failing line says.
    const char* pszSummary;
    const char* pszFailingLine;
    // Whether COM's own creation fails too (a Free class may still be made
    // in another apartment).
    bool bCreationFails;
    // What the line of the DLL's load holds, when it fails: the system's
    // message names the file where its text has an insert for it.
    const char* pszLoadLine = nullptr;
};

void PrintTo(const RegistrationCase& row, std::ostream* pOut)
{
    *pOut << row.pszName;
}

class CheckWithBrokenRegistration : public ::testing::TestWithParam<RegistrationCase>
{
protected:
    void TearDown() override
    {
        // The simulator registers nothing over a class that names another
        // file: the case's registration goes first.
        ::RegDeleteTreeW(HKEY_CLASSES_ROOT, kModuleServerKey);
        EXPECT_TRUE(CallSimulatorExport("DllRegisterServer")) << "registration not restored";
    }
};

TEST_P(CheckWithBrokenRegistration, FailsTheRegistrationStageWithTheCause)
{
    const RegistrationCase& row = GetParam();
    ASSERT_TRUE(row.arrange()) << "cannot arrange the registration";
    const CheckRun run = RunCheck("--reads 1 --interval 0", {{"DUVANTEL_SIM_FAULTS", ""}});
    EXPECT_EQ(run.nExitStatus, 10u) << run.output;
    EXPECT_EQ(run.Summary().rfind(row.pszSummary, 0), 0u)
        << "summary: " << run.Summary() << "\nexpected it to start with: " << row.pszSummary;
    const std::string line = run.LineStartingWith("FAIL registration");
    EXPECT_NE(line.find(row.pszFailingLine), std::string::npos)
        << "first failing line: " << line << "\nexpected in it: " << row.pszFailingLine << "\n"
        << run.output;
    if (row.bCreationFails)
    {
        EXPECT_NE(run.LineStartingWith("FAIL connection   CoCreateInstance(CLSID_Module,"), "")
            << run.output;
    }
    if (row.pszLoadLine != nullptr)
    {
        const std::string load = run.LineStartingWith(
            "FAIL registration CLSID_Module LoadLibraryEx(");
        EXPECT_NE(load.find(row.pszLoadLine), std::string::npos)
            << "load line: " << load << "\nexpected in it: " << row.pszLoadLine << "\n"
            << run.output;
    }
    // No system message shows a raw insert ("Bad EXE format for %1.").
    for (const std::string& text : run.Lines())
    {
        const size_t nPercent = text.find('%');
        EXPECT_FALSE(nPercent != std::string::npos && nPercent + 1 < text.size() &&
                     text[nPercent + 1] >= '1' && text[nPercent + 1] <= '9')
            << "raw insert in: " << text;
    }
}

const RegistrationCase kRegistrationCases[] = {
    {"NotRegistered", [] { return CallSimulatorExport("DllUnregisterServer"); },
     "FAILED at registration, CLSID_Module InprocServer32: not registered for 32-bit programs",
     "InprocServer32 is missing", true},
    {"FileMissing",
     [] { return RegisterModuleAt(Paths().work + "\\missing\\DuvantelSimulator.dll"); },
     "FAILED at registration, CLSID_Module file: the registered DLL is missing", "does not exist",
     true},
    {"NotAPeFile",
     []
     {
         const std::string path = Paths().work + "\\NotAPeFile.dll";
         return WriteFile(path, "This is a text file, not a DLL.\r\n") && RegisterModuleAt(path);
     },
     "FAILED at registration, CLSID_Module PE machine: not a PE file", "no MZ header", true,
     "\\NotAPeFile.dll"},
    {"SixtyFourBitDll",
     []
     {
         const std::string path = Paths().work + "\\SixtyFourBit.dll";
         return WriteFile(path, SixtyFourBitDllHeaders()) && RegisterModuleAt(path);
     },
     "FAILED at registration, CLSID_Module PE machine: a 64-bit DLL cannot load into a 32-bit process",
     "0x8664 (x64, 64-bit)", true},
    {"FreeThreaded", [] { return SetModuleServerValue(L"ThreadingModel", "Free"); },
     "FAILED at registration, CLSID_Module ThreadingModel: the program calls from a single-threaded apartment",
     "ThreadingModel \"Free\"", false},
};

INSTANTIATE_TEST_SUITE_P(Registration, CheckWithBrokenRegistration,
                         ::testing::ValuesIn(kRegistrationCases),
                         [](const ::testing::TestParamInfo<RegistrationCase>& row)
                         { return row.param.pszName; });
}  // namespace
