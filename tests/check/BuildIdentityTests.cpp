// What DuvantelCheck says of its own build, read from outside as an engineer
// would: --version and the JSON report name the same version and commit as
// the file's version resource, and its manifest has it run as the user who
// starts it, with no file or registry virtualization.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "CheckProcess.h"

namespace
{

// A string of the version resource's U.S. English table, in UTF-8.
std::string VersionString(const std::wstring& path, const wchar_t* pszKey)
{
    // GetFileVersionInfoSizeW requires this argument but only sets it to zero; it is not a handle
    // to close.
    DWORD handle = 0;
    const DWORD nSize = ::GetFileVersionInfoSizeW(path.c_str(), &handle);
    std::vector<BYTE> info(nSize);
    // Failures come back as text in parentheses, which matches no expected value, so the failing
    // assertion shows the cause.
    if (nSize == 0 || !::GetFileVersionInfoW(path.c_str(), 0, nSize, info.data()))
        return "(no version resource)";
    // VerQueryValueW points this into info rather than allocating, so the value is copied out
    // before info goes away.
    void* pValue = nullptr;
    UINT nLength = 0;
    const std::wstring query = std::wstring(L"\\StringFileInfo\\040904B0\\") + pszKey;
    if (!::VerQueryValueW(info.data(), query.c_str(), &pValue, &nLength) || pValue == nullptr)
        return "(no " + std::string(pszKey, pszKey + wcslen(pszKey)) + ")";
    // nLength counts characters and may include the terminator; wcsnlen stops at the first NUL,
    // and never reads past the value if there is none.
    const std::wstring value(static_cast<const wchar_t*>(pValue),
                             wcsnlen(static_cast<const wchar_t*>(pValue), nLength));
    // With a length of -1 the count includes the NUL: "1, 0" needs 5 bytes, so text gets a size of
    // 4 and the second call puts its NUL where the string keeps its own terminator.
    const int nBytes = ::WideCharToMultiByte(CP_UTF8, 0, value.c_str(), -1, nullptr, 0, nullptr,
                                             nullptr);
    std::string text(static_cast<size_t>(nBytes > 0 ? nBytes - 1 : 0), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, value.c_str(), -1, text.data(), nBytes, nullptr, nullptr);
    return text;
}

// The version resource's build: "1, 0, 0, 1 (commit C)" gives 1.0.0.1 and C.
struct ResourceBuild
{
    std::string version;
    // What stands between "commit " and the last parenthesis, so it keeps a suffix such as ",
    // modified".
    std::string commit;
};

ResourceBuild BuildOfTheResource()
{
    const std::string product = VersionString(Wide(Paths().check), L"ProductVersion");
    std::smatch match;
    static const std::regex kProduct(R"(^(\d+), (\d+), (\d+), (\d+) \(commit (.+)\)$)");
    // When the pattern does not match, the raw text goes into version and commit stays empty.
    // TheResourceNamesTheCommit then fails, since its pattern accepts no empty commit, and prints
    // the raw text.
    if (!std::regex_match(product, match, kProduct))
        return {"(product version " + product + ")", ""};
    return {match[1].str() + "." + match[2].str() + "." + match[3].str() + "." + match[4].str(),
            match[5].str()};
}

TEST(BuildIdentity, TheResourceNamesTheCommit)
{
    const ResourceBuild build = BuildOfTheResource();
    // Accepts three forms: 40 lower-case hex digits, the same followed by ", modified", or the
    // word "unknown". regex_match must cover the whole string, so a shortened hash fails.
    EXPECT_TRUE(std::regex_match(build.commit, std::regex("[0-9a-f]{40}(, modified)?|unknown")))
        << build.version << " commit \"" << build.commit << "\"";
    EXPECT_EQ("The DuvantelExample developers", VersionString(Wide(Paths().check), L"CompanyName"));
}

TEST(BuildIdentity, VersionOptionSaysWhatTheResourceSays)
{
    const ResourceBuild build = BuildOfTheResource();
    const CheckRun run = RunCheck("--version", {});
    EXPECT_EQ(0u, run.nExitStatus) << run.output;
    // Compares the whole output, so one additional line, even on standard error, which RunCheck
    // captures too, fails the test.
    EXPECT_EQ(
        std::vector<std::string>{"DuvantelCheck " + build.version + ", commit " + build.commit},
        run.Lines());
}

TEST(BuildIdentity, JsonReportSaysWhatTheResourceSays)
{
    const ResourceBuild build = BuildOfTheResource();
    const CheckRun run = RunCheck("--json --reads 1 --interval 0", {});
    // Only the head of the report is compared, but exactly: the order of the keys and the
    // two-space indent count.
    const std::vector<std::string> expected = {"{", "  \"program\": \"DuvantelCheck\",",
                                               "  \"version\": \"" + build.version + "\",",
                                               "  \"commit\": \"" + build.commit + "\","};
    std::vector<std::string> lines = run.Lines();
    // Cuts the report to the lines compared. With min, a shorter output stays short and fails the
    // comparison, instead of being padded with empty lines.
    lines.resize(std::min(lines.size(), expected.size()));
    EXPECT_EQ(expected, lines) << run.output;
}

// The manifest as the loader reads it: resource 1 of type RT_MANIFEST.
std::string ManifestOf(const std::string& pathUtf8)
{
    // Mapped as data only: no code of the program runs and its imports are not loaded.
    HMODULE module = ::LoadLibraryExW(Wide(pathUtf8).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (module == nullptr)
        return "(cannot load " + pathUtf8 + ")";
    std::string text = "(no manifest)";
    HRSRC resource = ::FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    // A resource that is not found passes on as null, and text keeps its "(no manifest)" default.
    HGLOBAL loaded = resource != nullptr ? ::LoadResource(module, resource) : nullptr;
    // The resource lies in the module's mapping and has no terminator, so it is copied by its
    // size, and before FreeLibrary unmaps it.
    if (loaded != nullptr)
        text.assign(static_cast<const char*>(::LockResource(loaded)),
                    ::SizeofResource(module, resource));
    ::FreeLibrary(module);
    return text;
}

TEST(BuildIdentity, ManifestRunsItAsInvokerOnTheSystemsItKnows)
{
    const std::string manifest = ManifestOf(Paths().check);
    // Searched for as literal text, so a manifest with the same meaning but other spacing or
    // attribute order fails. If ManifestOf could not read one, every entry fails and shows its
    // message.
    const char* const kExpected[] = {
        "<requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/>",
        "<supportedOS Id=\"{e2011457-1546-43c5-a5fe-008deee3d3f0}\"/>",  // Vista
        "<supportedOS Id=\"{35138b9a-5d96-4fbd-8e2d-a2440225f93a}\"/>",  // 7
        "<supportedOS Id=\"{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}\"/>",  // 8
        "<supportedOS Id=\"{1f676c76-80e1-4239-95bb-83d0f6d0da78}\"/>",  // 8.1
        "<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>",  // 10, 11
    };
    for (const char* pszEntry : kExpected)
        EXPECT_NE(manifest.find(pszEntry), std::string::npos) << pszEntry << "\nin:\n" << manifest;
}

}  // namespace
